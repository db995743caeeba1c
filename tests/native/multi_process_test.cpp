// Several real processes on one folder file: appenders that each add their records,
// a reader that counts and reads meanwhile, and a holder that keeps the folder for
// an update. Natively these are POSIX processes with open-file-description locks;
// the Windows build runs the same tests as .exe processes under one Wine server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/retry_pauses.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_shell.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {

constexpr int kAppenders = 4;
// With ids 0 to 3 and 1000 records each, the finished folder holds 4000 records.
constexpr int kRecordsEach = 1000;
// Every 100th record has a 12-line text and so its own overflow file.
constexpr int kOverflowEvery = 100;

std::string folderPath() { return ChildProcess::getEnv("VL_MP_FOLDER"); }

// A child given a workstation (NWSTATION) works through that workstation's shell, so
// that its folder may be a server's file ("CORP/SYS:MAIL\1A\MAIL.DAT") reached over
// TCP; without one the folder is a host file. Declared first, it outlives the files.
class AtWorkstation {
public:
    // wanted_ is tested first, so without an NWSTATION no shell is loaded at all. The order of the
    // two members matters: they are initialised as declared, and loaded_ reads wanted_.
    AtWorkstation() : wanted_(!ChildProcess::getEnv("NWSTATION").empty()), loaded_(wanted_ && NWLOADSHELL() == 1) {}
    ~AtWorkstation() {
        if (loaded_) NWSTOPSHELL();
    }
    AtWorkstation(const AtWorkstation&) = delete;
    AtWorkstation& operator=(const AtWorkstation&) = delete;
    bool ready() const { return loaded_ || !wanted_; }

private:
    bool wanted_, loaded_;
};

// Ids 0 to 3 shift the letter by 0, 7, 14 and 21, so two appenders never share a letter at the
// same number, and a neighbouring line differs by one: id 1 with 0 gives 'h', with 1 gives 'i'.
char fillChar(int id, int seq) { return static_cast<char>('a' + (id * 7 + seq) % 26); }

// The contents depend on id and seq alone, so verify can rebuild the same record in another
// process and compare bytes. Both outputs are cleared first, which makes the bytes behind the
// short strings equal too.
void buildRecord(int id, int seq, MAILMESSAGE& r, MESSAGETEXT& t) {
    r = MAILMESSAGE{};
    t = MESSAGETEXT{};
    r.status = STATUS_UNREAD;
    r.registered = REGISTERED_NO;
    std::snprintf(r.subject.data(), r.subject.size(), "P%d S%d", id, seq);
    std::snprintf(r.from_name.data(), r.from_name.size(), "process %d", id);
    std::snprintf(r.user.data(), r.user.size(), "USER%d", id);
    std::snprintf(r.host.data(), r.host.size(), "HOST%d", seq);
    // The number is stored high byte first: 999 becomes 3 and 231. The id in front keeps the
    // stamps of different appenders apart.
    r.stamp = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq), 1, 2, 3, 4, 0};
    r.own_mark = static_cast<std::uint8_t>(seq % 2 ? MARK_SET : 0);
    const int lines = seq % kOverflowEvery == 0 ? 12 : 11;
    for (int i = 0; i < lines; ++i) {
        auto& line = t[static_cast<std::size_t>(i)];
        std::memset(line.data(), fillChar(id, seq + i), TEXT_LINE_CHARS);
        std::snprintf(line.data(), 16, "P%dS%dL%d", id, seq, i);
        // snprintf ended the label with a NUL, which would cut the line there. strlen finds that
        // NUL, and the space joins the label to the fill letters behind it.
        line[std::strlen(line.data())] = ' ';
    }
}

// Checks a record and text read back against what its subject says it must be;
// returns the (id, seq) or an empty string on a torn or foreign record.
std::string verify(const MAILMESSAGE& got, const MESSAGETEXT& text, int readResult, int& id, int& seq) {
    // The subject alone tells which record this claims to be. id and seq are set from it here,
    // before the other checks, so callers can use them once the result is empty.
    if (std::sscanf(got.subject.data(), "P%d S%d", &id, &seq) != 2) return "unreadable subject";
    MAILMESSAGE want;
    MESSAGETEXT wantText;
    buildRecord(id, seq, want, wantText);
    if (readResult != 0) return "overflow text missing";
    // The record is compared in two pieces around its inline text, which is skipped here and
    // covered by the comparison of the whole text below.
    if (std::memcmp(got.bytes(), want.bytes(), INLINE_TEXT_OFFSET) != 0) return "head differs";
    if (std::memcmp(got.bytes() + BRIEF_TAIL_OFFSET, want.bytes() + BRIEF_TAIL_OFFSET, BRIEF_TAIL_SIZE) != 0)
        return "tail differs";
    if (std::memcmp(text.data(), wantText.data(), sizeof text) != 0) return "text differs";
    return {};
}

void useFolderDirectory() {
    const std::string folder = folderPath();
    // The folder name is captured by value because the source is called after this function has
    // returned.
    SETMAILBOXDIRECTORYSOURCE([folder] { return FOLDERDIRECTORY(folder); });
}

std::string hostDir(const std::filesystem::path& p) {
    std::string s = p.string();
    s += static_cast<char>(std::filesystem::path::preferred_separator);
    return s;
}

}  // namespace

// --- the child processes --------------------------------------------------------

TEST(StoreChild, DISABLED_Appender) {
    const AtWorkstation station;
    ASSERT_TRUE(station.ready());
    useFolderDirectory();
    const std::string folder = folderPath();
    const int id = std::stoi(ChildProcess::getEnv("VL_MP_ID"));
    const int count = std::stoi(ChildProcess::getEnv("VL_MP_COUNT"));
    long busy = 0;
    for (int seq = 0; seq < count; ++seq) {
        MAILMESSAGE r;
        MESSAGETEXT t;
        // An append gives up when the folder stays busy through its retry; try again.
        for (;;) {
            // Built anew for each attempt, so nothing a failed append may have left in r or t can
            // reach the folder.
            buildRecord(id, seq, r, t);
            if (APPENDMAILMESSAGE(folder, r, t) == 1) break;
            ASSERT_LT(++busy, 2000000) << "appends never get through";
            std::this_thread::yield();
        }
    }
    std::fprintf(stderr, "appender %d: %d records, %ld busy retries\n", id, count, busy);
}

// Polls the growing folder until the count reaches the total or 120 seconds pass, and verifies
// sampled records in each round, so a record that is counted before it is whole would fail here.
TEST(StoreChild, DISABLED_Reader) {
    const AtWorkstation station;
    ASSERT_TRUE(station.ready());
    useFolderDirectory();
    const std::string folder = folderPath();
    const long total = std::stol(ChildProcess::getEnv("VL_MP_TOTAL"));
    std::mt19937 rng(12345);
    long last = 0, reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (last < total && std::chrono::steady_clock::now() < deadline) {
        const long n = GETMAILMESSAGECOUNT(folder);
        ASSERT_GE(n, last) << "the count never goes down";
        last = n;
        // An empty folder has no index to read: n - 1 would be negative and the modulo below would
        // divide by zero.
        if (n == 0) continue;
        DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
        // Newest, oldest and one random record; with n at 1 all three are index 0. The newest is
        // the one most likely to be caught half written.
        for (long p : {0L, n - 1, static_cast<long>(rng() % static_cast<unsigned long>(n))}) {
            MAILMESSAGE r;
            MESSAGETEXT t;
            // The n of this round goes with p, since the display index counts back from the
            // newest: p is record n - 1 - p. Appends made meanwhile would shift a fresher count.
            const int rc = GETMAILMESSAGE(folder, r, &t, p, n, &open);
            int id = 0, seq = 0;
            const std::string fault = verify(r, t, rc, id, seq);
            ASSERT_EQ(fault, "") << "display index " << p << " of " << n;
            ++reads;
        }
    }
    EXPECT_EQ(last, total);
    std::fprintf(stderr, "reader: %ld records checked while appends ran\n", reads);
}

// Holds the folder for an in-place update until a release file appears.
TEST(StoreChild, DISABLED_Holder) {
    const AtWorkstation station;
    ASSERT_TRUE(station.ready());
    const std::string folder = folderPath();
    DosFile held;
    // The ready file is written only after this succeeded, so the parent that sees it knows the
    // folder is held. held has to live to the end of the test to keep it so.
    ASSERT_EQ(OPENFOLDERFORUPDATE(folder, held), 1);
    { std::ofstream(ChildProcess::getEnv("VL_MP_READY")) << "held"; }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(ChildProcess::getEnv("VL_MP_RELEASE")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Checks a folder that VL_MP_APPENDERS appenders filled with VL_MP_COUNT records each.
TEST(StoreChild, DISABLED_Checker) {
    const AtWorkstation station;
    ASSERT_TRUE(station.ready());
    useFolderDirectory();
    const std::string folder = folderPath();
    const int appenders = std::stoi(ChildProcess::getEnv("VL_MP_APPENDERS"));
    const int each = std::stoi(ChildProcess::getEnv("VL_MP_COUNT"));
    const long n = GETMAILMESSAGECOUNT(folder);
    ASSERT_EQ(n, static_cast<long>(appenders) * each);
    std::vector<int> nextSeq(static_cast<std::size_t>(appenders), 0);
    DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
    // Display indexes count from the newest, so going down from n - 1 visits the records in the
    // order they were appended.
    for (long p = n - 1; p >= 0; --p) {
        MAILMESSAGE r;
        MESSAGETEXT t;
        const int rc = GETMAILMESSAGE(folder, r, &t, p, n, &open);
        int id = -1, seq = -1;
        ASSERT_EQ(verify(r, t, rc, id, seq), "") << "record " << n - 1 - p;
        ASSERT_TRUE(id >= 0 && id < appenders);
        // A lost record makes seq too high, a repeated one too low.
        ASSERT_EQ(seq, nextSeq[static_cast<std::size_t>(id)]++);
    }
    std::fprintf(stderr, "checker: %ld records, all whole and in order\n", n);
}

// --- the tests ---------------------------------------------------------------------

class MultiProcess : public ::testing::Test {
protected:
    MultiProcess() {
        dir = std::filesystem::temp_directory_path() /
              ("vlstore-mp-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir);
        folder = hostDir(dir) + "MAIL.DAT";
        // Redirects this process only; the reader and the appenders install a source of their own
        // from VL_MP_FOLDER. The replaced source is kept for the destructor.
        previous = SETMAILBOXDIRECTORYSOURCE([d = hostDir(dir)] { return d; });
    }
    ~MultiProcess() override {
        SETMAILBOXDIRECTORYSOURCE(std::move(previous));
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    std::string folder;
    MailboxDirectorySource previous;
};

TEST_F(MultiProcess, ConcurrentAppendersLoseAndTearNothing) {
    const long total = static_cast<long>(kAppenders) * kRecordsEach;
    std::vector<std::unique_ptr<ChildProcess>> children;
    children.push_back(std::make_unique<ChildProcess>(
        "StoreChild.DISABLED_Reader", ChildProcess::Env{{"VL_MP_FOLDER", folder}, {"VL_MP_TOTAL", std::to_string(total)}}));
    for (int id = 0; id < kAppenders; ++id)
        children.push_back(std::make_unique<ChildProcess>(
            "StoreChild.DISABLED_Appender", ChildProcess::Env{{"VL_MP_FOLDER", folder},
                                                              {"VL_MP_ID", std::to_string(id)},
                                                              {"VL_MP_COUNT", std::to_string(kRecordsEach)}}));
    for (auto& c : children) ASSERT_TRUE(c->started());
    for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->wait(), 0) << (i ? "appender" : "reader");

    // Exactly one fixed-size record per append: the overflow texts lie outside this file.
    ASSERT_EQ(std::filesystem::file_size(folder), static_cast<std::uintmax_t>(total) * MAILMESSAGE_SIZE);
    const long n = GETMAILMESSAGECOUNT(folder);
    ASSERT_EQ(n, total);
    std::vector<int> nextSeq(kAppenders, 0);
    DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
    for (long p = n - 1; p >= 0; --p) {  // oldest first
        MAILMESSAGE r;
        MESSAGETEXT t;
        const int rc = GETMAILMESSAGE(folder, r, &t, p, n, &open);
        int id = -1, seq = -1;
        ASSERT_EQ(verify(r, t, rc, id, seq), "") << "record " << n - 1 - p;
        ASSERT_TRUE(id >= 0 && id < kAppenders);
        // Each process's records appear once each, in the order it appended them.
        ASSERT_EQ(seq, nextSeq[static_cast<std::size_t>(id)]++) << "process " << id;
    }
    for (int id = 0; id < kAppenders; ++id) EXPECT_EQ(nextSeq[static_cast<std::size_t>(id)], kRecordsEach);
}

TEST_F(MultiProcess, AnAppendWaitsForAnotherProcessHoldingTheFolderWithinOneBound) {
    MAILMESSAGE r{};
    MESSAGETEXT t{};
    std::strcpy(r.subject.data(), "before");
    ASSERT_EQ(APPENDMAILMESSAGE(folder, r, t), 1);
    const std::string ready = hostDir(dir) + "ready", release = hostDir(dir) + "release";
    ChildProcess holder("StoreChild.DISABLED_Holder",
                        {{"VL_MP_FOLDER", folder}, {"VL_MP_READY", ready}, {"VL_MP_RELEASE", release}});
    ASSERT_TRUE(holder.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(ready));

    CountedRetryPauses pauses;
    std::strcpy(r.subject.data(), "during");
    EXPECT_EQ(APPENDMAILMESSAGE(folder, r, t), 0) << "held throughout the retry";
    // There is a pause between attempts but none after the last: three attempts would make two
    // pauses.
    EXPECT_EQ(pauses.count, FOLDER_UPDATE_ATTEMPTS - 1);
    EXPECT_EQ(DOSOPEN(folder, DosAccess::ReadWrite, DosShare::DenyWrite).error(), DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(GETMAILMESSAGECOUNT(folder), 1) << "reading is never refused";

    // The holder ends during the retry: the append gets through on the next try.
    pauses.count = 0;
    // Runs at each pause; the second one releases the holder, so two attempts are refused and the
    // third succeeds.
    pauses.onPause = [&](int n) {
        if (n != 2) return;
        { std::ofstream(release) << "go"; }
        // Waiting here until the process is gone makes the outcome certain: the next attempt
        // cannot start while the folder is still held.
        EXPECT_EQ(holder.wait(), 0);
    };
    std::strcpy(r.subject.data(), "after");
    EXPECT_EQ(APPENDMAILMESSAGE(folder, r, t), 1);
    EXPECT_EQ(pauses.count, 2);
    EXPECT_EQ(GETMAILMESSAGECOUNT(folder), 2);
}
