// OEM (code page 437, the DOS set the store keeps texts in) and ANSI (Windows-1252,
// the set the windows show) conversion. The byte mapping comes from the operating
// system's converter; a character the other set lacks becomes '?'.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr unsigned OEM_CODEPAGE = 437;
inline constexpr unsigned ANSI_CODEPAGE = 1252;

// In place, up to the first NUL but never past count bytes.
void OEMTOANSIBUFF(char* text, std::size_t count);
void ANSITOOEMBUFF(char* text, std::size_t count);
void OEMTOANSI(std::string& text);
void ANSITOOEM(std::string& text);

// One byte through the host converter: the converted byte, or -1 when the target
// set has no such character. Each backend provides it.
int CODEPAGECONVERTBYTE(unsigned fromCodePage, unsigned toCodePage, unsigned char byte);

// The ANSI set (Windows-1252) and Unicode: the code point of a byte (its five
// unassigned bytes map to the C1 controls of the same numbers, as Windows maps
// them), and the byte of a code point, -1 when the set has none.
char32_t ANSITOUNICODE(unsigned char byte);
int UNICODETOANSI(char32_t c);
// A code point appended to out in UTF-8 (one that is none becomes U+FFFD).
void appendUtf8(std::string& out, char32_t c);
// An ANSI text in UTF-8, for what other programs read (JSON, mail): every byte,
// NUL too, becomes its character, so the text comes back whole.
std::string ANSITOUTF8(std::string_view ansi);
