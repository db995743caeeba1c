// A SYS volume in a fresh temporary directory: installs a path resolver that maps
// "SYS:" (and the drive letter given, if any) onto it, and removes both afterwards.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_path.h"

class TempVolume {
public:
    explicit TempVolume(char driveLetter = 0) : drive_(driveLetter) {
        static std::atomic<unsigned> serial{0};
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() /
                ("vlstore-" + std::to_string(tick) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(root_);
        const std::string root = root_.string();
        const char drive = drive_;
        previous_ = DOSSETPATHRESOLVER([root, drive](std::string_view dos, std::string& host) {
            std::string_view rest;
            if (dos.size() >= 4 && std::toupper(static_cast<unsigned char>(dos[0])) == 'S' &&
                std::toupper(static_cast<unsigned char>(dos[1])) == 'Y' &&
                std::toupper(static_cast<unsigned char>(dos[2])) == 'S' && dos[3] == ':')
                rest = dos.substr(4);
            else if (drive && dos.size() >= 2 && dos[1] == ':' &&
                     std::toupper(static_cast<unsigned char>(dos[0])) == drive)
                rest = dos.substr(2);
            else if (dos.find(':') != std::string_view::npos && dos.size() > 1 && dos[1] != ':')
                return DosPathResult::Unreachable;  // another server or volume
            else
                return DosPathResult::NotNetwork;
            while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
            host = root + "/" + std::string(rest);
            return DosPathResult::Resolved;
        });
    }
    ~TempVolume() {
        DOSSETPATHRESOLVER(std::move(previous_));
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempVolume(const TempVolume&) = delete;
    TempVolume& operator=(const TempVolume&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path host(const std::string& relative) const { return root_ / relative; }

    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(host(relative).parent_path());
        std::ofstream(host(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::uintmax_t size(const std::string& relative) const {
        std::error_code ec;
        const auto s = std::filesystem::file_size(host(relative), ec);
        return ec ? 0 : s;
    }

private:
    std::filesystem::path root_;
    char drive_;
    DosPathResolver previous_;
};
