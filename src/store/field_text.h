// The fixed text fields of stored records (messages, address books, mailing lists,
// recipient entries). Records come from any workstation, so a field is read up to
// its NUL but never past its end; records are built in zero-filled buffers, so a
// field is written NUL-terminated with every byte after the text zero.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

// Field texts read from a record: up to the NUL, but never past max bytes, since
// records from other workstations may lack the NUL.
inline std::string_view FIELDTEXT(const char* field, std::size_t max) {
    std::size_t n = 0;
    while (n < max && field[n] != '\0') ++n;
    return {field, n};
}
template <std::size_t N>
std::string_view FIELDTEXT(const std::array<char, N>& field) {
    return FIELDTEXT(field.data(), N);
}

// Writes text into a field of room bytes: cut to room - 1 characters, so the NUL
// always fits, and the bytes after it zero.
inline void setFieldText(char* field, std::size_t room, std::string_view text) {
    if (room == 0) return;
    std::memset(field, 0, room);
    if (!text.empty()) std::memcpy(field, text.data(), std::min(text.size(), room - 1));
}
template <std::size_t N>
void setFieldText(std::array<char, N>& field, std::string_view text) {
    setFieldText(field.data(), N, text);
}
