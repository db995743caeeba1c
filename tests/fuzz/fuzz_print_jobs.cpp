// Print job files as other workstations leave them in a queue directory: each part of
// the input is one file, under a job's name or one that only looks like it. The print
// server's reading of the queue runs over them: which jobs are ready, in what order,
// their data and what it hands on.
#include <string>

#include "fuzz_support.h"
#include "platform/nwshell/nw_queue.h"

namespace {
constexpr const char* kNames[] = {"00000001.JOB", "00000002.JOB", "0000000A.JOB", "FFFFFFFF.JOB", "00000000.JOB",
                                  "0000000a.JOB", "0000001.JOB",  "00000003.JOBX", ".~job0011223344556677",
                                  ".~job0000000B"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = vlfuzz::scratchDirectory("print-jobs");
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    const auto parts = vlfuzz::splitParts(data, size);
    for (std::size_t i = 0; i < parts.size() && i < std::size(kNames); ++i)
        vlfuzz::writeFile(dir + "/" + kNames[i], parts[i]);
    uint32_t last = 0;
    for (const nwqueue::Job& job : nwqueue::ready(dir)) {
        VLFUZZ_CHECK(job.number > last);
        last = job.number;
        VLFUZZ_CHECK(job.dataSize + job.header.headerSize == std::filesystem::file_size(job.path));
        std::string bytes;
        VLFUZZ_CHECK(nwqueue::readData(job, bytes));
        VLFUZZ_CHECK(bytes.size() == job.dataSize);
        const std::string out = nwqueue::printout(job, bytes);
        VLFUZZ_CHECK(out.find(bytes) != std::string::npos);
    }
    // Writers that died, and a job a file server is writing under its number, which
    // a new job's number stays above.
    const std::size_t written = parts.size() < 9 ? 0 : std::min<std::size_t>(parts.size() - 8, 2);
    VLFUZZ_CHECK(nwqueue::unfinished(dir).size() == written);
    const uint32_t next = nwqueue::nextNumber(dir);
    VLFUZZ_CHECK(next == 0 || (next > last && (written < 2 || next > 0xB)));
    return 0;
}
