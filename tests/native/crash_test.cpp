// Processes killed at random moments in the middle of their writes: an appender, a
// reader marking messages read and a deleter, each a child of this test that does
// its operation over and over and reports every success on a pipe before it goes
// on; the test kills it with SIGKILL after a random pause and looks at what is
// left. Hundreds of kills each, in a bounded number of steps; nothing waits on time.
//
// What must hold after every kill: the folder holds only whole records; every
// success reported is in it; every file a record names is there; a record doubled
// by a delete killed while it moved records down shares its files only with its
// identical twin, and deleting either twin later leaves the other its files; files
// that no record names come only from the one operation each kill cut short.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "victim.h"
#include "common/delete_older.h"
#include "common/mailbox_state.h"
#include "platform/dos/dos_faults.h"
#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/delivery.h"
#include "reading/message_status.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {

constexpr int kKills = 200;
using crashtest::Victim;

class Crashes : public ReadingNetwork {
protected:
    void SetUp() override {
        ReadingNetwork::SetUp();
        if (HasFatalFailure()) return;
        attachment = root.path + "/attach.bin";
        writeFile(attachment, std::string(900, 'q'));
        work = mailFolderPath("WORK");
        workHost = host(work);
    }

    // Appends a record with its own overflow text file and attachment copy.
    bool put(const std::string& subject, char status = 'N') {
        MAILMESSAGE r = mail("Bob Baker", subject.c_str(), status);
        MESSAGETEXT text{};
        for (int i = 0; i < 14; ++i) std::snprintf(text[i].data(), text[i].size(), "%s line %d", subject.c_str(), i);
        return APPENDMAILMESSAGE(work, r, text, attachment) == 1;
    }
    // WORK afresh with n records, tag-0 the oldest, in an otherwise empty mailbox.
    void refill(int n, const std::string& tag) {
        for (const std::string& name : filesIn(aliceBox(), "")) std::filesystem::remove(aliceBox() + name);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(put(tag + "-" + std::to_string(i)));
    }

    // The records of WORK as stored, and how often each subject is there.
    std::vector<MAILMESSAGE> records() { return stored(workHost); }
    std::map<std::string, int> counts() {
        std::map<std::string, int> out;
        for (const MAILMESSAGE& r : records()) ++out[std::string(FIELDTEXT(r.subject))];
        return out;
    }

    // The rules every kill must leave intact; returns the files nothing names.
    std::size_t expectIntact(int kill) {
        const MailboxState s = READMAILBOXSTATE(aliceBox());
        const std::vector<MAILMESSAGE> rs = records();
        for (const std::string& f : s.faults) {
            // Sharing is allowed between identical neighbours only: a doubled record.
            if (f.find(" shares ") != std::string::npos) continue;
            ADD_FAILURE() << "after kill " << kill << ": " << f << "\n" << s.summary;
        }
        std::map<std::string, std::vector<std::size_t>> namedBy;
        for (std::size_t i = 0; i < rs.size(); ++i)
            for (std::string_view n : {RECORDOVERFLOWNAME(rs[i]), RECORDATTACHMENTNAME(rs[i])})
                if (!n.empty()) namedBy[mailboxstate::upper(std::string(n))].push_back(i);
        for (const auto& [name, at] : namedBy)
            for (std::size_t k = 1; k < at.size(); ++k)
                EXPECT_TRUE(at[k] == at[k - 1] + 1 && std::memcmp(&rs[at[k]], &rs[at[k - 1]], MAILMESSAGE_SIZE) == 0)
                    << "after kill " << kill << ": records " << at[k - 1] << " and " << at[k] << " share " << name
                    << " and are no twins";
        return s.orphans.size();
    }

    // Over TCP a workstation's files are the server's to write: a victim stops at
    // its requests instead, and an operation takes several of them per write.
    crashtest::Steps steps() const { return wire ? crashtest::Steps::Requests : crashtest::Steps::FileOps; }
    int stopAt(int writes) { return 1 + static_cast<int>(rng() % static_cast<unsigned>(wire ? writes * 4 : writes)); }
    // The victim was a fork of this workstation and shared its sockets; the test's
    // shell goes on with sockets of its own (its session stays, in the state file).
    void afterKill() {
        if (!wire) return;
        NWSTOPSHELL();
        ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-A"), 1);
    }

    std::string attachment;
    std::string work, workHost;  // the folder WORK, its DOS path and host path
    std::mt19937 rng{20260109};
};

TEST_F(Crashes, DISABLED_Appender) {
    ScriptedUi ui;
    std::size_t cutShort = 0;
    std::vector<std::string> reported;
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 20 == 0) {
            refill(3, "base" + std::to_string(kill));
            reported.clear();
        }
        const std::size_t orphansBefore = READMAILBOXSTATE(aliceBox()).orphans.size();
        Victim v(stopAt(30), [this, kill](auto report) {
            for (int seq = 0;; ++seq) {
                const std::string subject = "K" + std::to_string(kill) + "-" + std::to_string(seq);
                if (put(subject)) report(subject);
            }
        }, steps());
        ASSERT_TRUE(v.started());
        const auto got = v.kill9();
        afterKill();
        reported.insert(reported.end(), got.begin(), got.end());
        const std::map<std::string, int> now = counts();
        for (const std::string& s : reported) {
            const auto it = now.find(s);
            EXPECT_TRUE(it != now.end() && it->second == 1) << "after kill " << kill << ": " << s << " was appended";
        }
        // Only the append the kill cut short may leave its two files.
        const std::size_t orphans = expectIntact(kill);
        EXPECT_LE(orphans, orphansBefore + 2) << "after kill " << kill;
        cutShort += orphans - std::min(orphans, orphansBefore);
        if (HasFailure()) return;
    }
    std::fprintf(stderr, "[ crashes  ] %d appenders killed; %zu files left by appends cut short\n", kKills, cutShort);
}

TEST_F(Crashes, DISABLED_Reader) {
    ScriptedUi ui;
    constexpr int kRecords = 24;
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 10 == 0) refill(kRecords, "R" + std::to_string(kill));
        const unsigned seed = static_cast<unsigned>(rng());
        Victim v(stopAt(12), [seed](auto report) {
            std::mt19937 pick(seed);
            for (;;) {
                const long p = static_cast<long>(pick() % kRecords);
                UPDATEMESSAGEREAD("WORK", p, kRecords);
                report(std::to_string(kRecords - 1 - p));  // the record number marked
            }
        }, steps());
        ASSERT_TRUE(v.started());
        const auto got = v.kill9();
        afterKill();
        const std::vector<MAILMESSAGE> rs = records();
        ASSERT_EQ(rs.size(), static_cast<std::size_t>(kRecords)) << "after kill " << kill;
        EXPECT_EQ(sizeOf(workHost), kRecords * MAILMESSAGE_SIZE);
        for (int i = 0; i < kRecords; ++i)
            EXPECT_EQ(FIELDTEXT(rs[i].subject), "R" + std::to_string(kill / 10 * 10) + "-" + std::to_string(i))
                << "after kill " << kill;
        for (const std::string& n : got) EXPECT_EQ(rs[std::stoul(n)].status, STATUS_READ) << "record " << n;
        EXPECT_EQ(expectIntact(kill), 0u);
        if (HasFailure()) return;
    }
    std::fprintf(stderr, "[ crashes  ] %d readers killed while marking\n", kKills);
}

TEST_F(Crashes, DISABLED_Deleter) {
    ScriptedUi ui;
    std::size_t twinsSeen = 0, cutShort = 0;
    std::map<std::string, int> expected;
    for (int kill = 0; kill < kKills; ++kill) {
        if (expected.size() < 8) {
            refill(24, "D" + std::to_string(kill));
            expected = counts();
        }
        const std::size_t orphansBefore = READMAILBOXSTATE(aliceBox()).orphans.size();
        const unsigned seed = static_cast<unsigned>(rng());
        Victim v(stopAt(60), [this, seed](auto report) {
            std::mt19937 pick(seed);
            while (GETMAILMESSAGECOUNT(work) > 0)
                if (const auto subject = DELETEANOLDERMESSAGE("WORK", work, pick)) report(*subject);
        }, steps());
        ASSERT_TRUE(v.started());
        const auto got = v.kill9();
        afterKill();
        for (const std::string& s : got) --expected[s];
        const std::map<std::string, int> now = counts();
        // Against what the reports say: one record may be gone that was being
        // deleted, and one may be there twice, the one being moved.
        int fewer = 0, more = 0;
        for (const auto& [s, n] : expected) {
            const int have = now.count(s) ? now.at(s) : 0;
            if (have == n) continue;
            EXPECT_EQ(std::abs(have - n), 1) << "after kill " << kill << ": " << s << " is there " << have
                                             << " times, not " << n;
            (have < n ? fewer : more) += 1;
        }
        for (const auto& [s, n] : now) EXPECT_TRUE(expected.count(s)) << s << " came from nowhere";
        EXPECT_LE(fewer, 1) << "after kill " << kill;
        EXPECT_LE(more, 1) << "after kill " << kill;
        twinsSeen += static_cast<std::size_t>(more);
        const std::size_t orphans = expectIntact(kill);
        EXPECT_LE(orphans, orphansBefore + 2) << "after kill " << kill;
        cutShort += orphans - std::min(orphans, orphansBefore);
        if (HasFailure()) return;
        expected.clear();
        for (const auto& [s, n] : now)
            if (n > 0) expected[s] = n;
    }
    std::fprintf(stderr,
                 "[ crashes  ] %d deleters killed; %zu left a record doubled, %zu files left by deletes cut short\n",
                kKills, twinsSeen, cutShort);
}

// A sender killed while it delivers registered mail to BOB, over and over: every
// delivery reported is in his inbox once, the inbox is whole, and the delivery the
// test makes next goes through, whatever the victim held open when it died.
TEST_F(Crashes, DISABLED_Deliverer) {
    ScriptedUi ui;
    constexpr int kDeliveryKills = 60;
    const std::string inbox = mailboxOf("CORP", bob);
    auto deliver = [this](const std::string& subject) {
        RECIPIENTLIST to{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)};
        MAILMESSAGE r = mail("Alice Archer", subject.c_str());
        r.own_mark = 0;
        r.registered = REGISTERED_YES;
        MESSAGETEXT text{};
        for (int i = 0; i < 20; ++i) std::snprintf(text[i].data(), text[i].size(), "%s line %d", subject.c_str(), i);
        return POSTMAILMESSAGE(to, r, text, attachment) == 1;
    };
    std::vector<std::string> reported;
    std::size_t cutShort = 0;
    for (int kill = 0; kill < kDeliveryKills; ++kill) {
        const std::size_t orphansBefore = READMAILBOXSTATE(inbox).orphans.size();
        Victim v(stopAt(20), [&deliver, kill](auto report) {
            for (int seq = 0;; ++seq) {
                const std::string subject = "S" + std::to_string(kill) + "-" + std::to_string(seq);
                if (deliver(subject)) report(subject);
            }
        }, steps());
        ASSERT_TRUE(v.started());
        const auto got = v.kill9();
        afterKill();
        reported.insert(reported.end(), got.begin(), got.end());
        const std::string next = "N" + std::to_string(kill);
        ASSERT_TRUE(deliver(next)) << "the delivery after kill " << kill;
        reported.push_back(next);
        const MailboxState s = READMAILBOXSTATE(inbox);
        for (const std::string& f : s.faults) ADD_FAILURE() << "after kill " << kill << ": " << f << "\n" << s.summary;
        std::map<std::string, int> now;
        for (const MAILMESSAGE& r : stored(inbox + "MAIL.DAT")) ++now[std::string(FIELDTEXT(r.subject))];
        for (const std::string& subject : reported)
            EXPECT_EQ(now[subject], 1) << "after kill " << kill << ": " << subject << " was delivered";
        // Only the delivery the kill cut short may leave its files (copy and text).
        EXPECT_LE(s.orphans.size(), orphansBefore + 2) << "after kill " << kill;
        cutShort += s.orphans.size() - std::min(s.orphans.size(), orphansBefore);
        if (HasFailure()) return;
    }
    std::fprintf(stderr, "[ crashes  ] %d senders killed; %zu files left by deliveries cut short\n", kDeliveryKills,
                 cutShort);
}

}  // namespace

// Each kind of victim is killed from a test process of its own, all three at once:
// a victim is a fork of that process, and a small process forks fast. The
// sanitizer's quarantine of freed memory is kept small there for the same reason.
TEST(CrashTests, AnAppenderAReaderADeleterAndASenderKilledAtEveryStepLeaveTheStoreWhole) {
    std::string asan = ChildProcess::getEnv("ASAN_OPTIONS");
    asan += std::string(asan.empty() ? "" : ":") + "quarantine_size_mb=4";
    const char* kinds[] = {"Appender", "Reader", "Deleter", "Deliverer"};
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const char* kind : kinds)
        children.push_back(std::make_unique<ChildProcess>(std::string("Crashes.DISABLED_") + kind,
                                                          ChildProcess::Env{{"ASAN_OPTIONS", asan}}));
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_TRUE(children[i]->started()) << kinds[i];
        EXPECT_EQ(children[i]->wait(), 0) << kinds[i];
    }
}

#else

TEST(CrashTests, KillingProcessesMidWriteIsTestedNatively) {
    GTEST_SKIP() << "processes are killed with SIGKILL in the native build; the store code under test is the same";
}

#endif
