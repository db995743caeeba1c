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

// An ANSI (Windows-1252) text in UTF-8, for what other programs read (JSON, say):
// bytes below 0x80 stay as they are, the rest become their Unicode characters; the
// five bytes the set leaves undefined become '?', as a missing character does.
std::string ANSITOUTF8(std::string_view ansi);
