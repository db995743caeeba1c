// What a message search costs: 100,000 messages in 10 folder files searched for two
// words, against LC_ALL=C grep -c -i for the first word over the same files.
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

#include "store/mail_message.h"
#include "store/message_search.h"

namespace {
// Ten folders of 10,000 make 100,000 messages, and with one match in 1000 a search has to find
// exactly 100.
constexpr long kFolders = 10;
constexpr long kPerFolder = 10000;
constexpr char kWords[] = "budget plan";
const char* const kFiles[kFolders] = {"MAIL.LOG", "MAIL.DAT", "A.FLD", "B.FLD", "C.FLD",
                                      "D.FLD",    "E.FLD",    "F.FLD", "G.FLD", "H.FLD"};
// Neither search word is in here, so only the line planted by sampleRecord can match. The literal
// 14 used there is the number of these words and has to change with it.
const char* const kVocabulary[] = {"meeting", "report", "quarter", "figures", "review", "lunch", "project",
                                   "travel",  "update", "notes",   "schedule", "team",  "office", "invoice"};

// The clock tick in the name keeps separate runs apart; the directory is made on the first call
// and stays the same for the whole process.
std::filesystem::path benchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("vlsearch-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// An ordinary message of 11 inline lines; one in 1000 holds both words.
MAILMESSAGE sampleRecord(long i) {
    MAILMESSAGE r{};
    r.status = STATUS_READ;
    r.registered = REGISTERED_NO;
    std::snprintf(r.from_name.data(), r.from_name.size(), "Sender %ld", i % 97);
    // Message 16 gets "quarter report 16": 16 % 14 is 2 and 16 / 14 is 1.
    std::snprintf(r.subject.data(), r.subject.size(), "%s %s %ld", kVocabulary[i % 14], kVocabulary[(i / 14) % 14], i);
    for (std::size_t line = 0; line < INLINE_LINES; ++line) {
        char* cell = &r.inline_text[line * TEXT_LINE_CELL];
        std::string text;
        // A step of 5 shares no factor with 14, so a line would go through the whole vocabulary
        // before repeating a word.
        for (std::size_t w = 0; text.size() < 60; ++w) {
            text += kVocabulary[(i + line * 3 + w * 5) % 14];
            text += ' ';
        }
        if (i % 1000 == 0 && line == 4) text = "the budget for the plan";
        // No terminator is copied: bytes after the text are still zero from the initialisation of
        // r, and the min cuts a line that is too long.
        std::memcpy(cell, text.data(), std::min(text.size(), TEXT_LINE_CHARS));
    }
    std::strcpy(r.user.data(), "BOB");
    std::strcpy(r.host.data(), "CORP");
    return r;
}

// Written once, on the first call, which both benchmarks make outside their timed loops, so they
// read the same files.
const std::vector<std::string>& mailbox() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        std::vector<MAILMESSAGE> block(kPerFolder);
        for (long f = 0; f < kFolders; ++f) {
            const std::string path = (benchDir() / kFiles[f]).string();
            // Numbers run on from folder to folder: folder index 3 holds messages 30000 to 39999,
            // ten of them with the words.
            for (long i = 0; i < kPerFolder; ++i) block[static_cast<std::size_t>(i)] = sampleRecord(f * kPerFolder + i);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, block.data(), block.size() * MAILMESSAGE_SIZE) < 0) std::abort();
            ::close(fd);
            out.push_back(path);
        }
        return out;
    }();
    return paths;
}

void BM_SearchMailbox(benchmark::State& state) {
    const std::vector<std::string>& files = mailbox();
    // The copies' overflow text files land beside the results: a directory of their own.
    const std::filesystem::path resultsDir = benchDir() / "RESULTS";
    const std::string results = (resultsDir / "$SEARCH$.FLD").string();
    const SearchCriteria criteria = SEARCHCRITERIA("", kWords);
    for (auto _ : state) {
        // Every pass starts from an empty results directory and a zero count; without the reset a
        // second pass would reach 200 and fail the check below. This clearing is part of the time
        // measured.
        std::filesystem::remove_all(resultsDir);
        std::filesystem::create_directories(resultsDir);
        SEARCHFOUNDCOUNT = 0;
        for (long f = 0; f < kFolders; ++f) SEARCHFOLDERFILE(kFiles[f], files[static_cast<std::size_t>(f)], criteria, results);
        if (SEARCHFOUNDCOUNT != kFolders * kPerFolder / 1000) state.SkipWithError("wrong number found");
    }
    std::filesystem::remove_all(resultsDir);
    state.SetItemsProcessed(state.iterations() * kFolders * kPerFolder);
}
BENCHMARK(BM_SearchMailbox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepMailbox(benchmark::State& state) {
    std::string command = "LC_ALL=C grep -c -i budget";
    for (const std::string& f : mailbox()) command += " '" + f + "'";
    // Into a file: grep stops at the first match when its output is /dev/null.
    command += " >'" + (benchDir() / "grep.out").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) < 0) state.SkipWithError("grep did not run");
    state.SetItemsProcessed(state.iterations() * kFolders * kPerFolder);
}
// grep works in a child process whose CPU time is not counted as this one's, so wall time is what
// shows its cost; the search is timed the same way to be comparable.
BENCHMARK(BM_GrepMailbox)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

// The fixture is 110 MB: it goes with the run.
int main(int argc, char** argv) {
    // Written out instead of using BENCHMARK_MAIN so that the cleanup can follow the run. The
    // early return leaves no directory behind, because benchDir makes it only when first called.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(benchDir(), ignored);
    return 0;
}
