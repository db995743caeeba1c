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
