/*
 * Checks the byte-order helpers, the register-level request path and the calls built on it.
 * RegisterProbe stands in for the request handler, so one group of tests sees exactly what
 * NETWARECALL hands over and can choose the completion code. The ConnectionCalls tests run on the
 * NetWareTest fixture instead, whose net object records each call and holds the preferred
 * connection. Handlers are process-wide state, so whoever replaces one has to put the former one
 * back.
 */
#include <gtest/gtest.h>

#include "common/netware_fixture.h"
#include "netware/file_servers.h"
#include "netware/netware_call.h"
#include "platform/nwshell/netware_request.h"

static_assert(LONGSWAP(0x00012345u) == 0x45230100u);
static_assert(WORDSWAP(0x0001) == 0x0100);

TEST(ByteOrder, SwapsReverseTheBytes) {
    struct L { std::uint32_t in, out; };
    for (const L& c : {L{0x00012345u, 0x45230100u}, L{0x12345678u, 0x78563412u},
                       L{0xFFFFFFFFu, 0xFFFFFFFFu}, L{0x000000FFu, 0xFF000000u}}) {
        EXPECT_EQ(LONGSWAP(c.in), c.out) << std::hex << c.in;
        EXPECT_EQ(LONGSWAP(c.out), c.in);
    }
    struct W { std::uint16_t in, out; };
    for (const W& c : {W{0x0001, 0x0100}, W{0xABCD, 0xCDAB}, W{0x00FF, 0xFF00}}) {
        EXPECT_EQ(WORDSWAP(c.in), c.out) << std::hex << c.in;
        EXPECT_EQ(WORDSWAP(c.out), c.in);
    }
}

// A shell that only records the registers and answers with a chosen code.
class RegisterProbe {
public:
    // The handler captures this, so the probe has to stay where it was built until its destructor
    // puts the previous handler back.
    explicit RegisterProbe(std::uint8_t code) : code_(code) {
        previous_ = NWSETREQUESTHANDLER([this](NetWareRegisters& r) {
            seen.push_back(r);
            r.al = code_;
        });
    }
    ~RegisterProbe() { NWSETREQUESTHANDLER(std::move(previous_)); }
    std::vector<NetWareRegisters> seen;

private:
    std::uint8_t code_;
    NetWareRequestHandler previous_;
};

TEST(NetWareCall, LoadsTheRegistersAndPassesTheCompletionCodeUp) {
    for (int code : {0x00, 0x01, 0x89, 0xFC, 0xFF}) {
        RegisterProbe probe(static_cast<std::uint8_t>(code));
        // Each buffer starts with a length word, low byte first, that counts the bytes after it: 1
        // for the lone 0x11 here, 4 for the reply.
        std::array<std::uint8_t, 3> rq{1, 0, 0x11};
        std::array<std::uint8_t, 6> rp{4, 0};
        EXPECT_EQ(NETWARECALL(0xE3, rq, rp), code);
        ASSERT_EQ(probe.seen.size(), 1u);
        EXPECT_EQ(probe.seen[0].ah, 0xE3);
        EXPECT_EQ(probe.seen[0].dsSi, rq.data());
        EXPECT_EQ(probe.seen[0].esDi, rp.data());
    }
}

TEST(NetWareCall, ALengthWordPastItsBufferIsNeverSent) {
    RegisterProbe probe(0);
    std::array<std::uint8_t, 4> rq{3, 0, 0x16, 1};  // claims 3 bytes, holds 2
    std::array<std::uint8_t, 4> rp{2, 0};
    EXPECT_NE(NETWARECALL(0xE3, rq, rp), 0);
    // This request is in order, 2 bytes claimed and 2 held, so only the reply's claim of 3 can be
    // what stops the call.
    std::array<std::uint8_t, 4> rq2{2, 0, 0x16, 1};
    std::array<std::uint8_t, 4> rp2{3, 0};
    EXPECT_NE(NETWARECALL(0xE3, rq2, rp2), 0);
    EXPECT_TRUE(probe.seen.empty());
}

TEST(NetWareCall, WithNoShellEveryRequestFails) {
    // Both the shell and the handler are taken out and kept, because later tests in this process
    // need them again.
    NetWareRequestHandler shell = NWSETSHELL({});
    NetWareRequestHandler handler = NWSETREQUESTHANDLER({});
    EXPECT_EQ(GETPREFERREDCONNECTION(), 0xFF);
    EXPECT_EQ(GETCONNECTIONIDTABLE(), nullptr);
    EXPECT_EQ(COUNTATTACHMENTS(), 0);
    EXPECT_EQ(LOGINANDATTACHTOFILESERVER("ALPHA"), ATTACH_FAILED);
    char name[48] = "untouched";
    EXPECT_NE(GETLOGINNAME(name), 0);
    EXPECT_STREQ(name, "untouched");
    NWSETREQUESTHANDLER(std::move(handler));
    NWSETSHELL(std::move(shell));
}

using ConnectionCalls = NetWareTest;

TEST_F(ConnectionCalls, RegisterCallsCarryTheirFunctionNumbers) {
    net.connect(2, bravo, "ALICE", 0x33);
    // Slots count from 0 and connections from 1, so slot 2 is connection 3.
    net.preferred = 3;
    EXPECT_EQ(GETPREFERREDCONNECTION(), 3);
    EXPECT_EQ(GETCONNECTION(), 0x33) << "the number on the preferred server";
    SETPREFERREDCONNECTION(1);
    EXPECT_EQ(net.preferred, 1);
    EXPECT_EQ(GETCONNECTION(), 0x0A);
    ASSERT_EQ(net.calls.size(), 4u);
    EXPECT_EQ(net.calls[0].ah, 0xF0);
    EXPECT_EQ(net.calls[0].sub, 0x01);
    EXPECT_EQ(net.calls[1].ah, 0xDC);
    EXPECT_EQ(net.calls[2].ah, 0xF0);
    EXPECT_EQ(net.calls[2].sub, 0x00);
    EXPECT_EQ(net.calls[2].dx & 0xFF, 1);
}

TEST_F(ConnectionCalls, SavedPreferredConnectionPutsItBackOnEveryWayOut) {
    net.connect(1, bravo, "ALICE");
    {
        SavedPreferredConnection saved;
        SETPREFERREDCONNECTION(2);
        EXPECT_EQ(saved.saved(), 1);
    }
    EXPECT_EQ(net.preferred, 1);
    {
        SavedPreferredConnection saved;
        SETPREFERREDCONNECTION(2);
        saved.dismiss();
    }
    EXPECT_EQ(net.preferred, 2) << "dismissed: left as it is";
    {
        SavedPreferredConnection saved;
        SETPREFERREDCONNECTION(1);
        saved.restore();
        EXPECT_EQ(net.preferred, 2);
        SETPREFERREDCONNECTION(1);
    }
    EXPECT_EQ(net.preferred, 1) << "restored once, not again at the end of the scope";
    // Four calls made by the test itself, one by the first guard's destructor and one by restore()
    // give six; a second restore by the third guard would make seven.
    EXPECT_EQ(net.callsOf(0xF0, 0x00).size(), 6u);
}
