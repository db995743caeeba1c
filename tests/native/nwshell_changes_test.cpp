// A shell keeps each server's files open and what it read of them; the next request
// still sees every change another handle or another process made meanwhile.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "nwshell_fixture.h"
#include "platform/nwshell/nw_codes.h"

using nwtest::Reply;
using nwtest::Request;

namespace {

class ShellSeesChanges : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_EQ(attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw"), 1);
    }

    // Get Bindery Object ID of a user: its ID, or 0 when there is none.
    uint32_t userId(const std::string& name) {
        Request req;
        req.u8(0x35).hl16(nwlayout::kTypeUser).name(name).done();
        Reply rep(54);
        return nwtest::call(server(*shell), 0xE3, req, rep) == 0 ? rep.hl32(2) : 0;
    }
    // Segment 1 of a property as text, or "-" when it cannot be read.
    std::string property(uint16_t type, const std::string& object, const std::string& name) {
        Request req;
        req.u8(0x3D).hl16(type).name(object).u8(1).name(name).done();
        Reply rep(130);
        return nwtest::call(server(*shell), 0xE3, req, rep) == 0 ? rep.str(2, 128) : "-";
    }
    // Get Object Connection Numbers of a user, sorted.
    std::vector<int> connectionsOf(const std::string& name) {
        Request req;
        req.u8(0x15).hl16(nwlayout::kTypeUser).name(name).done();
        Reply rep(101);
        std::vector<int> out;
        if (nwtest::call(server(*shell), 0xE3, req, rep) != 0) return {-1};
        for (int i = 0; i < rep.at(2); ++i) out.push_back(rep.at(3 + i));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string members(const std::string& group) {
        Request req;
        req.u8(0x3D).hl16(nwlayout::kTypeGroup).name(group).u8(1).name("GROUP_MEMBERS").done();
        Reply rep(130);
        if (nwtest::call(server(*shell), 0xE3, req, rep) != 0) return "-";
        std::string ids;
        for (int i = 0; i < 32 && rep.hl32(2 + 4 * i); ++i) ids += nwnet::hexId(rep.hl32(2 + 4 * i)) + " ";
        return ids;
    }
    // The nw tool as another process of the network.
    void nw(const std::vector<std::string>& args, const std::string& input = {}) {
        std::vector<std::string> argv{nwtest::toolPath("nw")};
        argv.insert(argv.end(), args.begin(), args.end());
        nwtest::Process p(argv, {{"NWROOT", root.path}, {"NWSTATION", "WS-OTHER"}, {"NWHASHITERATIONS", "1000"}},
                          input);
        const auto r = p.wait();
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
};

}  // namespace

// Each case asks once, so that the shell has read what it keeps, changes the bindery
// through a handle of its own, and asks again.
TEST_F(ShellSeesChanges, BinderyChangesThroughAnotherHandleAreSeenByTheNextRequest) {
    uint32_t dave = 0;
    struct Case {
        const char* what;
        std::function<std::string()> ask;
        std::function<void(nwbind::Bindery&)> change;
        std::string before, after;
    } cases[] = {
        {"a user added", [&] { return std::to_string(userId("DAVE") != 0); },
         [&](nwbind::Bindery& b) { ASSERT_EQ(b.createObject("DAVE", nwlayout::kTypeUser, 0, dave), 0); }, "0", "1"},
        {"a user deleted", [&] { return std::to_string(userId("CAROL") != 0); },
         [&](nwbind::Bindery& b) { ASSERT_EQ(b.deleteObject(carol), 0); }, "1", "0"},
        {"a property written", [&] { return property(nwlayout::kTypeUser, "ALICE", "IDENTIFICATION"); },
         [&](nwbind::Bindery& b) { setText(b, alice, "IDENTIFICATION", "Alice Baker"); }, "Alice Archer",
         "Alice Baker"},
        {"a property deleted", [&] { return property(nwlayout::kTypeUser, "ALICE", "IDENTIFICATION"); },
         [&](nwbind::Bindery& b) { ASSERT_EQ(b.deleteProperty(alice, "IDENTIFICATION"), 0); }, "Alice Baker", "-"},
        {"a member removed", [&] { return members("STAFF"); },
         [&](nwbind::Bindery& b) { ASSERT_EQ(b.removeFromSet(staff, "GROUP_MEMBERS", alice), 0); },
         nwnet::hexId(alice) + " " + nwnet::hexId(bob) + " ", nwnet::hexId(bob) + " "},
        {"a group's first member", [&] { return members("ADMINS"); },
         [&](nwbind::Bindery& b) { ASSERT_EQ(b.addToSet(hidden, "GROUP_MEMBERS", bob), 0); }, "-",
         nwnet::hexId(bob) + " "},
        // Asked of the shell directly, between requests.
        {"the logged-in user deleted", [&] { return shell->loginNameOf(0); },
         [&](nwbind::Bindery& b) { ASSERT_EQ(b.deleteObject(alice), 0); }, "ALICE", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ask(), c.before) << c.what;
        nwbind::Bindery other = corp();
        c.change(other);
        EXPECT_EQ(c.ask(), c.after) << c.what;
    }
}

// A writer that died part way through a change left the count odd: what a reader
// reads meanwhile is never kept, so the half it did write is still seen.
TEST_F(ShellSeesChanges, AChangeLeftHalfDoneIsStillSeen) {
    EXPECT_EQ(userId("ZOE"), 0u);
    const std::string dir = net.serverDir("CORP") + "/bindery";
    nwrec::RecordFile header(sizeof(nwlayout::BinderyHeader)), objects(sizeof(nwlayout::ObjectRecord));
    ASSERT_TRUE(header.open(dir + "/server.dat", false) && objects.open(dir + "/objects.dat", false));
    nwlayout::BinderyHeader h{};
    ASSERT_TRUE(header.get(0, h));
    h.changes = (h.changes + 1) | 1;  // what a writer does once it holds the lock
    ASSERT_TRUE(header.put(0, h));
    EXPECT_EQ(userId("ZOE"), 0u);  // read while the change is under way

    nwlayout::ObjectRecord zoe{};
    zoe.id = 0x7E57;
    zoe.type = nwlayout::kTypeUser;
    zoe.inUse = 1;
    nwbind::setField(zoe.name, "ZOE");
    ASSERT_TRUE(objects.put(static_cast<uint32_t>(objects.all<nwlayout::ObjectRecord>().size()), zoe));
    // ... and the writer is gone before it moved the count again.
    EXPECT_EQ(userId("ZOE"), 0x7E57u);
}

TEST_F(ShellSeesChanges, ChangesOtherProcessesMakeAreSeenByTheNextRequest) {
    // The bindery: a user added and given a full name by the nw tool.
    EXPECT_EQ(userId("ERIN"), 0u);
    nw({"user", "add", "CORP/ERIN", "--no-password"});
    EXPECT_NE(userId("ERIN"), 0u);
    nw({"prop", "set", "CORP/ERIN", "IDENTIFICATION", "--text", "Erin Evans"});
    EXPECT_EQ(property(nwlayout::kTypeUser, "ERIN", "IDENTIFICATION"), "Erin Evans");

    // The connection table: BOB logs in at another workstation, then logs out.
    EXPECT_EQ(connectionsOf("BOB"), std::vector<int>{});
    nw({"user", "passwd", "CORP/BOB", "--no-password"});
    nw({"login", "CORP/BOB", "--password-stdin"}, "\n");
    const std::vector<int> bobs = connectionsOf("BOB");
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_NE(bobs[0], reg(*shell, 0xDC, 0).al);
    nw({"logout", "CORP"});
    EXPECT_EQ(connectionsOf("BOB"), std::vector<int>{});

    // A server made after the shell attached to the others can be attached to.
    nw({"server", "add", "LAB"});
    EXPECT_GT(attach(*shell, "LAB"), 0);
}

#ifndef _WIN32
// A server removed and made again under its name is looked for within a second: the
// files the shell kept open are let go, and the connection that is not in the new
// server's table is not one any more. (Windows keeps a directory whose files are
// open from being removed.)
TEST_F(ShellSeesChanges, AServerMadeAgainIsNotServedFromTheOldFiles) {
    ASSERT_NE(userId("ALICE"), 0u);
    std::filesystem::remove_all(net.serverDir("CORP"));
    ASSERT_EQ(net.createServer("CORP"), 0);
    uint32_t newAlice = 0;
    ASSERT_EQ(net.createUser("CORP", "ALICE", newAlice), 0);
    const uint64_t second = nwhost::unixTimeSeconds();
    while (nwhost::unixTimeSeconds() == second) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(userId("ALICE"), 0u) << "not connected to the new CORP";
    std::string host;
    EXPECT_EQ(shell->resolve("CORP/SYS:MAIL", host), DosPathResult::Unreachable);
}
#endif

// The CRC the record files store, whatever the length and alignment: the standard
// CRC-32, as a bytewise reference computes it.
TEST(RecordFile, CrcIsTheStandardCrc32) {
    const std::string check = "123456789";
    EXPECT_EQ(nwrec::crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    auto reference = [](const uint8_t* p, std::size_t n, uint32_t crc) {
        crc = ~crc;
        for (std::size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    std::vector<uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (std::size_t start : {0u, 1u, 3u, 7u})
        for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 64u, 127u, 136u, 290u}) {
            const uint8_t* p = bytes.data() + start;
            EXPECT_EQ(nwrec::crc32({p, n}), reference(p, n, 0)) << start << "+" << n;
            // Continued from a CRC, as a copy's generation and body are taken.
            EXPECT_EQ(nwrec::crc32({p, n}, 0x12345678u), reference(p, n, 0x12345678u)) << start << "+" << n;
        }
}
