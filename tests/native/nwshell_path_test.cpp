// NetWare paths resolved to the servers' volumes, and the ones that must not leave them.
#include <array>
#include <atomic>
#include <thread>

#include "nwshell_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_records.h"

class ShellPaths : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_EQ(attachAndLogin(*shell, "CORP", "BOB"), 1);
        ASSERT_EQ(attach(*shell, "SALES"), 2);  // attached, not logged in
        reg(*shell, 0xF0, 0x00, 1);
    }
};

TEST_F(ShellPaths, NetworkFormsResolveOnTheirServer) {
    const std::string corp = net.serverDir("CORP") + "/SYS/";
    const struct {
        const char* dos;
        DosPathResult result;
        std::string host;
    } cases[] = {
        {"SYS:MAIL\\12A3F\\MAIL.DAT", DosPathResult::Resolved, corp + "MAIL/12A3F/MAIL.DAT"},
        {"sys:mail/12a3f/*.fld", DosPathResult::Resolved, corp + "MAIL/12A3F/*.FLD"},
        {"SYS:\\MAIL\\", DosPathResult::Resolved, corp + "MAIL"},
        {"SYS:MAIL\\.\\X", DosPathResult::Resolved, corp + "MAIL/X"},
        {"CORP/SYS:MAIL\\X", DosPathResult::Resolved, corp + "MAIL/X"},
        {"corp\\SYS:MAIL\\X", DosPathResult::Resolved, corp + "MAIL/X"},
        {"SALES/SYS:MAIL\\X", DosPathResult::Unreachable, ""},  // attached without a login
        {"LAB/SYS:MAIL\\X", DosPathResult::Unreachable, ""},
        {"VOL1:MAIL\\X", DosPathResult::Unreachable, ""},
        {"/tmp/mail.dat", DosPathResult::NotNetwork, ""},
        {"C:\\MAIL.DAT", DosPathResult::NotNetwork, ""},
        {"MAIL.DAT", DosPathResult::NotNetwork, ""},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(shell->resolve(c.dos, host), c.result) << c.dos;
        if (c.result == DosPathResult::Resolved) {
            EXPECT_EQ(host, c.host) << c.dos;
        }
    }
    // Through the DOS layer's entry once the shell is the process's own.
    ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-A"), 1);
    std::string host;
    EXPECT_TRUE(DOSRESOLVEPATH("SYS:MAIL\\1\\MAIL.DAT", host));
    EXPECT_EQ(host, corp + "MAIL/1/MAIL.DAT");
    EXPECT_FALSE(DOSRESOLVEPATH("LAB/SYS:X", host));
    NWSTOPSHELL();
    EXPECT_TRUE(DOSRESOLVEPATH("SYS:X", host));
    EXPECT_EQ(host, "SYS:X");
}

TEST_F(ShellPaths, EscapesFromTheVolumeAreRefused) {
    const std::string mailbox = "SYS:MAIL\\" + nwnet::hexId(bob) + "\\";
    nwtest::Request t;
    t.u8(0x12).u8(0).u8('H').name(mailbox.substr(0, mailbox.size() - 1)).done();
    nwtest::Reply tr(2);
    ASSERT_EQ(nwtest::call(server(*shell), 0xE2, t, tr), 0);

    // Volumes and servers named "." or "..", the server's own directories named as
    // volumes, and names Windows reads as "..".
    for (const char* dos : {"SYS:..\\..\\etc\\passwd", "SYS:MAIL\\..\\..\\..\\x", "SYS:\\..\\x", "SYS:MAIL/../x",
                            "CORP/SYS:..", "SYS:MAIL\\CON", "SYS:MAIL\\nul.txt", "SYS:MAIL\\LPT1", "SYS:MAIL\\COM9.DAT",
                            "SYS:MAIL\\C:\\X", "SYS:MAIL\\a:b", "H:..\\X", "H:\\..\\..\\X", "H:SUB\\..\\..\\X",
                            "..:SALES\\SYS\\MAIL\\X", "..:SALES\\bindery\\objects.dat", "CORP/..:SALES\\SYS\\X",
                            ".:bindery\\properties.dat", "CORP/.:connections\\slots.dat", "bindery:objects.dat",
                            "BINDERY:PASSWORDS.DAT", "connections:slots.dat", "../SYS:MAIL\\X", "./SYS:MAIL\\X",
                            "SYS:MAIL\\...\\X", "SYS:MAIL\\.. \\X", "H:...\\...\\X", "H:..\\..\\..\\SALES\\SYS\\X"}) {
        std::string host = "unchanged";
        EXPECT_EQ(shell->resolve(dos, host), DosPathResult::Unreachable) << dos;
        EXPECT_EQ(host, "unchanged") << dos;
    }
    // Mapping a drive takes the same rules, and a directory that is there.
    for (const char* path : {"SYS:..", "SYS:MAIL\\..\\..", "SYS:NOSUCH", "SALES/SYS:MAIL", "SYS:MAIL\\AUX"}) {
        nwtest::Request r;
        r.u8(0x12).u8(0).u8('J').name(path).done();
        nwtest::Reply rr(2);
        EXPECT_NE(nwtest::call(server(*shell), 0xE2, r, rr), 0) << path;
    }
}

// A workstation logged in to CORP alone reads and writes nothing of another server,
// by whatever name: LAB's bindery and mailboxes stay out of reach.
TEST_F(ShellPaths, NothingOfAnotherServerByAnyName) {
    ASSERT_EQ(net.createServer("LAB"), 0);
    uint32_t ken = 0;
    ASSERT_EQ(net.createUser("LAB", "KEN", ken), 0);
    const std::string kenBox = net.serverDir("LAB") + "/SYS/MAIL/" + nwnet::hexId(ken);
    for (const char* name : {"..", ".", "", "LAB/..", "..\\LAB"}) {
        EXPECT_FALSE(std::filesystem::exists(net.serverDir(name))) << name;
        EXPECT_FALSE(net.hasVolume(name, "SYS")) << name;
    }
    // F: mapped as a program maps the mail directory; K: a drive whose stored path was
    // bent by another program of the workstation, which shares the shell's tables.
    nwtest::Request t;
    t.u8(0x12).u8(0).u8('F').name("SYS:MAIL").done();
    nwtest::Reply tr(2);
    ASSERT_EQ(nwtest::call(server(*shell), 0xE2, t, tr), 0);
    auto& st = shell->state();
    st.driveHandle[10] = 11;
    st.driveFlag[10] = nwlayout::kDrivePermanent;
    st.driveConnection[10] = 1;
    nwbind::setField(st.drivePath[10].path, "../LAB/SYS/MAIL");
    ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-A"), 1);

    // Each names LAB's server directory: its bindery file, then a new file in KEN's mailbox.
    for (const char* lab : {"..:LAB\\", "CORP/..:LAB\\", "F:..\\..\\..\\LAB\\", "F:\\..\\..\\..\\LAB\\",
                            "SYS:MAIL\\..\\..\\..\\LAB\\", "F:...\\...\\...\\LAB\\", "K:..\\..\\", "K:\\..\\..\\"}) {
        const std::string bindery = std::string(lab) + "bindery\\objects.dat";
        const std::string mailbox = std::string(lab) + "SYS\\MAIL\\" + nwnet::hexId(ken) + "\\NEW.TXT";
        EXPECT_FALSE(DOSOPEN(bindery, DosAccess::Read, DosShare::DenyNone)) << bindery;
        EXPECT_FALSE(DOSCREATENEW(mailbox)) << mailbox;
    }
    EXPECT_FALSE(DOSCREATENEW("K:" + nwnet::hexId(ken) + "\\NEW.TXT"));
    EXPECT_TRUE(std::filesystem::is_empty(kenBox));

    // The workstation's own server, through the same drive, as before.
    EXPECT_TRUE(DOSCREATENEW("F:" + nwnet::hexId(bob) + "\\OWN.TXT"));
    EXPECT_TRUE(std::filesystem::exists(net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(bob) + "/OWN.TXT"));
    NWSTOPSHELL();
}

TEST(VolumePath, ComponentsAreCheckedOneByOne) {
    const struct {
        const char* rest;
        bool ok;
        const char* out;
    } cases[] = {
        {"MAIL\\12A3F\\MAIL.DAT", true, "MAIL/12A3F/MAIL.DAT"}, {"", true, ""}, {"\\\\", true, ""},
        {"a/b\\c", true, "A/B/C"},      {"..", false, ""},          {"x\\..", false, ""},
        {"x\\...", false, ""},         {"CLOCK$", false, ""},      {"con.txt", false, ""},
        {"CONSOLE", true, "CONSOLE"},  {"x\x01y", false, ""},      {"LPT", true, "LPT"},
        {"x\\.\\y", true, "X/Y"},       {"x\\.. ", false, ""},        {". .", false, ""},
        {"...x", true, "...X"},        {"x\\....\\y", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(NWVOLUMEPATH(c.rest, out), c.ok) << c.rest;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.rest;
        }
    }
}

// A record survives a torn write of either copy, and a reader never sees half of one.
TEST(RecordFile, TornWritesAndReadersDuringWrites) {
    nwtest::TempRoot dir;
    const std::string path = dir.path + "/r.dat";
    constexpr std::size_t kBody = 160;
    using Body = std::array<uint8_t, kBody>;
    nwrec::RecordFile f(kBody);
    ASSERT_TRUE(f.open(path, true));
    std::vector<uint8_t> v1(kBody, 0x11), v2(kBody, 0x22), got(kBody);
    ASSERT_TRUE(f.write(3, v1));
    ASSERT_TRUE(f.write(3, v2));
    EXPECT_FALSE(f.read(2, got));  // never written
    ASSERT_TRUE(f.read(3, got));
    EXPECT_EQ(got, v2);
    // Damage the newer copy as an interrupted write would, after it was read once:
    // the older one is read, one record at a time and all at once.
    nwhost::File raw;
    ASSERT_TRUE(raw.open(path, false));
    const uint64_t slot = 3 * f.slotSize();
    const uint8_t junk[40] = {0x99};
    ASSERT_TRUE(raw.writeAt(slot + (8 + kBody) + 50, junk));
    ASSERT_TRUE(f.read(3, got));
    EXPECT_EQ(got, v1);
    EXPECT_EQ(f.all<Body>().at(3)[0], 0x11);
    ASSERT_TRUE(f.write(3, v2));  // goes over the damaged copy
    ASSERT_TRUE(raw.writeAt(slot + 30, junk));
    ASSERT_TRUE(f.read(3, got));
    EXPECT_EQ(got, v2);

    // One writer, one reader on its own open file.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        nwrec::RecordFile w(kBody);
        if (!w.open(path, false)) return;
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> v(kBody, static_cast<uint8_t>(i));
            w.write(0, v);
        }
        stop = true;
    });
    nwrec::RecordFile r(kBody);
    ASSERT_TRUE(r.open(path, false));
    int torn = 0, reads = 0;
    while (!stop) {
        std::vector<uint8_t> b(kBody);
        if (!r.read(0, b)) continue;
        ++reads;
        if (std::count(b.begin(), b.end(), b[0]) != static_cast<long>(kBody)) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << reads << " reads";
}

TEST_F(NetworkFixture, ObjectIdsAreStableUniqueAndNeverReused) {
    nwbind::Bindery b = corp();
    uint32_t dave = 0, erin = 0;
    ASSERT_EQ(net.createUser("CORP", "DAVE", dave), 0);
    EXPECT_TRUE(std::filesystem::is_directory(net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(dave)));
    EXPECT_EQ(net.createUser("CORP", "dave", erin), nwcc::kObjectExists);
    ASSERT_EQ(b.deleteObject(dave), 0);
    ASSERT_EQ(net.createUser("CORP", "ERIN", erin), 0);
    EXPECT_GT(erin, dave);
    EXPECT_EQ(b.find("ALICE", 1)->id, alice);
    // Deleting a member takes it out of the group's set.
    ASSERT_EQ(b.deleteObject(alice), 0);
    EXPECT_EQ(b.readSet(staff, "GROUP_MEMBERS"), std::vector<uint32_t>{bob});
    // The same user on another server has an ID of that server's own.
    uint32_t other = 0;
    ASSERT_EQ(net.createUser("SALES", "BOB", other), 0);
    EXPECT_NE(other, bob);
    // Every server knows every server's address.
    for (const char* s : {"CORP", "SALES"}) {
        nwbind::Bindery sb(net.serverDir(s));
        ASSERT_TRUE(sb.open());
        for (const char* t : {"CORP", "SALES"}) {
            auto o = sb.find(t, nwlayout::kTypeFileServer);
            ASSERT_TRUE(o) << s << " " << t;
            nwbind::Segment seg{};
            bool more = false;
            uint8_t flags = 0;
            ASSERT_EQ(sb.readSegment(o->id, "NET_ADDRESS", 1, seg, more, flags), 0);
            EXPECT_EQ(std::memcmp(seg.data(), net.serverAddress(t)->data(), 12), 0);
        }
    }
}

TEST_F(NetworkFixture, SetsSpanSegmentsWithoutGaps) {
    nwbind::Bindery b = corp();
    std::vector<uint32_t> ids;
    for (int i = 0; i < 40; ++i) {
        uint32_t id = 0;
        ASSERT_EQ(net.createUser("CORP", "U" + std::to_string(i), id), 0);
        ASSERT_EQ(b.addToSet(staff, "GROUP_MEMBERS", id), 0);
        ids.push_back(id);
    }
    nwbind::Segment seg{};
    bool more = false;
    uint8_t flags = 0;
    ASSERT_EQ(b.readSegment(staff, "GROUP_MEMBERS", 1, seg, more, flags), 0);
    EXPECT_TRUE(more);
    ASSERT_EQ(b.readSegment(staff, "GROUP_MEMBERS", 2, seg, more, flags), 0);
    EXPECT_FALSE(more);
    EXPECT_EQ(b.readSegment(staff, "GROUP_MEMBERS", 3, seg, more, flags), nwcc::kNoSuchSegment);
    ASSERT_EQ(b.removeFromSet(staff, "GROUP_MEMBERS", alice), 0);
    const auto set = b.readSet(staff, "GROUP_MEMBERS");
    ASSERT_EQ(set.size(), 41u);
    EXPECT_EQ(set.front(), bob);
    ASSERT_EQ(b.readSegment(staff, "GROUP_MEMBERS", 1, seg, more, flags), 0);
    for (int k = 0; k < 32; ++k) EXPECT_NE(seg[4 * k] | seg[4 * k + 1] | seg[4 * k + 2] | seg[4 * k + 3], 0) << k;
}
