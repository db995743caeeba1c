// A disk that is full for real: the network root is a tmpfs of 4 MB, and two
// workstations deliver registered mail with overflow texts and attachments to one
// inbox while its owner deletes from it, until the volume is full and long after.
// Afterwards every folder holds whole records, every message a sender was told
// was delivered is in the inbox unless its owner deleted it, no record names a
// file that is missing or shared, and no file is left that nothing names. Then the
// mail tool appends to the full volume and must say it failed.
//
// Mounting needs root (CAP_SYS_ADMIN); elsewhere the test says so and is skipped.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "addressing/recipient_entry.h"
#include "child_process.h"
#include "common/delete_older.h"
#include "common/mailbox_state.h"
#include "common/scripted_ui.h"
#include "compose/delivery.h"
#include "native/nwshell_fixture.h"
#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "reading/message_status.h"
#include "shell/program_globals.h"
#include "shell/startup.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
constexpr int kSendsEach = 150;
constexpr int kMostDeletes = 60;
constexpr const char* kSenders[] = {"FD-ALICE", "FD-CAROL"};

void appendLine(const std::string& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << "\n";
}

std::vector<std::string> linesOf(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The workstation this child is, logged in by the test.
void startWorkstation() {
    ASSERT_EQ(NWSTARTSHELL(ChildProcess::getEnv("VL_FD_ROOT"), ChildProcess::getEnv("VL_FD_STATION")), 1);
    LOADPROGRAMSTRINGS();
    ASSERT_TRUE(CHOOSEMAILSERVER());
    LOADIDENTITY();
}
}  // namespace

// Sends VL_FD_COUNT registered messages to BOB; reports "sent SUBJECT" for each
// delivered copy and "refused SUBJECT: TEXT" for each box.
TEST(FullDiskChild, DISABLED_Sender) {
    startWorkstation();
    if (HasFatalFailure()) return;
    const std::string report = ChildProcess::getEnv("VL_FD_REPORT");
    const std::string station = ChildProcess::getEnv("VL_FD_STATION");
    const int count = std::stoi(ChildProcess::getEnv("VL_FD_COUNT"));
    ScriptedUi ui;
    for (int seq = 0; seq < count; ++seq) {
        const std::string subject = station + " #" + std::to_string(seq);
        MAILMESSAGE r{};
        MESSAGETEXT text{};
        r.status = STATUS_UNREAD;
        r.registered = REGISTERED_YES;
        std::snprintf(r.subject.data(), r.subject.size(), "%s", subject.c_str());
        std::snprintf(r.user.data(), r.user.size(), "%s", CURRENT_USER);
        std::snprintf(r.host.data(), r.host.size(), "CORP");
        std::snprintf(r.document_name.data(), r.document_name.size(), "DATA.BIN");
        for (int i = 0; i < 20; ++i) std::snprintf(text[i].data(), text[i].size(), "%s line %d", subject.c_str(), i);
        RECIPIENTLIST to{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)};
        ui.boxes.clear();
        POSTMAILMESSAGE(to, r, text, ChildProcess::getEnv("VL_FD_ATTACH"),
                        [&](const RECIPIENTENTRY&, const DELIVEREDMAILBOX&) { appendLine(report, "sent " + subject); });
        for (const RecordedBox& b : ui.boxes) appendLine(report, "refused " + subject + ": " + b.text);
    }
    NWSTOPSHELL();
}

// Deletes from BOB's inbox, oldest messages mostly, until VL_FD_STOP appears or it
// has deleted kMostDeletes; reports "deleted SUBJECT" for each.
TEST(FullDiskChild, DISABLED_Deleter) {
    startWorkstation();
    if (HasFatalFailure()) return;
    const std::string report = ChildProcess::getEnv("VL_FD_REPORT");
    const std::string stop = ChildProcess::getEnv("VL_FD_STOP");
    const std::string inbox = mailFolderPath(NEW_MAIL);
    ScriptedUi ui;
    std::mt19937 rng(7);
    for (int deleted = 0; deleted < kMostDeletes && !std::filesystem::exists(stop);) {
        if (const auto subject = DELETEANOLDERMESSAGE(NEW_MAIL, inbox, rng)) {
            appendLine(report, "deleted " + *subject);
            ++deleted;
        }
    }
    for (const RecordedBox& b : ui.boxes) appendLine(report, "box: " + b.text);
    NWSTOPSHELL();
}

namespace {

// The network of NetworkFixture, on a tmpfs of 4 MB mounted over its root.
class FullDisk : public NetworkFixture {
protected:
    void SetUp() override {
        if (::mount("tmpfs", root.path.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "a 4 MB tmpfs cannot be mounted here (" << std::strerror(errno)
                         << "; it takes root with CAP_SYS_ADMIN), so the full disk is not tested";
        mounted = true;
        NetworkFixture::SetUp();
    }
    void TearDown() override {
        NetworkFixture::TearDown();
        shell.reset();
        if (mounted && ::umount2(root.path.c_str(), 0) != 0) ::umount2(root.path.c_str(), MNT_DETACH);
    }

    nwtest::TempRoot outside{"fulldisk"};  // reports and the attached file live here
    bool mounted = false;
};

// Fills what is left of the volume with one file.
void fill(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

}  // namespace

TEST_F(FullDisk, TwoDeliverersAndADeleterLoseNothingWhenTheVolumeFills) {
    for (const auto& [station, user, password] : {std::tuple{kSenders[0], "ALICE", "s3cret pw"},
                                                   std::tuple{kSenders[1], "CAROL", ""},
                                                   std::tuple{"FD-BOB", "BOB", ""}}) {
        std::unique_ptr<NwShell> s = NwShell::open(root.path, station);
        ASSERT_TRUE(s);
        ASSERT_NE(attachAndLogin(*s, "CORP", user, password), 0) << station;
    }
    const std::string attach = outside.path + "/data.bin";
    std::ofstream(attach, std::ios::binary) << std::string(12000, 'd');

    const std::string stop = outside.path + "/stop";
    auto env = [&](const std::string& station, const std::string& report) {
        return ChildProcess::Env{{"VL_FD_ROOT", root.path}, {"VL_FD_STATION", station},
                                 {"VL_FD_REPORT", report}, {"VL_FD_COUNT", std::to_string(kSendsEach)},
                                 {"VL_FD_ATTACH", attach}, {"VL_FD_STOP", stop}};
    };
    const std::string deletions = outside.path + "/deleted";
    ChildProcess deleter("FullDiskChild.DISABLED_Deleter", env("FD-BOB", deletions));
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (const char* s : kSenders)
        senders.push_back(std::make_unique<ChildProcess>("FullDiskChild.DISABLED_Sender",
                                                         env(s, outside.path + "/" + s)));
    ASSERT_TRUE(deleter.started());
    for (std::size_t i = 0; i < senders.size(); ++i) EXPECT_EQ(senders[i]->wait(), 0) << kSenders[i];
    std::ofstream(stop) << "stop";
    EXPECT_EQ(deleter.wait(), 0);

    // What the workstations were told.
    std::multiset<std::string> delivered;
    std::vector<std::string> refusals;
    for (const char* s : kSenders)
        for (const std::string& line : linesOf(outside.path + "/" + s)) {
            if (line.rfind("sent ", 0) == 0) delivered.insert(line.substr(5));
            else refusals.push_back(line);
        }
    std::multiset<std::string> deleted;
    for (const std::string& line : linesOf(deletions)) {
        // A box says an inbox stayed busy past the retry; nothing was changed.
        if (line.rfind("deleted ", 0) == 0) deleted.insert(line.substr(8));
        else std::printf("the deleter was told: %s\n", line.c_str());
    }
    ASSERT_FALSE(refusals.empty()) << "the volume never filled: " << delivered.size() << " delivered";
    EXPECT_FALSE(delivered.empty());

    const std::string box = net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(bob);
    const MailboxState inbox = READMAILBOXSTATE(box);
    EXPECT_TRUE(inbox.faults.empty()) << join(inbox.faults);
    EXPECT_TRUE(inbox.orphans.empty()) << "files nothing names:" << join(inbox.orphans);
    std::multiset<std::string> present;
    {
        std::ifstream in(box + "/MAIL.DAT", std::ios::binary);
        MAILMESSAGE r;
        while (in.read(reinterpret_cast<char*>(&r), sizeof r)) present.insert(std::string(FIELDTEXT(r.subject)));
    }
    for (const std::string& s : deleted) EXPECT_EQ(delivered.count(s), 1u) << s << " was deleted, never delivered";
    for (const std::string& s : delivered)
        EXPECT_EQ(present.count(s), deleted.count(s) ? 0u : 1u) << s << " was delivered";
    for (const std::string& s : present) EXPECT_EQ(delivered.count(s), 1u) << s << " is there, but was refused";

    // The senders' mail logs: whole, and a copy only of what was delivered.
    for (uint32_t id : {alice, carol}) {
        const std::string dir = net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(id);
        const MailboxState log = READMAILBOXSTATE(dir);
        EXPECT_TRUE(log.faults.empty()) << join(log.faults);
        EXPECT_TRUE(log.orphans.empty()) << "files nothing names:" << join(log.orphans);
        std::ifstream in(dir + "/MAIL.LOG", std::ios::binary);
        MAILMESSAGE r;
        while (in.read(reinterpret_cast<char*>(&r), sizeof r))
            EXPECT_EQ(delivered.count(std::string(FIELDTEXT(r.subject))), 1u) << FIELDTEXT(r.subject);
    }
    std::printf("[ full disk] %zu delivered, %zu refused, %zu deleted, %zu in the inbox\n", delivered.size(),
                refusals.size(), deleted.size(), present.size());

    // The mail tool on the volume filled to the last byte.
    fill(root.path + "/filler");
    const std::string textFile = outside.path + "/text.txt";
    {
        std::ofstream t(textFile);
        for (int i = 0; i < 40; ++i) t << "line " << i << "\n";
    }
    nwtest::Process tool({nwtest::toolPath("vlmail"), "append", box + "/MAIL.DAT", "--subject", "Too much",
                          "--from-user", "ALICE", "--from-server", "CORP", "--text-file", textFile, "--attach",
                          attach},
                         {});
    const nwtest::ProcessResult r = tool.wait();
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    const MailboxState after = READMAILBOXSTATE(box);
    EXPECT_TRUE(after.sameMessagesAs(inbox)) << after.summary;
    EXPECT_TRUE(after.orphans.empty()) << join(after.orphans);
}

#else

TEST(FullDisk, TwoDeliverersAndADeleterLoseNothingWhenTheVolumeFills) {
    GTEST_SKIP() << "the full volume is a tmpfs mounted by the native build's test";
}

#endif
