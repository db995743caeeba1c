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

std::string ANSITOUTF8(std::string_view ansi) {
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F; 0 marks its holes.
    static constexpr char16_t k80[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        const auto b = static_cast<unsigned char>(c);
        const unsigned u = b < 0x80 ? b : b < 0xA0 ? k80[b - 0x80] : b;
        if (u == 0 && b != 0) {
            out += '?';
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}
