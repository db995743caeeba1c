// A SYS volume in a fresh temporary directory: installs a path resolver that maps
// "SYS:" (and the drive letter given, if any) onto it, and removes both afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_path.h"
#include "temp_root.h"

// The directory outlives the resolver: the destructor body puts the old resolver back first, and
// only then are the members destroyed and the directory removed. The drive letter must be given in
// upper case, because only the path's own letter is raised before the two are compared.
class TempVolume {
public:
    explicit TempVolume(char driveLetter = 0) : drive_(driveLetter) {
        const std::string root = root_.string();
        const char drive = drive_;
        // The root and the drive are captured by value, so the resolver holds no pointer into this
        // object. With drive F, "f:\MAIL\X" leaves "MAIL\X" and resolves, "G:\X" is NotNetwork,
        // and "VOL1:X" is Unreachable.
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
    }
    TempVolume(const TempVolume&) = delete;
    TempVolume& operator=(const TempVolume&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path host(const std::string& relative) const { return root_ / relative; }

    // Missing parent directories are made first, since opening the stream would not create them;
    // an existing file is replaced.
    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(host(relative).parent_path());
        std::ofstream(host(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A missing file gives 0, just as an empty one does.
    std::uintmax_t size(const std::string& relative) const {
        std::error_code ec;
        const auto s = std::filesystem::file_size(host(relative), ec);
        return ec ? 0 : s;
    }

private:
    // Must stay declared before root_, whose initializer reads temp_.path.
    nwtest::TempRoot temp_{"store"};
    std::filesystem::path root_ = std::filesystem::path(temp_.path).make_preferred();
    char drive_;
    DosPathResolver previous_;
};
