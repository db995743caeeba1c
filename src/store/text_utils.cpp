/*
 * Copies, fills, compares, cuts and searches bytes and NUL-ended text, each function on its own
 * and without shared state; callers supply valid pointers, and counts that stay inside their
 * buffers.
 */
#include "store/text_utils.h"

#include <cstring>

std::size_t LMEMCPY(void* dest, const void* src, std::size_t count) {
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    // The copy runs from the lowest address up, so overlapping ranges come out right only when
    // dest lies at or below src.
    for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
    return count;
}

void LMEMSET(void* dest, int value, std::size_t count) {
    auto* d = static_cast<unsigned char*>(dest);
    for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<unsigned char>(value);
}

int LMEMCMP(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

namespace {
bool isStripChar(char c) { return c == ' ' || c == '@' || c == '\t' || c == '.'; }
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void STRSTRIP(char* text) {
    for (; *text; ++text)
        if (isStripChar(*text)) *text = '\0';
}

void STRSTRIP(std::string& text) {
    // An embedded NUL also ends the text, so a string filled from a NUL-padded field loses its
    // padding.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isStripChar(text[i]) || text[i] == '\0') {
            text.resize(i);
            break;
        }
}

void STRSTRIPSPACES(char* text) {
    for (; *text; ++text)
        if (isBlankOrTab(*text)) *text = '\0';
}

void STRSTRIPSPACES(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isBlankOrTab(text[i]) || text[i] == '\0') {
            text.resize(i);
            break;
        }
}

std::size_t WORDLENGTH(const char* text) {
    std::size_t n = 0;
    while (text[n] && text[n] != ' ' && text[n] != '\r' && text[n] != '\n') ++n;
    return n;
}

std::size_t SEARCHSUBSTRING(const char* text, const char* pattern, std::size_t count) {
    const std::size_t m = std::strlen(pattern);
    if (m == 0 || m > count) return 0;
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    // A NUL in text does not stop the search, so count bytes must be readable. With m at least 1 a
    // match never returns 0: "re:" in "Re: Hi" gives 0 + 3.
    for (std::size_t i = 0; i + m <= count; ++i) {
        std::size_t j = 0;
        while (j < m && lower(static_cast<unsigned char>(text[i + j])) ==
                            lower(static_cast<unsigned char>(pattern[j])))
            ++j;
        if (j == m) return i + m;
    }
    return 0;
}

const char* FINDNONBLANK(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

std::size_t SCANAT(const char* text) {
    std::size_t at = 0;
    for (std::size_t i = 0; text[i]; ++i)
        if (text[i] == '@') at = i;
    return at;
}
