// Small helpers for the names and fixed text fields of the addressing files.
#pragma once
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

// Names (users, servers, nicknames, lists) compare without regard to case; the
// files hold 8-bit DOS text, so only the ASCII letters fold.
inline bool NAMESEQUAL(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The text of a NUL-terminated field of a stored record; a field that lacks its NUL
// ends with the field.
inline std::string_view FIELDTEXT(std::span<const char> field) {
    const void* nul = std::memchr(field.data(), '\0', field.size());
    return {field.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) -
                                                         field.data())
                              : field.size()};
}
