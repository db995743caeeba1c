// Personal mailing list files written byte for byte, as any workstation may have
// left them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct ListMember {
    std::string user;
    std::uint8_t kind;
    std::string server;
};

// A 41-byte description, 98 bytes a member (user 48, kind 1, server 49), then
// `tail` stray bytes. A field is filled up to its width and no further: a user of 48
// characters or a server of 49 has no NUL.
inline void writeListFile(const std::filesystem::path& path, const std::vector<ListMember>& members,
                          std::size_t tail = 0) {
    std::vector<char> bytes(41 + 98 * members.size() + tail, 0);
    auto put = [&](std::size_t at, const std::string& text, std::size_t width) {
        std::memcpy(bytes.data() + at, text.data(), std::min(text.size(), width));
    };
    put(0, "a list", 41);
    for (std::size_t i = 0; i < members.size(); ++i) {
        put(41 + 98 * i, members[i].user, 48);
        bytes[41 + 98 * i + 48] = static_cast<char>(members[i].kind);
        put(41 + 98 * i + 49, members[i].server, 49);
    }
    std::fill(bytes.end() - static_cast<std::ptrdiff_t>(tail), bytes.end(), 'X');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
