// A network of two servers and a workstation shell, made fresh for each test.
#pragma once
#include "nw_test_support.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_shell.h"

// Builds a directory tree with two servers, three users and two groups, then opens workstation
// TEST-A on it with nothing attached. Tests drive the shell by register calls through reg, or by
// packet calls through the callable that server returns. A connection is made in two steps, attach
// and then login, and the helpers take the shell as a parameter so that a second workstation can
// use them too.
class NetworkFixture : public ::testing::Test {
protected:
    // Declared first because net is built from its path; members are destroyed in reverse order,
    // so the shell closes before the directory object goes.
    nwtest::TempRoot root;
    nwnet::Network net{root.path};
    std::unique_ptr<NwShell> shell;
    uint32_t alice = 0, bob = 0, carol = 0, staff = 0, hidden = 0;

    void SetUp() override {
        // Set before the first password is hashed below; the setting is global to the process, so
        // TearDown resets it.
        nwbind::setHashIterations(1000);
        ASSERT_EQ(net.createServer("CORP"), 0);
        ASSERT_EQ(net.createServer("SALES"), 0);
        ASSERT_EQ(net.createUser("CORP", "ALICE", alice), 0);
        ASSERT_EQ(net.createUser("CORP", "BOB", bob), 0);
        ASSERT_EQ(net.createUser("CORP", "CAROL", carol), 0);
        nwbind::Bindery b = corp();
        setText(b, alice, "IDENTIFICATION", "Alice Archer");
        ASSERT_EQ(b.setPassword(alice, "s3cret pw"), 0);
        ASSERT_EQ(b.createObject("STAFF", nwlayout::kTypeGroup, 0, staff), 0);
        ASSERT_EQ(b.createObject("ADMINS", nwlayout::kTypeGroup, 0, hidden), 0);
        setText(b, hidden, "IDENTIFICATION", ".Administrators");
        ASSERT_EQ(b.addToSet(staff, "GROUP_MEMBERS", alice), 0);
        ASSERT_EQ(b.addToSet(staff, "GROUP_MEMBERS", bob), 0);
        shell = NwShell::open(root.path, "TEST-A");
        ASSERT_TRUE(shell);
    }
    void TearDown() override { nwbind::setHashIterations(0); }

    nwbind::Bindery corp() {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        nwbind::Bindery b(net.serverDir("CORP"));
        EXPECT_TRUE(b.open());
        return b;
    }
    static void setText(nwbind::Bindery& b, uint32_t id, const char* prop, const std::string& text) {
        nwbind::Segment seg{};
        // The segment is zeroed first, so text under 128 bytes ends in a NUL; longer text is cut
        // and has none.
        std::memcpy(seg.data(), text.data(), std::min<std::size_t>(text.size(), 128));
        ASSERT_EQ(b.writeSegment(id, prop, 1, seg, 0), 0);
    }

    static NetWareRegisters reg(NwShell& s, uint8_t ah, uint8_t al, uint16_t dx = 0) {
        NetWareRegisters r;
        r.ah = ah;
        r.al = al;
        r.dx = dx;
        s.serve(r);
        return r;
    }
    static auto server(NwShell& s) {
        return [&s](NetWareRegisters& r) { s.serve(r); };
    }

    // What a program does to attach: fill the first free slot with the address, then
    // Attach To File Server. The connection ID, or 0.
    int attach(NwShell& s, const std::string& name) {
        // Each of the 8 entries takes 32 bytes: 0xFF in use at 0, order number at 1, address from
        // 2.
        uint8_t* table = reg(s, 0xEF, 0x03).esSi;
        const auto addr = net.serverAddress(name);
        if (!table || !addr) return 0;
        for (int i = 0; i < 8; ++i) {
            if (table[i * 32] == 0xFF) continue;
            table[i * 32] = 0xFF;
            std::memcpy(table + i * 32 + 2, addr->data(), 12);
            uint8_t order = 1;
            for (int k = 0; k < 8; ++k)
                if (table[k * 32] == 0xFF) table[k * 32 + 1] = order++;
            // IDs count from 1: with CORP in entry 0, SALES goes to entry 1, gets order 2 and
            // returns 2.
            return reg(s, 0xF1, 0x00, static_cast<uint16_t>(i + 1)).al == 0 ? i + 1 : 0;
        }
        return 0;
    }
    uint8_t login(NwShell& s, int id, const std::string& user, const std::string& pw = {}) {
        // The login goes to the selected connection, and id stays selected afterwards.
        reg(s, 0xF0, 0x00, static_cast<uint16_t>(id));
        nwtest::Request req;
        req.u8(0x14).hl16(1).name(user).name(pw).done();
        nwtest::Reply rep(0);
        return nwtest::call(server(s), 0xE3, req, rep);
    }
    int attachAndLogin(NwShell& s, const std::string& srv, const std::string& user, const std::string& pw = {}) {
        const int id = attach(s, srv);
        if (!id || login(s, id, user, pw) != 0) return 0;
        return id;
    }
};
