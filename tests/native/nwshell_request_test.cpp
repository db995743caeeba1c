// The requests of the mail program, byte for byte as it builds them, against the
// emulated shell and server.
#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include "nwshell_fixture.h"
#include "platform/nwshell/nw_codes.h"

using nwtest::Reply;
using nwtest::Request;

// Builds request packets by hand or with Request, sends them through the shell's entry, and checks
// the completion code, the offsets of the reply fields and the bytes around them. A request begins
// with a low-high length word that does not count itself, then the subfunction at 2; numbers after
// that are high-low, and reply data also starts at 2. SetUp leaves ALICE logged in to CORP on
// connection ID 1, which stays selected until a test selects another. Several tests follow a
// packet call with a register call or a path resolution, to see that the shell's shared tables
// changed along with the answer.
class ShellRequests : public NetworkFixture {
protected:
    // The connection ID on this workstation, counted from 1; calls that take a table index need id
    // - 1.
    int id = 0;
    void SetUp() override {
        NetworkFixture::SetUp();
        id = attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw");
        ASSERT_EQ(id, 1);
    }
    uint8_t e3(Request& req, Reply& rep) { return nwtest::call(server(*shell), 0xE3, req, rep); }
    // The number the server gave this connection, which is what requests carry. It is separate
    // from the connection ID, the workstation's own table position.
    int ownConnection() { return reg(*shell, 0xDC, 0).al; }
};

// AL 0 selects the connection in DX and AL 1 reads the selection back; login in SetUp already
// selected 1, and DX 0 clears it.
TEST_F(ShellRequests, ConnectionRegistersAndTablesInPlace) {
    EXPECT_EQ(reg(*shell, 0xF0, 0x01).al, 1);
    reg(*shell, 0xF0, 0x00, 0);
    EXPECT_EQ(reg(*shell, 0xF0, 0x01).al, 0);
    reg(*shell, 0xF0, 0x00, 1);
    EXPECT_EQ(ownConnection(), 1);

    // The pointers lead into the shell's own state and not to a copy, so a caller may change
    // entries in place, as attach does.
    uint8_t* table = reg(*shell, 0xEF, 0x03).esSi;
    const char* names = reinterpret_cast<const char*>(reg(*shell, 0xEF, 0x04).esSi);
    ASSERT_TRUE(table && names);
    EXPECT_EQ(table, &shell->state().connectionTable[0][0]);
    EXPECT_EQ(table[0], 0xFF);
    EXPECT_EQ(std::memcmp(table + 2, net.serverAddress("CORP")->data(), 12), 0);
    EXPECT_STREQ(names, "CORP");
    // The same workstation opened again (a second program) sees what the first wrote.
    auto again = NwShell::open(root.path, "test-a");
    // The last byte of the first 32-byte entry, written through the first shell's pointer and read
    // through the second's state. The second was opened as "test-a", so the case of the
    // workstation name must not matter.
    table[31] = 0x5A;
    EXPECT_EQ(again->state().connectionTable[0][31], 0x5A);
}

TEST_F(ShellRequests, GetConnectionInformationLayoutA) {
    Request req;
    // Two bytes follow the length word, the subfunction and the connection number, so the word
    // holds 2 and the packet is 4 bytes.
    req.u8(0x16).u8(static_cast<uint8_t>(ownConnection())).done();
    ASSERT_EQ(req.bytes.size(), 4u);
    EXPECT_EQ(req.bytes[0], 2);
    Reply rep(62);
    ASSERT_EQ(e3(req, rep), 0);
    // The reply holds the object ID at 2, its type at 6, the name in 48 bytes from 8, and the
    // login time from 56.
    EXPECT_EQ(rep.hl32(2), alice);
    EXPECT_EQ(rep.hl16(6), 1);
    EXPECT_EQ(rep.str(8, 48), "ALICE");
    EXPECT_GE(rep.at(57), 1);  // login month
    EXPECT_TRUE(rep.canaryIntact());
}

TEST_F(ShellRequests, GetBinderyObjectIdLayoutC) {
    // Length 51, name length = characters + 1 with the NUL.
    std::vector<uint8_t> buf(53, 0);
    // 1 byte of subfunction, 2 of type, 1 of name length and 47 of name field make 51; the length
    // word brings the buffer to 53.
    buf[0] = 51;
    buf[2] = 0x35;
    buf[3] = 0x00;
    buf[4] = 0x01;
    // Counts the NUL, unlike the login request, where "GUEST" has length 5. The lookup has to
    // accept the name in this form.
    buf[5] = 6;
    std::memcpy(&buf[6], "ALICE", 6);
    Request req;
    req.bytes = buf;
    Reply rep(54);
    ASSERT_EQ(e3(req, rep), 0);
    EXPECT_EQ(rep.hl32(2), alice);
    EXPECT_EQ(rep.hl16(6), 1);
    EXPECT_EQ(rep.str(8, 48), "ALICE");
    EXPECT_TRUE(rep.canaryIntact());
    // An empty name (length 1, the NUL) and an unknown one fail without a reply ID.
    for (const char* name : {"", "NOBODY"}) {
        std::vector<uint8_t> b2(53, 0);
        b2[0] = 51;
        b2[2] = 0x35;
        b2[4] = 0x01;
        b2[5] = static_cast<uint8_t>(std::strlen(name) + 1);
        // Copies no NUL, since the zeroed buffer already has one after the name.
        std::memcpy(&b2[6], name, std::strlen(name));
        Request r2;
        r2.bytes = b2;
        Reply rep2(54);
        EXPECT_EQ(e3(r2, rep2), nwcc::kNoSuchObject) << name;
        // The first data byte still holds the fill value, so a failed lookup wrote nothing that a
        // caller could take for an ID.
        EXPECT_EQ(rep2.at(2), Reply::kCanary);
    }
}

// Logs ALICE in from a second workstation, so that one name has two connections, then uses the
// number found for the other one to send it a message.
TEST_F(ShellRequests, ObjectConnectionNumbersLayoutIAndBroadcastLayoutE) {
    auto b = NwShell::open(root.path, "TEST-B");
    const int bid = attachAndLogin(*b, "CORP", "ALICE", "s3cret pw");
    ASSERT_GT(bid, 0);
    const int theirs = reg(*b, 0xDC, 0).al;

    // Name length always 47; what follows the NUL is whatever the buffer held.
    std::vector<uint8_t> buf(53, 0xEE);
    buf[0] = 51;
    buf[1] = 0;
    buf[2] = 0x15;
    buf[3] = 0x00;
    buf[4] = 0x01;
    // The whole field and not the length of "ALICE", so the name has to end at the NUL; the 0xEE
    // bytes behind it would otherwise become part of it and nothing would match.
    buf[5] = 47;
    std::memcpy(&buf[6], "ALICE", 6);
    Request req;
    req.bytes = buf;
    Reply rep(101);
    ASSERT_EQ(e3(req, rep), 0);
    // A count at 2, then one byte for each connection number from 3.
    ASSERT_EQ(rep.at(2), 2);
    std::vector<int> conns{rep.at(3), rep.at(4)};
    // Sorted on both sides, so the test does not depend on the order in which the server lists the
    // connections.
    std::sort(conns.begin(), conns.end());
    EXPECT_EQ(conns, (std::vector<int>{ownConnection(), theirs}));
    EXPECT_TRUE(rep.canaryIntact());

    // The broadcast buffer is cleared (155 bytes) and filled: n, numbers, L, text, NUL.
    const std::string text = "Velantrix! E-Mail for you from BOB";
    std::vector<uint8_t> e(155, 0);
    // 155 less the 2 bytes of the length word. The stated length covers the cleared tail too, so
    // the message must end by its own length byte.
    e[0] = 153;
    e[2] = 0x00;
    e[3] = 1;
    // The recipient is named by the server's connection number, not by the connection ID on its
    // workstation.
    e[4] = static_cast<uint8_t>(theirs);
    // 34 here, without the NUL, although the copy below puts the NUL into the packet as well.
    e[5] = static_cast<uint8_t>(text.size());
    std::memcpy(&e[6], text.c_str(), text.size() + 1);
    Request breq;
    breq.bytes = e;
    Reply brep(101);
    ASSERT_EQ(nwtest::call(server(*shell), 0xE1, breq, brep), 0);
    // The reply mirrors the request: the count at 2, then one result byte for each recipient.
    EXPECT_EQ(brep.at(2), 1);
    EXPECT_EQ(brep.at(3), nwcc::kBroadcastSent);

    std::string got;
    // Takes the table index, hence bid - 1, and returns how many messages it handed over: 1 here,
    // 0 for the sender below.
    EXPECT_EQ(b->takeBroadcast(bid - 1, got), 1);
    EXPECT_EQ(got, text);
    EXPECT_EQ(shell->takeBroadcast(id - 1, got), 0);  // the sender got nothing
}

// Follows one drive letter from free to mapped and back to free. Drives count from 0 for A, so 6
// is G and 2 is C; AL returns the directory handle and AH the status flags.
TEST_F(ShellRequests, DriveMappingLayoutsTAndUAndGetDirectoryHandle) {
    // A free letter gives 0 and 0; a local one a zero handle with status flags.
    EXPECT_EQ(reg(*shell, 0xE9, 0x00, 6).al, 0);
    EXPECT_EQ(reg(*shell, 0xE9, 0x00, 6).ah, 0);
    EXPECT_EQ(reg(*shell, 0xE9, 0x00, 2).al, 0);
    EXPECT_NE(reg(*shell, 0xE9, 0x00, 2).ah, 0);

    const std::string path = "SYS:MAIL\\" + nwnet::hexId(alice) + "\\";
    std::vector<uint8_t> t(106, 0);
    // 4 bytes of subfunction, source handle, letter and path length, and 100 bytes of path field.
    t[0] = 104;
    t[2] = 0x12;
    // Source handle 0 means that the path is complete and starts with its volume; any other value
    // is a handle to start from.
    t[3] = 0;
    t[4] = 'G';
    t[5] = static_cast<uint8_t>(path.size() - 1);  // the trailing backslash is not counted
    // Copies the trailing backslash too, one byte past the stated length, so the shell must go by
    // the length and not by what follows.
    std::memcpy(&t[6], path.data(), path.size());
    Request req;
    req.bytes = t;
    Reply rep(2);
    ASSERT_EQ(nwtest::call(server(*shell), 0xE2, req, rep), 0);
    EXPECT_TRUE(rep.canaryIntact());
    const NetWareRegisters g = reg(*shell, 0xE9, 0x00, 6);
    // The handle has to be non-zero, because zero is how a free or local drive is reported; it is
    // also what the release request below passes.
    ASSERT_NE(g.al, 0);
    EXPECT_EQ(g.ah, nwlayout::kDrivePermanent);

    std::string host;
    ASSERT_TRUE(DOSRESOLVEPATH("", host));  // nothing installed: host path as given
    EXPECT_EQ(shell->resolve("G:MAIL.DAT", host), DosPathResult::Resolved);
    EXPECT_EQ(host, net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(alice) + "/MAIL.DAT");
    // A lower-case letter and a backslash after the colon still start at the mapped directory, not
    // at the root of the volume, and the name comes out in upper case.
    EXPECT_EQ(shell->resolve("g:\\zrnick.dat", host), DosPathResult::Resolved);
    EXPECT_EQ(host, net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(alice) + "/ZRNICK.DAT");

    std::vector<uint8_t> u(4, 0);
    u[0] = 2;
    // Subfunction 0x14 releases the handle. The letter goes with it, so G: is no longer a network
    // drive in the two checks that follow.
    u[2] = 0x14;
    u[3] = g.al;
    Request ureq;
    ureq.bytes = u;
    Reply urep(0);
    EXPECT_EQ(nwtest::call(server(*shell), 0xE2, ureq, urep), 0);
    EXPECT_TRUE(urep.canaryIntact());
    EXPECT_EQ(reg(*shell, 0xE9, 0x00, 6).al, 0);
    EXPECT_EQ(shell->resolve("G:MAIL.DAT", host), DosPathResult::NotNetwork);
}

// A directory handle names a directory of one of the connection's own volumes, given
// in full or below a handle the workstation holds; nothing else, by whatever name.
TEST_F(ShellRequests, DirectoryHandlesOnlyOnTheServersOwnVolumes) {
    auto allocate = [&](uint8_t source, char letter, const std::string& path) {
        Request r;
        r.u8(0x12).u8(source).u8(static_cast<uint8_t>(letter)).name(path).done();
        Reply rep(2);
        return nwtest::call(server(*shell), 0xE2, r, rep);
    };
    // G: supplies the handle that the relative cases start from. It stays mapped throughout, while
    // H: is used afresh for each case.
    ASSERT_EQ(allocate(0, 'G', "SYS:MAIL"), 0);
    const uint8_t g = reg(*shell, 0xE9, 0x00, 6).al;
    const std::string own = nwnet::hexId(alice);
    const std::string corpMail = net.serverDir("CORP") + "/SYS/MAIL";
    const struct {
        uint8_t source;
        std::string path;
        std::string host;  // where H: lands; empty: refused
    } cases[] = {
        {0, "SYS:MAIL\\" + own, corpMail + "/" + own},
        {0, "corp/sys:mail", corpMail},
        {g, own, corpMail + "/" + own},
        {g, ".\\" + own + "\\.", corpMail + "/" + own},
        {0, "..:SALES\\SYS\\MAIL", ""},
        {0, "CORP/..:SALES\\SYS\\MAIL", ""},
        {0, "..:CORP\\SYS", ""},
        {0, ".:SYS", ""},
        {0, ".:bindery", ""},
        {0, "bindery:", ""},
        {0, "BINDERY:", ""},
        {0, "connections:", ""},
        {0, "SYS:MAIL\\...", ""},
        {0, "SYS:MAIL\\" + own + "\\.. ", ""},
        {g, "..\\..\\..\\SALES\\SYS\\MAIL", ""},
        {g, "...\\...\\...\\SALES\\SYS", ""},
        {g, "..:SALES", ""},
    };
    for (const auto& c : cases) {
        // For an accepted case the path is joined to its source: handle g stands for SYS:MAIL, so
        // g with ".\", the ID and "\." drops both dots and lands in ALICE's mailbox.
        const uint8_t cc = allocate(c.source, 'H', c.path);
        std::string host;
        if (c.host.empty()) {
            EXPECT_EQ(cc, nwcc::kInvalidPath) << c.path;
            // A refusal must also leave H: unmapped. This check holds only because every accepted
            // case releases its handle at the end of the loop.
            EXPECT_EQ(reg(*shell, 0xE9, 0x00, 7).al, 0) << c.path;
            continue;
        }
        ASSERT_EQ(cc, 0) << c.path;
        // No file X is needed: resolving any name on H: shows which host directory the letter
        // stands for.
        EXPECT_EQ(shell->resolve("H:X", host), DosPathResult::Resolved) << c.path;
        EXPECT_EQ(host, c.host + "/X") << c.path;
        Request u;
        u.u8(0x14).u8(reg(*shell, 0xE9, 0x00, 7).al).done();
        Reply urep(0);
        ASSERT_EQ(nwtest::call(server(*shell), 0xE2, u, urep), 0);
    }
}

TEST_F(ShellRequests, ScanReadNameServerInformationLayouts) {
    // Scan: length 56, room 57; groups of the server once each, in the server's order.
    std::vector<std::string> groups;
    // All ones starts the scan. Each reply's ID is passed back as the place to go on from, and a
    // non-zero completion code ends the loop.
    uint32_t last = 0xFFFFFFFFu;
    for (;;) {
        Request req;
        req.u8(0x37).hl32(last).hl16(2).name("*");
        // Pads the name field to its 48 bytes: 1 + 4 + 2 + 1 + 48 = 56, and 2 for the length word
        // make 58. The pattern is still the single character that its length byte states.
        req.bytes.resize(58, 0);
        req.done(56);
        Reply rep(57);
        if (e3(req, rep) != 0) break;
        last = rep.hl32(2);
        EXPECT_EQ(rep.hl16(6), 2);
        groups.push_back(rep.str(8, 48));
        // The last of the 57 reply bytes, 0xFF for an object that has properties. The fixture gave
        // STAFF a member set and ADMINS an identification text.
        EXPECT_EQ(rep.at(58), groups.back() == "STAFF" || groups.back() == "ADMINS" ? 0xFF : 0x00);
        EXPECT_TRUE(rep.canaryIntact());
        // Stops the test if a scan keeps returning the same object instead of moving on.
        ASSERT_LT(groups.size(), 10u);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"STAFF", "ADMINS"}));

    // Read Property Value: length 68, room 130; the 128-byte segment at 2.
    Request rp;
    rp.u8(0x3D).hl16(1).name("ALICE").u8(1).name("IDENTIFICATION");
    // The two names are packed one behind the other, so the fields end after 1 + 2 + 1 + 5 + 1 + 1
    // + 14 = 25 bytes; the other 43 of the 68 are padding that the server has to ignore.
    rp.bytes.resize(70, 0);
    rp.done(68);
    Reply rv(130);
    ASSERT_EQ(e3(rp, rv), 0);
    EXPECT_EQ(rv.str(2, 128), "Alice Archer");
    // After the segment come two single bytes, the more-segments mark at 130 and the property
    // flags at 131.
    EXPECT_EQ(rv.at(130), 0x00);  // no more segments
    EXPECT_TRUE(rv.canaryIntact());

    Request gm;
    gm.u8(0x3D).hl16(2).name("STAFF").u8(1).name("GROUP_MEMBERS").done();
    Reply gv(130);
    ASSERT_EQ(e3(gm, gv), 0);
    // In a set the segment is a row of 4-byte IDs in the order they were added, and a zero ID
    // marks the end.
    EXPECT_EQ(gv.hl32(2), alice);
    EXPECT_EQ(gv.hl32(6), bob);
    EXPECT_EQ(gv.hl32(10), 0u);
    // Masked, so that only the bit telling a set from a plain value is checked and other flags may
    // be present.
    EXPECT_EQ(gv.at(131) & nwlayout::kPropSet, nwlayout::kPropSet);

    // Get Bindery Object Name: the ID as it stands in a property value (hl).
    Request on;
    on.u8(0x36).hl32(bob).done();
    // The subfunction and a 4-byte ID.
    ASSERT_EQ(on.bytes[0], 5);
    Reply nv(54);
    ASSERT_EQ(e3(on, nv), 0);
    EXPECT_EQ(nv.str(8, 48), "BOB");
    EXPECT_TRUE(nv.canaryIntact());
    Request gone;
    gone.u8(0x36).hl32(0x7FFFFFF0u).done();
    Reply gv2(54);
    EXPECT_NE(e3(gone, gv2), 0);

    // Get File Server Information: length 1, room 128, the name at 2.
    Request fs;
    fs.u8(0x11).done();
    Reply fv(128);
    ASSERT_EQ(e3(fs, fv), 0);
    EXPECT_EQ(fv.str(2, 48), "CORP");
    EXPECT_TRUE(fv.canaryIntact());
}

TEST_F(ShellRequests, GuestLoginLayoutAndCaptureFlags) {
    const int sid = attach(*shell, "SALES");
    ASSERT_EQ(sid, 2);
    // Requests now go to SALES, so the connection number asked for in the next request is the one
    // SALES gave.
    reg(*shell, 0xF0, 0x00, static_cast<uint16_t>(sid));
    Request conn;
    conn.u8(0x16).u8(static_cast<uint8_t>(ownConnection())).done();
    Reply cr(62);
    EXPECT_NE(e3(conn, cr), 0);  // attached, not logged in

    // Length 57: type 1, name length 5, "GUEST", password length 0, a zero byte.
    std::vector<uint8_t> l(59, 0);
    l[0] = 57;
    l[2] = 0x14;
    l[4] = 0x01;
    l[5] = 5;
    // The fixture creates no GUEST, so this login depends on the account the server already has.
    // The type, the name and both length bytes take 10 bytes with the subfunction; the rest of the
    // 57 is zero.
    std::memcpy(&l[6], "GUEST", 5);
    Request req;
    req.bytes = l;
    Reply rep(0);
    ASSERT_EQ(e3(req, rep), 0);
    EXPECT_TRUE(rep.canaryIntact());
    Reply cr2(62);
    // The same request as before the login, with the same connection number: logging in changes
    // what the server answers, not the number.
    ASSERT_EQ(e3(conn, cr2), 0);
    EXPECT_EQ(cr2.str(8, 48), "GUEST");

    auto& flags = shell->state().captureFlags[0];
    flags[1] = nwlayout::kPrintSuppressFormFeed;
    // Offset 42 lies well inside the 63 bytes asked for, so the copy must carry the whole block
    // and not just its first fields.
    flags[42] = 0xFF;
    std::vector<uint8_t> buf(64, 0xCC);
    NetWareRegisters r;
    r.ah = 0xB8;
    r.al = 0x02;
    r.dx = 0x0000;
    // One less than the buffer, so byte 63 must keep its 0xCC; a copy that ignored CX would
    // overwrite it.
    r.cx = 63;
    r.esBx = buf.data();
    shell->serve(r);
    EXPECT_EQ(r.al, 0);
    EXPECT_EQ(buf[1], nwlayout::kPrintSuppressFormFeed);
    EXPECT_EQ(buf[42], 0xFF);
    EXPECT_EQ(buf[63], 0xCC);
}

TEST_F(ShellRequests, AttachAndDetachKeepTheTablesInOrder) {
    uint8_t* table = reg(*shell, 0xEF, 0x03).esSi;
    // An address no server has: refused, and the slot the caller filled is given back.
    table[2 * 32] = 0xFF;
    // Entry index 2 is connection ID 3, the value passed in DX below.
    std::memset(table + 2 * 32 + 2, 0x77, 12);
    EXPECT_NE(reg(*shell, 0xF1, 0x00, 3).al, 0);
    EXPECT_NE(table[2 * 32], 0xFF);

    // The failed attach must not have taken a place: CORP holds entry 0, so SALES goes into entry
    // 1 with order number 2.
    const int sid = attach(*shell, "SALES");
    ASSERT_EQ(sid, 2);
    EXPECT_EQ(table[32 + 1], 2);
    // AL 2 logs out and AL 1 detaches. After the logout the entry is still in use, yet paths on
    // CORP no longer resolve, because they need a login and not just an attachment.
    reg(*shell, 0xF1, 0x02, 1);  // logout CORP: the connection stays attached
    EXPECT_EQ(table[0], 0xFF);
    std::string host;
    EXPECT_EQ(shell->resolve("CORP/SYS:MAIL", host), DosPathResult::Unreachable);
    reg(*shell, 0xF1, 0x01, 1);
    EXPECT_NE(table[0], 0xFF);
    // SALES keeps its entry, and so its connection ID 2; just the order number closes up from 2 to
    // 1 when CORP leaves.
    EXPECT_EQ(table[32 + 1], 1);  // renumbered
    EXPECT_EQ(shell->state().serverNameTable[0][0], 0);
    // Reads CORP's own connection table, to show that the detach freed the server's side as well
    // as the workstation's.
    nwnet::Connections conns(net.serverDir("CORP"));
    ASSERT_TRUE(conns.open());
    EXPECT_EQ(conns.countInUse(), 0);
}

// Packets whose fields do not fit: a completion code, never a read or write outside
// the buffers (the sanitizers watch the exact-size heap buffers).
TEST_F(ShellRequests, BadPacketsGetACompletionCode) {
    // One malformed packet and the answer it must get. The case is named in the failure message,
    // since the bytes alone say little.
    struct Case {
        const char* what;
        uint8_t function;
        std::vector<uint8_t> request;  // exactly this many bytes
        std::size_t room;
        int statedRoom = -1;          // a reply length word larger than its buffer
        uint8_t expected = 0;         // 0: any non-zero code
    };
    // In "name length past the packet" the length is 6; subfunction, type and length byte use 4,
    // which leaves 2 for a name stated as 0x30, or 48. The segment cases are well formed instead:
    // their 18 bytes add up, and the answer concerns the segment number although the fixture never
    // writes a property called IDENTIF.
    const std::vector<Case> cases = {
        {"length word past the buffer", 0xE3, {0xF0, 0x00, 0x16, 0x01}, 62, -1, nwcc::kBoundaryCheckFailed},
        {"length word past the packet limit", 0xE3, {0xFF, 0xFF, 0x11}, 128, -1, nwcc::kBoundaryCheckFailed},
        {"zero length", 0xE3, {0x00, 0x00, 0x11}, 128, -1, nwcc::kBoundaryCheckFailed},
        {"name length past the packet", 0xE3, {0x06, 0x00, 0x35, 0x00, 0x01, 0x30, 'A', 'B'}, 54, -1,
         nwcc::kBoundaryCheckFailed},
        {"pattern length past the packet", 0xE3,
         {0x09, 0x00, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x40, '*'}, 57, -1, nwcc::kBoundaryCheckFailed},
        {"object name past the packet", 0xE3, {0x06, 0x00, 0x3D, 0x00, 0x01, 0xC8, 'A', 'L'}, 130, -1,
         nwcc::kBoundaryCheckFailed},
        {"segment 0", 0xE3, {0x12, 0x00, 0x3D, 0x00, 0x01, 0x05, 'A', 'L', 'I', 'C', 'E', 0x00, 0x07,
                             'I', 'D', 'E', 'N', 'T', 'I', 'F'}, 130, -1, nwcc::kNoSuchSegment},
        {"segment 255", 0xE3, {0x12, 0x00, 0x3D, 0x00, 0x01, 0x05, 'A', 'L', 'I', 'C', 'E', 0xFF, 0x07,
                               'I', 'D', 'E', 'N', 'T', 'I', 'F'}, 130, -1, nwcc::kNoSuchSegment},
        {"property name past the packet", 0xE3, {0x0C, 0x00, 0x3D, 0x00, 0x01, 0x05, 'A', 'L', 'I', 'C', 'E',
                                                 0x01, 0x50, 'I'}, 130, -1, nwcc::kBoundaryCheckFailed},
        {"connection list past the packet", 0xE1, {0x03, 0x00, 0x00, 0x60, 0x01}, 101, -1,
         nwcc::kBoundaryCheckFailed},
        {"message past the packet", 0xE1, {0x05, 0x00, 0x00, 0x01, 0x02, 0x40, 'H'}, 101, -1,
         nwcc::kBoundaryCheckFailed},
        {"drive path past the packet", 0xE2, {0x05, 0x00, 0x12, 0x00, 'G', 0x70, 'S'}, 2, -1,
         nwcc::kBoundaryCheckFailed},
        {"password past the packet", 0xE3, {0x0A, 0x00, 0x14, 0x00, 0x01, 0x05, 'G', 'U', 'E', 'S', 'T', 0x33},
         0, -1, nwcc::kBoundaryCheckFailed},
        {"truncated ID", 0xE3, {0x03, 0x00, 0x36, 0x01, 0x02}, 54, -1, nwcc::kBoundaryCheckFailed},
        {"reply room past its buffer", 0xE3, {0x01, 0x00, 0x11}, 8, 128, nwcc::kBoundaryCheckFailed},
        {"reply room too small", 0xE3, {0x01, 0x00, 0x11}, 20, -1, nwcc::kBoundaryCheckFailed},
        {"unknown E3 subfunction", 0xE3, {0x01, 0x00, 0xFE}, 16, -1, nwcc::kUnknownRequest},
        {"unknown E2 subfunction", 0xE2, {0x01, 0x00, 0x00}, 16, -1, nwcc::kUnknownRequest},
        {"unknown E1 subfunction", 0xE1, {0x01, 0x00, 0x09}, 16, -1, nwcc::kUnknownRequest},
    };
    for (const Case& c : cases) {
        Request req;
        req.bytes = c.request;
        Reply rep(c.room, 0);
        if (c.statedRoom >= 0) {
            // Overstates the room in the reply's length word: the buffer has 8 bytes of room and
            // the word claims 128.
            rep.bytes[0] = static_cast<uint8_t>(c.statedRoom);
            rep.bytes[1] = 0;
        }
        // Taken after the length word is changed, so the comparison below covers the word exactly
        // as the shell saw it.
        const std::vector<uint8_t> before = rep.bytes;
        const uint8_t cc = nwtest::call(server(*shell), c.function, req, rep);
        if (c.expected) {
            EXPECT_EQ(cc, c.expected) << c.what;
        }
        EXPECT_NE(cc, 0) << c.what;
        // A boundary failure must leave the reply untouched, so lengths have to be checked before
        // the first byte is written. With 20 bytes of room for server information, nothing may be
        // filled in part.
        if (c.expected == nwcc::kBoundaryCheckFailed) {
            EXPECT_EQ(rep.bytes, before) << c.what;
        }
    }
    // Register calls: unknown functions and subfunctions.
    for (auto [ah, al] : std::vector<std::pair<uint8_t, uint8_t>>{{0x42, 0}, {0xF0, 0x09}, {0xF1, 0x07}, {0xEF, 0x09},
                                                                   {0xB8, 0x05}}) {
        EXPECT_EQ(reg(*shell, ah, al).al, nwcc::kUnknownRequest) << int(ah) << "/" << int(al);
    }
    // The table has 8 entries, so 8 is the highest ID and 9 would point past its end.
    EXPECT_NE(reg(*shell, 0xF1, 0x00, 9).al, 0);  // connection ID out of range
    NetWareRegisters r;
    r.ah = 0xE3;
    shell->serve(r);  // no buffers at all
    EXPECT_NE(r.al, 0);
}

TEST_F(ShellRequests, BinderyWildcardScans) {
    const struct {
        const char* pattern;
        // 0xFFFF matches objects of any type, which is why the last case finds a user, two groups
        // and a server together.
        uint16_t type;
        std::vector<std::string> names;
    } cases[] = {
        {"*", 1, {"GUEST", "ALICE", "BOB", "CAROL"}},
        {"A*", 1, {"ALICE"}},
        {"?OB", 1, {"BOB"}},
        {"*L*", 1, {"ALICE", "CAROL"}},
        {"alice", 1, {"ALICE"}},
        {"*E", 1, {"ALICE"}},
        {"B?", 1, {}},
        {"", 1, {}},
        {"STAFF", 1, {}},  // a group is not a user
        {"*", 4, {"CORP", "SALES"}},
        {"*S*", 0xFFFF, {"GUEST", "STAFF", "ADMINS", "SALES"}},
    };
    // A "*" stands for any run of characters, even an empty one, so "*E" finds ALICE. A "?" stands
    // for exactly one, so "B?" misses the three letters of BOB. An empty pattern finds nothing.
    for (const auto& c : cases) {
        std::vector<std::string> got;
        uint32_t last = 0xFFFFFFFFu;
        // The limit is above the number of objects expected in any case, so it matters only if a
        // scan never ends.
        for (int n = 0; n < 20; ++n) {
            Request req;
            req.u8(0x37).hl32(last).hl16(c.type).name(c.pattern).done();
            Reply rep(57);
            if (e3(req, rep) != 0) break;
            last = rep.hl32(2);
            got.push_back(rep.str(8, 48));
        }
        // Only the set of names is compared here; a repeated object would still show, since
        // duplicates survive sorting.
        auto sorted = [](std::vector<std::string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(got), sorted(c.names)) << c.pattern << " type " << c.type;
    }
}

TEST_F(ShellRequests, LoginWithPasswordsAndTheSameAnswerForUnknownUsers) {
    auto b = NwShell::open(root.path, "TEST-B");
    const int bid = attach(*b, "CORP");
    ASSERT_GT(bid, 0);
    // The completion codes for a wrong password and for a name that does not exist are compared
    // below, so that the answer does not reveal which users exist.
    const uint8_t wrong = login(*b, bid, "ALICE", "guess");
    const uint8_t unknown = login(*b, bid, "MALLORY", "guess");
    EXPECT_NE(wrong, 0);
    EXPECT_EQ(wrong, unknown);
    EXPECT_NE(login(*b, bid, "ALICE", ""), 0);
    EXPECT_NE(login(*b, bid, "BOB", "anything"), 0);  // no password set takes only an empty one
    EXPECT_EQ(login(*b, bid, "BOB", ""), 0);
    // Follows several failures and BOB's login on the same connection: none of them may block it,
    // and the new login replaces BOB as the name on the connection.
    EXPECT_EQ(login(*b, bid, "ALICE", "s3cret pw"), 0);
    EXPECT_EQ(b->loginNameOf(bid - 1), "ALICE");
    // Neither the password nor any piece of it is stored.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path)) {
        if (!e.is_regular_file()) continue;
        // Searches for the first word alone, so a password stored in part would be found as well
        // as a whole one.
        EXPECT_EQ(nwtest::readAll(e.path().string()).find("s3cret"), std::string::npos) << e.path();
    }
}

// Two programs of one workstation (two maps of its state) number the requests of a
// session from one counter: taken at the same time, no number is given out twice.
TEST_F(NetworkFixture, ProgramsOfOneWorkstationTakeEachRequestNumberOnce) {
    // Opened by the same workstation name, so both objects work on the same stored state, each
    // through its own map.
    auto second = NwShell::open(root.path, "TEST-A");
    ASSERT_TRUE(second);
    constexpr int kEach = 2000;
    std::vector<uint64_t> a, b;
    std::thread other([&] {
        // Each thread fills a vector of its own, so the counter is the one thing they share; b is
        // read only after the join.
        for (int i = 0; i < kEach; ++i) b.push_back(nwlayout::takeSequence(second->state().sessions[3]));
    });
    for (int i = 0; i < kEach; ++i) a.push_back(nwlayout::takeSequence(shell->state().sessions[3]));
    other.join();
    std::vector<uint64_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    // The sorted numbers must be exactly 1 to 4000. A number given out twice or skipped shifts the
    // list and fails the comparison; the first is 1 because nothing has used this session before.
    std::vector<uint64_t> expected(all.size());
    std::iota(expected.begin(), expected.end(), uint64_t{1});
    EXPECT_EQ(all, expected);
    EXPECT_EQ(shell->state().sessions[2].sequence, 0u) << "each slot counts alone";
}
