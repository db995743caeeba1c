// Taking the broadcast messages queued for this workstation: from every connection
// in turn, with who sent them, within the limits of one timer tick.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/broadcast_sender.h"
#include "common/logged_in_network.h"
#include "netware/bindery.h"
#include "netware/broadcast_messages.h"
#include "netware/netware_call.h"

namespace {
using namespace std::chrono_literals;

// Two workstations on the same servers: TEST-A, the current shell, receives, and TEST-B sends.
// SetUp logs both in on CORP and SALES, so each server can queue messages for TEST-A.
class BroadcastMessages : public LoggedInNetwork {
protected:
    std::unique_ptr<NwShell> other;  // workstation TEST-B: BOB on CORP, DAVE on SALES
    int corpId = 0, salesId = 0;     // TEST-A's connections
    int bobId = 0, daveId = 0;       // TEST-B's
    // The numbers under which the servers know TEST-A, and the ones a sender has to address. The
    // IDs above have a meaning only within their own workstation.
    std::uint8_t aliceOnCorp = 0, guestOnSales = 0;

    void SetUp() override {
        LoggedInNetwork::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for before its connections are used.
        if (HasFatalFailure()) return;
        corpId = PREFERREDCONNECTION;
        salesId = attachAndLogin(*NWCURRENTSHELL(), "SALES", "GUEST");
        ASSERT_NE(salesId, 0);
        // GETCONNECTION answers for the preferred connection, so SALES is preferred just long
        // enough to ask. CORP is put back because the tests expect to find it preferred.
        SETPREFERREDCONNECTION(static_cast<std::uint8_t>(salesId));
        guestOnSales = GETCONNECTION();
        SETPREFERREDCONNECTION(static_cast<std::uint8_t>(corpId));
        aliceOnCorp = GETCONNECTION();
        other = NwShell::open(root.path, "TEST-B");
        ASSERT_TRUE(other);
        bobId = attachAndLogin(*other, "CORP", "BOB");
        daveId = attachAndLogin(*other, "SALES", "DAVE");
        ASSERT_NE(bobId, 0);
        ASSERT_NE(daveId, 0);
    }

    void send(int from, std::uint8_t to, const std::string& text) {
        ASSERT_TRUE(sendBroadcast(*other, from, to, text));
    }

    static std::vector<std::string> texts(const std::vector<BroadcastMessage>& ms) {
        std::vector<std::string> out;
        for (const BroadcastMessage& m : ms) out.push_back(m.text);
        return out;
    }
};

TEST_F(BroadcastMessages, EveryConnectionInTurnWithItsServerAndSender) {
    send(bobId, aliceOnCorp, "Velantrix! E-Mail for you from BOB");
    send(bobId, aliceOnCorp, "From BOB[2]: lunch?");
    send(daveId, guestOnSales, "From DAVE[1]: the figures are in");

    // Each round takes one message from each connection, so DAVE's comes between the two from BOB
    // although it was sent last.
    const std::vector<BroadcastMessage> got = takeBroadcastMessages();
    ASSERT_EQ(texts(got), (std::vector<std::string>{"Velantrix! E-Mail for you from BOB",
                                                    "From DAVE[1]: the figures are in", "From BOB[2]: lunch?"}));
    EXPECT_EQ(got[0].connectionId, corpId);
    EXPECT_EQ(got[0].server, "CORP");
    EXPECT_EQ(got[0].sender, "BOB");
    EXPECT_TRUE(got[0].newMail);
    EXPECT_EQ(got[1].connectionId, salesId);
    EXPECT_EQ(got[1].server, "SALES");
    EXPECT_EQ(got[1].sender, "DAVE");
    EXPECT_FALSE(got[1].newMail);
    EXPECT_FALSE(got[2].newMail);
    // Taken, and the mail server is preferred again.
    EXPECT_TRUE(takeBroadcastMessages().empty());
    EXPECT_EQ(GETPREFERREDCONNECTION(), corpId);
}

TEST_F(BroadcastMessages, AtMostTheLimitAndTheRestOnTheNextCall) {
    for (int i = 1; i <= 5; ++i) {
        send(bobId, aliceOnCorp, "corp " + std::to_string(i));
        send(daveId, guestOnSales, "sales " + std::to_string(i));
    }
    BroadcastPollLimits limits;
    limits.messages = 3;
    EXPECT_EQ(texts(takeBroadcastMessages(limits)), (std::vector<std::string>{"corp 1", "sales 1", "corp 2"}));
    limits.messages = 8;
    // Seven messages are left, within the limit of 8. The call begins at CORP again, though the
    // last one also ended there; once CORP is empty, SALES gives its last two in a row.
    EXPECT_EQ(texts(takeBroadcastMessages(limits)),
              (std::vector<std::string>{"corp 3", "sales 2", "corp 4", "sales 3", "corp 5", "sales 4", "sales 5"}));
}

// A shell whose every request takes 200 ms of a clock of the test's own.
std::chrono::steady_clock::time_point fakeNow;
// Time passes only when the request handler below adds to fakeNow, so the outcome does not depend
// on the speed of the machine.
std::chrono::steady_clock::time_point fakeClock() { return fakeNow; }

TEST_F(BroadcastMessages, NoRequestIsStartedOnceTheBudgetIsSpent) {
    std::unique_ptr<NwShell> third = NwShell::open(root.path, "TEST-C");
    ASSERT_TRUE(third);
    // The second message comes from CAROL so that BOB's name, already looked up for the first,
    // cannot serve for it.
    const int carolId = attachAndLogin(*third, "CORP", "CAROL");
    ASSERT_NE(carolId, 0);
    send(bobId, aliceOnCorp, "slow 1");
    ASSERT_TRUE(sendBroadcast(*third, carolId, aliceOnCorp, "slow 2"));
    send(bobId, aliceOnCorp, "slow 3");
    NwShell* shell = NWCURRENTSHELL();
    NWSETREQUESTHANDLER([shell](NetWareRegisters& r) {
        // Only requests with AH E1 or E3 cost time. Every request is still answered by the real
        // shell.
        if (r.ah == 0xE1 || r.ah == 0xE3) fakeNow += 200ms;
        shell->serve(r);
    });
    BroadcastPollLimits limits;
    // The budget is looked at before a request and does not cut one short: the fourth starts at
    // 600 ms, under 700, and may finish at 800.
    limits.budget = 700ms;
    // Message 1 and its sender, then SALES with nothing: 600 ms. Message 2 ends at
    // 800 ms, so its sender (another than the first) is not asked, nor is anything
    // after it.
    const std::vector<BroadcastMessage> got = takeBroadcastMessages(limits, fakeClock);
    // Taken out before the first ASSERT, which could return early and leave the handler in place
    // for the tests that follow.
    NWSETREQUESTHANDLER({});
    ASSERT_EQ(texts(got), (std::vector<std::string>{"slow 1", "slow 2"}));
    EXPECT_EQ(got[0].sender, "BOB");
    // Message 2 had already left the server's queue when the time ran out, so it is delivered
    // without a name instead of being lost.
    EXPECT_EQ(got[1].sender, "");
    EXPECT_EQ(texts(takeBroadcastMessages()), (std::vector<std::string>{"slow 3"}));
    EXPECT_EQ(GETPREFERREDCONNECTION(), corpId);
}

TEST_F(BroadcastMessages, RepliesWithoutASenderOrPastTheirRoom) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reply;  // after the length word
        std::string text;
        std::uint8_t sender;
    };
    // A reply is a length, that many bytes of text and then perhaps the sender's number. In {4,
    // 'O', 'K', 0, 'x', 9} the text ends at the NUL, yet the sender is still read after all four
    // bytes.
    const Case cases[] = {
        {"from the server itself", {5, 'H', 'e', 'l', 'l', 'o', 0}, "Hello", 0},
        {"a shell that names no sender", {2, 'H', 'i'}, "Hi", 0},
        {"a sender", {2, 'H', 'i', 7}, "Hi", 7},
        {"a NUL inside the stated length", {4, 'O', 'K', 0, 'x', 9}, "OK", 9},
        {"a length past the room", {255, 'A', 'B'}, "AB", 0},
        {"nothing waiting", {0, 0}, "", 0},
    };
    for (const Case& c : cases) {
        NWSETREQUESTHANDLER([&c](NetWareRegisters& r) {
            r.al = 0;
            // Only the bytes of the case are written. Where it names no sender, the expected 0
            // therefore has to come from the receiving side.
            std::copy(c.reply.begin(), c.reply.end(), r.esDi + 2);
        });
        // Old values in both outputs show that they are set in every case, also when nothing is
        // waiting.
        std::string text = "old";
        std::uint8_t sender = 99;
        EXPECT_EQ(getBroadcastMessage(text, sender), 0) << c.what;
        NWSETREQUESTHANDLER({});
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(sender, c.sender) << c.what;
    }
}

// The sender's number follows the text only where the caller left room for it.
TEST_F(BroadcastMessages, TheSenderFollowsTheTextWhenThereIsRoom) {
    // Connection IDs count from 1 and slots from 0. The slot holds the number by which CORP knows
    // BOB.
    const int bobOnCorp = other->state().slots[bobId - 1].connection;
    // Three bytes hold the length and "Hi", at offsets 2 to 4 of the reply; the fourth gives the
    // sender's number its place at offset 5.
    for (std::size_t room : {3u, 4u}) {
        SCOPED_TRACE(room);
        send(bobId, aliceOnCorp, "Hi");
        nwtest::Request req;
        req.u8(0x01).done();
        nwtest::Reply rep(room);
        ASSERT_EQ(nwtest::call(server(*NWCURRENTSHELL()), 0xE1, req, rep), 0);
        EXPECT_EQ(rep.str(3, rep.at(2)), "Hi");
        if (room == 4) EXPECT_EQ(rep.at(5), bobOnCorp);
        // With room for three bytes the number must be left out, not written behind the buffer,
        // where it would damage the canary.
        EXPECT_TRUE(rep.canaryIntact());
    }
}

TEST_F(BroadcastMessages, ASenderThatLoggedOutIsNoName) {
    send(bobId, aliceOnCorp, "From BOB[2]: bye");
    // The message stays queued after its sender logs out, but his connection no longer leads to a
    // user. The name inside the text is not used in its place.
    reg(*other, 0xF1, 0x02, static_cast<uint16_t>(bobId));  // logout
    const std::vector<BroadcastMessage> got = takeBroadcastMessages();
    ASSERT_EQ(texts(got), (std::vector<std::string>{"From BOB[2]: bye"}));
    EXPECT_EQ(got[0].sender, "");
}

TEST(NewMailNotice, OnlyTheNoticeOfDelivery) {
    EXPECT_TRUE(isNewMailNotice("Velantrix! E-Mail for you from BOB"));
    // The notice has to open the text: a user's message that quotes it is ordinary mail talk, and
    // so is its beginning alone.
    EXPECT_FALSE(isNewMailNotice("From BOB[2]: Velantrix! E-Mail for you from BOB"));
    EXPECT_FALSE(isNewMailNotice("Velantrix! E-Mail"));
}
}  // namespace
