// Fresh temporary directories for tests; kept apart from nw_test_support.h so that
// headers which must not see <windows.h> can use them.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace nwtest {

inline std::string tempDir(const std::string& tag) {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path() /
                      ("vlnw-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(base);
    return base.generic_string();
}

// A fresh temporary directory, removed with everything in it at the end.
struct TempRoot {
    explicit TempRoot(const std::string& tag = "net") : path(tempDir(tag)) {}
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    std::string path;
};

}  // namespace nwtest
