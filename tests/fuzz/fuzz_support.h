// What the fuzz targets share: a scratch directory per process, inputs cut into the
// files they stand for, a check that stops the run like a sanitizer does, and a
// small logged-in network for the readers that go through the NetWare layer.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A broken promise of the code under test: reported and fatal, so libFuzzer keeps
// the input as a crash.
#define VLFUZZ_CHECK(cond)                                                                       \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace vlfuzz {

using Bytes = std::span<const std::uint8_t>;

// Inputs that stand for several files hold them one after another, this marker
// between two. The seeds are built that way, and each target's dictionary names it.
inline constexpr std::string_view kPartMarker{"\0\xFFPART\xFF\0", 8};

inline std::vector<Bytes> splitParts(const std::uint8_t* data, std::size_t size) {
    std::vector<Bytes> parts;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = all.find(kPartMarker, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(data + start, at - start);
        start = at + kPartMarker.size();
    }
    parts.emplace_back(data + start, size - start);
    return parts;
}

inline std::string_view text(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// A fresh directory for this process under VL_FUZZ_SCRATCH, else in memory where the
// host has /dev/shm (the network's record files are synced on every write), else
// the temporary directory. Removed when the process ends normally.
inline std::string scratchDirectory(const char* tag) {
    std::string base;
    if (const char* s = std::getenv("VL_FUZZ_SCRATCH"); s && *s) base = s;
    else if (std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
    else base = std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(base);
    std::string pattern = base + "/vlfuzz-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    static std::vector<std::string> made;
    if (made.empty())
        std::atexit([] {
            for (const std::string& d : made) {
                std::error_code ec;
                std::filesystem::remove_all(d, ec);
            }
        });
    made.push_back(pattern);
    return pattern;
}

inline void writeFile(const std::string& path, Bytes bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}
inline void writeFile(const std::string& path, std::string_view bytes) {
    writeFile(path, Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removes the plain files of dir whose names keep() refuses; directories stay.
template <class Keep>
void removeFilesExcept(const std::string& dir, Keep keep) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || keep(e.path().filename().string())) continue;
        std::filesystem::remove(e.path(), ec);
    }
}
inline void removeFiles(const std::string& dir) {
    removeFilesExcept(dir, [](const std::string&) { return false; });
}

}  // namespace vlfuzz
