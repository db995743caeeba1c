// The emulated network's writes walked through every fault they can meet: the
// crash-safe record files, the bindery's changes and the server's connection table
// as the shell's requests change it. After each run every record reads as before
// or as after the change, the workstation and the server agree about its
// connections, and a change that did not happen was reported as failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/fault_plan.h"
#include "native/nwshell_fixture.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_records.h"

namespace {
using nwlayout::ConnectionRecord;

TEST(RecordFileFaults, AFailedWriteLeavesTheRecordAsItWas) {
    nwtest::TempRoot dir("records");
    const std::string path = dir.path + "/file.dat";
    struct Body {
        char text[24];
    };
    for (const bool existing : {true, false}) {
        // Records 0 to 2 are written in the preparation, so 1 is rewritten in place and 3 is the
        // first one past the end.
        const uint32_t index = existing ? 1 : 3;
        nwrec::RecordFile file(sizeof(Body));
        // The first function prepares the file, the second makes the change and returns its code,
        // and the third judges that code and the file. The preparation has to rebuild everything,
        // since it runs again before each attempt.
        WALKFAULTS(
            existing ? "record file: a record written again" : "record file: a new record",
            [&] {
                std::filesystem::remove(path);
                ASSERT_TRUE(file.open(path, true));
                for (uint32_t i = 0; i < 3; ++i) {
                    Body b{};
                    std::snprintf(b.text, sizeof b.text, "old %u", i);
                    ASSERT_TRUE(file.put(i, b));
                    // After two writes neither copy is blank, so the write under test has to
                    // replace a copy that was in use.
                    ASSERT_TRUE(file.put(i, b));  // both copies written once
                }
            },
            [&] {
                Body b{};
                std::snprintf(b.text, sizeof b.text, "new %u", index);
                // Turns success into 0 and failure into 1, the form of a completion code, which
                // the check receives as told.
                return file.put(index, b) ? 0 : 1;
            },
            [&](int told, const FaultPlan& plan) {
                Body b{};
                const bool there = file.get(index, b);
                // No fault came up in this run, so it is the plain success: the new text must be
                // there and 0 reported.
                if (!plan.fired()) {
                    EXPECT_EQ(told, 0);
                    EXPECT_STREQ(b.text, ("new " + std::to_string(index)).c_str());
                    return;
                }
                EXPECT_EQ(told, 1) << "a write that failed was reported as done";
                if (existing) {
                    ASSERT_TRUE(there);
                    EXPECT_STREQ(b.text, "old 1") << "a failed write is no change";
                } else {
                    // A new record that failed must read as absent, not as an empty or
                    // half-written one.
                    EXPECT_FALSE(there) << b.text;
                }
                // The neighbours must be untouched as well, and for the existing record this
                // covers record 1 itself.
                for (uint32_t i = 0; i < 3; ++i)
                    EXPECT_TRUE(file.get(i, b) && std::string(b.text) == "old " + std::to_string(i)) << i;
                // The next write goes through.
                Body again{};
                std::snprintf(again.text, sizeof again.text, "again");
                EXPECT_TRUE(file.put(index, again));
                EXPECT_TRUE(file.get(index, b) && std::string(b.text) == "again");
            });
    }
}

// The network of NetworkFixture, put back as it was before each run.
class NetworkFaults : public NetworkFixture {
protected:
    // The snapshots lie beside the root and not in it, so they are never part of what is copied,
    // and TearDown has to remove them separately.
    void SetUp() override {
        NetworkFixture::SetUp();
        snapshot_ = root.path + ".scenes";
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(snapshot_, ec);
        NetworkFixture::TearDown();
    }
    // Keeps the parts of the network a walk changes (directories below the root) as
    // they are now, as scene `name`.
    void keepScene(const std::string& name) {
        // The shell is let go before its files are copied and opened again afterwards. Pointers or
        // references to the old shell or its state are dead after this call.
        shell.reset();
        const std::string to = snapshot_ + "/" + name;
        // copyTree needs a target that does not exist, and scene names are used again from case to
        // case.
        std::filesystem::remove_all(to);
        for (const std::string& part : parts) copyTree(root.path + "/" + part, to + "/" + part);
        shell = NwShell::open(root.path, "TEST-A");
        // A fatal failure here ends only this helper, so a caller that must not go on has to ask
        // HasFatalFailure().
        ASSERT_TRUE(shell);
    }
    void backToScene(const std::string& name) {
        // A shell that stayed open would go on with the state of the last run; the new one reads
        // the restored files.
        shell.reset();
        for (const std::string& part : parts) {
            // Removing the whole directory first also takes away files the last run created, which
            // copying over it would leave. Only directories named in parts are restored, so a walk
            // that changes others must list them.
            std::filesystem::remove_all(root.path + "/" + part);
            copyTree(snapshot_ + "/" + name + "/" + part, root.path + "/" + part);
        }
        shell = NwShell::open(root.path, "TEST-A");
        ASSERT_TRUE(shell);
    }

    // The connections of the workstation and of both servers in words, without what
    // every attach draws afresh (serials, times). Empty text in faults when the
    // workstation and the servers agree.
    std::string connections(std::string& faults) {
        // The two loops check the agreement from both sides: each attached slot must find its
        // server record, and each record of TEST-A must find its slot. Problems are added to
        // faults, while the returned text is what runs are compared by.
        std::ostringstream out;
        const nwlayout::StationLayout& st = shell->state();
        for (int slot = 0; slot < nwlayout::kStationSlots; ++slot) {
            const nwlayout::ShellSlot& s = st.slots[slot];
            if (!s.attached) continue;
            out << "slot " << slot << ": " << nwbind::recordName(s.server, sizeof s.server) << " #" << s.connection
                << (st.connectionTable[slot][0] == 0xFF ? "" : " (not in the table)") << "\n";
            if (!shell->connectionOf(slot)) faults += "slot " + std::to_string(slot) + " has no server connection\n";
        }
        out << "preferred " << int(st.preferred) << ", primary " << int(st.primary) << "\n";
        for (const char* server : {"CORP", "SALES"}) {
            nwnet::Connections conns(net.serverDir(server));
            // A server whose connection table cannot be opened adds no lines.
            if (!conns.open()) continue;
            for (const auto& [number, rec] : conns.inUse()) {
                const std::string station = nwbind::recordName(rec.station, sizeof rec.station);
                out << server << " #" << number << ": " << station << " slot " << rec.stationSlot << " state "
                    << int(rec.state) << " user " << rec.objectId << " queued " << int(rec.queued);
                // The depth bounds the loop even if the stored count is too large, and each text
                // is taken by its length because it need not end in a NUL.
                for (int q = 0; q < rec.queued && q < nwlayout::kQueueDepth; ++q)
                    out << " [" << std::string(rec.queue[q].text, rec.queue[q].length) << "]";
                out << "\n";
                // Connections of other stations are listed, so a change to them is noticed, but
                // their slots are not in this shell and cannot be compared.
                if (station != "TEST-A") continue;
                const int slot = rec.stationSlot;
                // The number alone would not do, since a number can be used again. The serial must
                // match too, which tells this attachment from an earlier one with the same number.
                const bool ours = slot < nwlayout::kStationSlots && st.slots[slot].attached &&
                                  st.slots[slot].serial == rec.serial && st.slots[slot].connection == number;
                if (!ours) faults += std::string(server) + " #" + std::to_string(number) + " is no slot's\n";
            }
        }
        return out.str();
    }

    std::vector<std::string> parts;  // what keepScene keeps

private:
    // Copies the directory from to to, which must not exist yet.
    static void copyTree(const std::string& from, const std::string& to) {
        // The recursive copy makes the target directory but not those above it, such as
        // servers/CORP in a new scene.
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    }

    std::string snapshot_;
};

// Each scene is built once without faults and kept, and each run then starts from that copy. The
// run's text must equal the one before the change or the one after it, and which of the two has to
// fit the reported code.
TEST_F(NetworkFaults, ConnectionChangesHappenWholeOrAreReportedAsFailed) {
    struct Case {
        const char* name;
        std::function<void()> scene;
        std::function<uint8_t()> run;  // the completion code the program gets
    };
    // The connection number on CORP. A scene sets it and the run reads it through the captured
    // reference, so it stays valid while the scene is restored again and again.
    int corp = 0;
    const Case cases[] = {
        {"attach", [&] { corp = attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw"); },
         [&] { return static_cast<uint8_t>(attach(*shell, "SALES") ? 0 : 1); }},
        {"login",
         [&] {
             corp = attach(*shell, "CORP");
             // The preferred connection is part of the compared text. If it first changed during
             // the run, a login that failed later would differ from the state before.
             reg(*shell, 0xF0, 0x00, static_cast<uint16_t>(corp));  // as login() does first
         },
         [&] { return login(*shell, corp, "ALICE", "s3cret pw"); }},
        {"logout", [&] { corp = attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw"); },
         [&] { return reg(*shell, 0xF1, 0x02, static_cast<uint16_t>(corp)).al; }},
        {"detach", [&] { corp = attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw"); },
         [&] { return reg(*shell, 0xF1, 0x01, static_cast<uint16_t>(corp)).al; }},
        {"broadcast",
         [&] {
             // This shell is gone when the scene ends, but BOB's connection stays in the server's
             // table, where the run looks for it.
             std::unique_ptr<NwShell> other = NwShell::open(root.path, "TEST-B");
             ASSERT_NE(attachAndLogin(*other, "CORP", "BOB"), 0);
             corp = attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw");
         },
         [&] {
             // To BOB's connection, the only one besides ours.
             nwnet::Connections conns(net.serverDir("CORP"));
             int bobs = 0;
             if (conns.open())
                 for (const auto& [number, rec] : conns.inUse())
                     if (rec.objectId == bob) bobs = number;
             // The length word is 153, the 155 bytes less itself. One connection is addressed,
             // BOB's, and the text has 5 characters; the sixth byte copied is only the NUL.
             std::vector<uint8_t> e(155, 0);
             e[0] = 153;
             e[2] = 0x00;
             e[3] = 1;
             e[4] = static_cast<uint8_t>(bobs);
             e[5] = 5;
             std::memcpy(&e[6], "Hello", 6);
             nwtest::Request req;
             req.bytes = e;
             nwtest::Reply rep(101);
             const uint8_t cc = nwtest::call(server(*shell), 0xE1, req, rep);
             // The request can succeed as a whole while the message to the single connection does
             // not, so that connection's own answer counts as well.
             return cc != 0 ? cc : rep.at(3) == nwcc::kBroadcastSent ? uint8_t{0} : rep.at(3);
         }},
        {"taking a broadcast",
         [&] {
             std::unique_ptr<NwShell> other = NwShell::open(root.path, "TEST-B");
             const int theirs = attachAndLogin(*other, "CORP", "BOB");
             corp = attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw");
             nwnet::Connections conns(net.serverDir("CORP"));
             ASSERT_TRUE(conns.open());
             // Connection numbers start at 1, so the slot is corp - 1.
             auto mine = shell->connectionOf(corp - 1);
             ASSERT_TRUE(mine);
             // The message is put straight into our connection's record, so the walk covers the
             // taking and not a sending.
             mine->queued = 1;
             mine->queue[0].length = 3;
             std::memcpy(mine->queue[0].text, "Hi!", 3);
             ASSERT_TRUE(conns.put(shell->state().slots[corp - 1].connection, *mine));
             ASSERT_NE(theirs, 0);
         },
         [&] {
             std::string text;
             // Success means one message with the right text. Any other outcome becomes 1, a
             // reported failure, after which the message must still be queued.
             return static_cast<uint8_t>(shell->takeBroadcast(corp - 1, text) == 1 && text == "Hi!" ? 0 : 1);
         }},
    };
    // Set before the first keepScene(), which copies just these directories: the workstation's
    // side and both servers' connection tables.
    parts = {"workstations", "servers/CORP/connections", "servers/SALES/connections"};
    keepScene("no connections");
    for (const Case& c : cases) {
        // Clears away the connections the previous case left, so each scene starts from the same
        // empty network.
        backToScene("no connections");
        c.scene();
        // An ASSERT inside a scene leaves only that lambda, so the test has to stop here itself.
        if (HasFatalFailure()) return;
        keepScene("scene");
        // These live outside the lambdas because after is learned in the run without a fault and
        // needed by the runs with one. That run therefore has to come before them.
        std::string before, after;
        WALKFAULTS(
            c.name,
            [&] {
                backToScene("scene");
                std::string faults;
                before = connections(faults);
                // The scene itself must be consistent, or a disagreement found after the run would
                // prove nothing.
                EXPECT_EQ(faults, "");
            },
            [&] { return int{c.run()}; },
            [&](int cc, const FaultPlan& plan) {
                std::string faults;
                const std::string now = connections(faults);
                // Asked after each run, with a fault or without: a slot with no server record, or
                // a record with no slot, is an error whatever code was returned.
                EXPECT_EQ(faults, "") << now;
                if (!plan.fired()) {
                    EXPECT_EQ(cc, 0);
                    after = now;
                    return;
                }
                EXPECT_TRUE(now == before || now == after) << now << "before:\n" << before << "after:\n" << after;
                // A fault can fire and the request still succeed. That is allowed if the whole
                // change is there; a reported failure demands the old state.
                if (cc == 0) EXPECT_EQ(now, after) << "reported done, but not done";
                else EXPECT_EQ(now, before) << "reported as failed, but done";
            });
    }
}

TEST_F(NetworkFaults, BinderyChangesHappenWholeOrAreReportedAsFailed) {
    // The bindery as a program sees it: objects, their properties, set members and
    // which passwords hold.
    auto describe = [&] {
        std::ostringstream out;
        // Opens the bindery anew each time, so the text shows what the files hold and not what an
        // earlier object remembers.
        nwbind::Bindery b = corp();
        for (const nwlayout::ObjectRecord& o : b.objects()) {
            out << o.id << " " << nwbind::recordName(o.name, sizeof o.name) << " type " << o.type << ":";
            for (const nwbind::Property& p : b.properties(o.id)) {
                out << " " << p.name << "=";
                if (p.flags & nwlayout::kPropSet) {
                    for (uint32_t m : b.readSet(o.id, p.name)) out << m << ",";
                } else {
                    // Only the first 128-byte segment is shown, which is enough because the
                    // property written below uses segment 1.
                    out << nwbind::recordName(reinterpret_cast<const char*>(p.segments[0].data()), 128);
                }
            }
            // Each check costs a hash: only the users whose passwords change.
            if (o.id == alice || o.id == bob)
                out << (b.checkPassword(o.id, "") ? " (no password)" : "")
                    << (b.checkPassword(o.id, "new pw") ? " (new password)" : "");
            out << "\n";
        }
        return out.str();
    };
    struct Case {
        const char* name;
        bool oneRecord;  // the change is one record: failed, it leaves all as before
        std::function<uint8_t(nwbind::Bindery&)> run;
    };
    const Case cases[] = {
        {"create an object", true,
         [](nwbind::Bindery& b) {
             uint32_t id = 0;
             return b.createObject("DAN", nwlayout::kTypeUser, 0, id);
         }},
        {"write a property", true,
         [&](nwbind::Bindery& b) {
             // The segment starts as zeros and gets 15 characters, so the text ends in a NUL.
             nwbind::Segment s{};
             std::memcpy(s.data(), "Alice A. Archer", 15);
             return b.writeSegment(alice, "IDENTIFICATION", 1, s, 0);
         }},
        {"set a password", true, [&](nwbind::Bindery& b) { return b.setPassword(bob, "new pw"); }},
        {"clear a password", true, [&](nwbind::Bindery& b) { return b.clearPassword(alice); }},
        {"delete a property", true, [&](nwbind::Bindery& b) { return b.deleteProperty(alice, "IDENTIFICATION"); }},
        {"add a set member", true, [&](nwbind::Bindery& b) { return b.addToSet(staff, "GROUP_MEMBERS", carol); }},
        {"remove a set member", true,
         [&](nwbind::Bindery& b) { return b.removeFromSet(staff, "GROUP_MEMBERS", alice); }},
        {"delete an object", false, [&](nwbind::Bindery& b) { return b.deleteObject(alice); }},
    };
    // Only CORP's bindery changes in these cases, so the workstation and connection files need not
    // be copied back for each run.
    parts = {"servers/CORP/bindery"};
    keepScene("scene");
    for (const Case& c : cases) {
        std::string before, after;
        WALKFAULTS(
            c.name,
            [&] {
                backToScene("scene");
                before = describe();
            },
            [&] {
                // A fresh object for each run; one kept from the last run could still hold records
                // read before the scene was put back.
                nwbind::Bindery b = corp();
                return int{c.run(b)};
            },
            [&](int cc, const FaultPlan& plan) {
                const std::string now = describe();
                if (!plan.fired()) {
                    EXPECT_EQ(cc, nwcc::kOk);
                    after = now;
                    return;
                }
                if (cc == nwcc::kOk) {
                    // Success reported in spite of a fault must mean the complete change, also for
                    // the deletion that takes several records.
                    EXPECT_EQ(now, after) << "reported done, but not done";
                    return;
                }
                // With a single record there is no state in between, so a failure has to leave the
                // description exactly as it was.
                if (c.oneRecord) {
                    EXPECT_EQ(now, before) << "reported as failed, but done";
                    return;
                }
                // A change of several records that failed part way is finished by
                // doing it again.
                if (now != before) {
                    // A deletion stopped half way may show neither the old nor the new state.
                    // Running it again on a new object must return kOk and reach the same text as
                    // the run without a fault, so what is left must still let the deletion find
                    // the object.
                    nwbind::Bindery b = corp();
                    EXPECT_EQ(c.run(b), nwcc::kOk) << "cannot be done again:\n" << now;
                    EXPECT_EQ(describe(), after);
                }
            });
    }
}

}  // namespace
