// What the folder file operations cost: an append against the bare locked write it
// is built on, and a list page (30 brief rows) from a huge folder against a tiny one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {

std::filesystem::path benchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("vlstore-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

MAILMESSAGE sampleRecord(long i, char status = STATUS_UNREAD) {
    MAILMESSAGE r{};
    r.status = status;
    r.registered = REGISTERED_NO;
    std::snprintf(r.subject.data(), r.subject.size(), "Message number %ld", i);
    std::strcpy(r.user.data(), "ALICE");
    std::strcpy(r.host.data(), "SERVER1");
    return r;
}

MESSAGETEXT sampleText() {
    MESSAGETEXT t{};
    for (std::size_t i = 0; i < INLINE_LINES; ++i) std::snprintf(t[i].data(), TEXT_LINE_CELL, "text line %zu", i);
    return t;
}

// A folder file of n records, written in large blocks.
std::string makeFolder(const std::string& name, long n, char status = STATUS_UNREAD) {
    const std::string path = (benchDir() / name).string();
    std::filesystem::create_directories((benchDir() / name).parent_path());
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == static_cast<std::uintmax_t>(n) * MAILMESSAGE_SIZE)
        return path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<MAILMESSAGE> block(4096);
    for (long done = 0; done < n;) {
        const long k = std::min<long>(static_cast<long>(block.size()), n - done);
        for (long j = 0; j < k; ++j) block[static_cast<std::size_t>(j)] = sampleRecord(done + j, status);
        if (::write(fd, block.data(), static_cast<std::size_t>(k) * MAILMESSAGE_SIZE) < 0) break;
        done += k;
    }
    ::close(fd);
    return path;
}

void BM_AppendMailMessage(benchmark::State& state) {
    const std::string folder = (benchDir() / "APPEND.FLD").string();
    std::filesystem::remove(folder);
    const MESSAGETEXT text = sampleText();
    long i = 0;
    for (auto _ : state) {
        MAILMESSAGE r = sampleRecord(i++);
        if (APPENDMAILMESSAGE(folder, r, text) != 1) state.SkipWithError("append failed");
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(folder);
}
BENCHMARK(BM_AppendMailMessage);

// The floor under an append: open, lock as a deny-write writer does, write one
// record at the end, close.
void BM_RawLockedWrite(benchmark::State& state) {
    const std::string path = (benchDir() / "RAW.FLD").string();
    std::filesystem::remove(path);
    const MAILMESSAGE r = sampleRecord(0);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = DOS_SHARE_LOCK_WRITERS;
        fl.l_len = 2;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0) state.SkipWithError("lock failed");
        ::lseek(fd, 0, SEEK_END);
        if (::write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_RawLockedWrite);

// One page of the message list: 30 brief rows in one read, newest first.
void BM_ListPage30(benchmark::State& state) {
    const long n = state.range(0);
    const std::string folder = makeFolder("BRIEF" + std::to_string(n) + ".FLD", n);
    const long count = GETMAILMESSAGECOUNT(folder);
    if (count != n) state.SkipWithError("folder not built");
    std::vector<MAILMESSAGE> rows(static_cast<std::size_t>(std::min<long>(30, count)));
    for (auto _ : state) {
        DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
        GETMAILMESSAGEPAGE(folder, rows, 0, count, &open);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(rows.size()));
}
BENCHMARK(BM_ListPage30)->Arg(10)->Arg(1000000);

// The start-up's unread check on an inbox of read mail, its worst case: every record
// is looked at.
void BM_NewMailCheckAllRead(benchmark::State& state) {
    const long n = state.range(0);
    const std::string dir = (benchDir() / ("INBOX" + std::to_string(n))).string() + "/";
    makeFolder("INBOX" + std::to_string(n) + "/MAIL.DAT", n, STATUS_READ);
    MailboxDirectorySource previous = SETMAILBOXDIRECTORYSOURCE([dir] { return dir; });
    for (auto _ : state)
        if (NEWMAILCHECK()) state.SkipWithError("found unread mail");
    state.SetItemsProcessed(state.iterations() * n);
    SETMAILBOXDIRECTORYSOURCE(std::move(previous));
}
BENCHMARK(BM_NewMailCheckAllRead)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

// A folder as a busy inbox holds it, for the listing figures: a message a minute going
// back from now, a few senders, varied subjects, every twentieth one unread.
int makeInbox(const std::string& path, long n) {
    static const char* const senders[] = {"Alice Archer", "Bob Baker", "Carol Clark", "Dave Dunn", "Erin Evans"};
    static const char* const subjects[] = {"Quarterly report", "Re: lunch on Friday", "Minutes of the meeting",
                                           "Fwd: new price list", "Holiday rota"};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    std::vector<MAILMESSAGE> block(4096);
    for (long done = 0; done < n;) {
        const long k = std::min<long>(static_cast<long>(block.size()), n - done);
        for (long j = 0; j < k; ++j) {
            const long i = done + j, minutes = n - 1 - i;  // the newest last
            MAILMESSAGE& r = block[static_cast<std::size_t>(j)];
            r = MAILMESSAGE{};
            r.date = {static_cast<std::uint8_t>(26 - minutes / 525600 % 20), static_cast<std::uint8_t>(12 - minutes / 43200 % 12),
                      static_cast<std::uint8_t>(28 - minutes / 1440 % 28), static_cast<std::uint8_t>(23 - minutes / 60 % 24),
                      static_cast<std::uint8_t>(59 - minutes % 60)};
            r.status = i % 20 == 0 ? STATUS_UNREAD : STATUS_READ;
            r.registered = REGISTERED_NO;
            std::snprintf(r.from_name.data(), r.from_name.size(), "%s", senders[i % 5]);
            std::snprintf(r.subject.data(), r.subject.size(), "%s %ld", subjects[i % 5], i);
            std::snprintf(r.user.data(), r.user.size(), "USER%ld", i % 5);
            std::strcpy(r.host.data(), "CORP");
        }
        if (::write(fd, block.data(), static_cast<std::size_t>(k) * MAILMESSAGE_SIZE) < 0) break;
        done += k;
    }
    return ::close(fd) == 0 ? 0 : 1;
}

// One page read of a folder between two marks on standard error, for counting its
// system calls from outside (scripts/bench.sh runs it under strace).
int onePage(const std::string& folder) {
    const long count = GETMAILMESSAGECOUNT(folder);
    std::vector<MAILMESSAGE> rows(static_cast<std::size_t>(std::min<long>(30, count)));
    DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
    GETMAILMESSAGEPAGE(folder, rows, 0, count, &open);  // the first one loads the code pages
    std::fputs("page-start\n", stderr);
    GETMAILMESSAGEPAGE(folder, rows, 0, count, &open);
    std::fputs("page-end\n", stderr);
    return rows.empty() || rows[0].status == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--make-inbox") == 0) return makeInbox(argv[2], std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--one-page") == 0) return onePage(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
