#include "store/codepage.h"

#include <array>

namespace {
using Table = std::array<unsigned char, 256>;

// Built once from the host converter, so both builds map alike and a text costs a
// table lookup per byte.
Table buildTable(unsigned from, unsigned to) {
    Table t{};
    for (unsigned b = 0; b < 256; ++b) {
        const int c = b == 0 ? 0 : CODEPAGECONVERTBYTE(from, to, static_cast<unsigned char>(b));
        t[b] = static_cast<unsigned char>(c < 0 || (b != 0 && c == 0) ? '?' : c);
    }
    return t;
}

const Table& oemToAnsi() {
    static const Table t = buildTable(OEM_CODEPAGE, ANSI_CODEPAGE);
    return t;
}
const Table& ansiToOem() {
    static const Table t = buildTable(ANSI_CODEPAGE, OEM_CODEPAGE);
    return t;
}

void apply(const Table& t, char* text, std::size_t count) {
    for (std::size_t i = 0; i < count && text[i] != '\0'; ++i)
        text[i] = static_cast<char>(t[static_cast<unsigned char>(text[i])]);
}
}  // namespace

void OEMTOANSIBUFF(char* text, std::size_t count) { apply(oemToAnsi(), text, count); }
void ANSITOOEMBUFF(char* text, std::size_t count) { apply(ansiToOem(), text, count); }
void OEMTOANSI(std::string& text) { apply(oemToAnsi(), text.data(), text.size()); }
void ANSITOOEM(std::string& text) { apply(ansiToOem(), text.data(), text.size()); }

namespace {
// Windows-1252 0x80-0x9F; the rest of its upper half is Latin-1. The five bytes the
// set leaves unassigned map to the C1 controls of the same numbers, as Windows
// maps them, so every byte comes back.
constexpr char16_t kAnsiC1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

char32_t ANSITOUNICODE(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kAnsiC1[b - 0x80] : b; }

int UNICODETOANSI(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<int>(c);
    for (unsigned i = 0; i < 32; ++i)
        if (kAnsiC1[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ANSITOUTF8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() * 2);
    for (char c : ansi) appendUtf8(out, ANSITOUNICODE(static_cast<unsigned char>(c)));
    return out;
}
