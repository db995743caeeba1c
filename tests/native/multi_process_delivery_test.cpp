// Workstations delivering into one inbox at the same moment: each is a real process
// with its own NetWare shell on one emulated network, sending the way Send does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "addressing/recipient_entry.h"
#include "child_process.h"
#include "common/scripted_ui.h"
#include "compose/delivery.h"
#include "native/nwshell_fixture.h"
#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "platform/nwshell/nw_network.h"
#include "shell/program_globals.h"
#include "shell/startup.h"
#include "store/mail_message.h"

namespace {
// Eight stations with a hundred messages each make 800 records for one inbox.
constexpr int kWorkstations = 8;
constexpr int kSendsEach = 100;

// The parent logs these names in and passes them to the children, and the subjects begin with
// them, so both sides have to form them in the same way.
std::string stationName(int n) { return "MP-W" + std::to_string(n); }
}  // namespace

// One workstation, logged in as ALICE by the parent, sends VL_MP_COUNT messages to
// BOB; every one must be delivered without a box.
TEST(DeliveryChild, DISABLED_Sender) {
    // The DISABLED_ prefix keeps googletest from running this in a normal pass, where the
    // variables would not be set. The parent starts it by name in a process of its own.
    const std::string station = ChildProcess::getEnv("VL_MP_STATION");
    const int count = std::stoi(ChildProcess::getEnv("VL_MP_COUNT"));
    ASSERT_EQ(NWSTARTSHELL(ChildProcess::getEnv("VL_MP_ROOT"), station), 1);
    LOADPROGRAMSTRINGS();
    ASSERT_TRUE(CHOOSEMAILSERVER());
    LOADIDENTITY();
    // The child never logs in itself. It finds ALICE because the parent's login is kept on the
    // network under the same station name.
    ASSERT_STREQ(CURRENT_USER, "ALICE");
    ScriptedUi ui;
    int delivered = 0;
    for (int seq = 0; seq < count; ++seq) {
        MAILMESSAGE r{};
        MESSAGETEXT text{};
        r.status = STATUS_UNREAD;
        r.registered = REGISTERED_NO;
        // Station and number make each subject unique, for example "MP-W3 #17", which lets the
        // parent recognise every single message in the inbox.
        std::snprintf(r.subject.data(), r.subject.size(), "%s #%d", station.c_str(), seq);
        std::snprintf(r.user.data(), r.user.size(), "ALICE");
        std::snprintf(r.host.data(), r.host.size(), "CORP");
        std::snprintf(text[0].data(), text[0].size(), "Message %d from %s.", seq, station.c_str());
        RECIPIENTLIST to{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)};
        // With one recipient a successful post adds 1, so the sum has to equal count.
        delivered += POSTMAILMESSAGE(to, r, text, "");
    }
    // A box would mean that a collision reached the user. Its text goes into the child's output,
    // and the failure makes the child's exit code non-zero.
    for (const RecordedBox& b : ui.boxes) ADD_FAILURE() << station << ": " << b.text;
    EXPECT_EQ(delivered, count) << station;
    NWSTOPSHELL();
}

class ConcurrentDelivery : public NetworkFixture {};

TEST_F(ConcurrentDelivery, EightWorkstationsSendingToOneInboxAllArrive) {
    for (int w = 0; w < kWorkstations; ++w) {
        // All logins are finished before the first child starts. Each shell object ends with its
        // pass through the loop, while the login stays behind for the child of that station.
        std::unique_ptr<NwShell> s = NwShell::open(root.path, stationName(w));
        ASSERT_TRUE(s);
        ASSERT_NE(attachAndLogin(*s, "CORP", "ALICE", "s3cret pw"), 0) << stationName(w);
    }
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (int w = 0; w < kWorkstations; ++w)
        senders.push_back(std::make_unique<ChildProcess>(
            "DeliveryChild.DISABLED_Sender", ChildProcess::Env{{"VL_MP_ROOT", root.path},
                                                               {"VL_MP_STATION", stationName(w)},
                                                               {"VL_MP_COUNT", std::to_string(kSendsEach)}}));
    // Every process is started before the first wait, otherwise the stations would send one after
    // another and never meet at the inbox.
    for (auto& s : senders) ASSERT_TRUE(s->started());
    for (int w = 0; w < kWorkstations; ++w) EXPECT_EQ(senders[w]->wait(), 0) << stationName(w);

    // Reads the inbox file directly, record by record, so the result does not depend on the code
    // that delivered it.
    std::ifstream inbox(net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(bob) + "/MAIL.DAT", std::ios::binary);
    std::map<std::string, int> arrived;
    MAILMESSAGE r;
    while (inbox.read(reinterpret_cast<char*>(&r), sizeof r)) ++arrived[std::string(FIELDTEXT(r.subject))];
    // Comes before the loop below, because looking up a missing subject with [] would add it to
    // the map.
    EXPECT_EQ(arrived.size(), static_cast<std::size_t>(kWorkstations * kSendsEach));
    for (int w = 0; w < kWorkstations; ++w)
        for (int seq = 0; seq < kSendsEach; ++seq) {
            const std::string subject = stationName(w) + " #" + std::to_string(seq);
            // A count of 0 is a message lost or overwritten, and 2 is one delivered twice.
            EXPECT_EQ(arrived[subject], 1) << subject;
        }
}
