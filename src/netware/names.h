// How the client compares the names it deals in: users, servers, folders,
// nicknames and lists are the same name in any letter case. They are 8-bit DOS
// text, so only the ASCII letters fold; other bytes compare as they stand.
#pragma once
#include <cstddef>
#include <string_view>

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
