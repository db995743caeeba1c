// Small byte and text routines used throughout the client: plain loops over bytes.
#pragma once
#include <cstddef>
#include <string>

// Copies count bytes; returns count.
std::size_t LMEMCPY(void* dest, const void* src, std::size_t count);
void LMEMSET(void* dest, int value, std::size_t count);
// 0 when equal, else -1 or 1 by the first differing byte.
int LMEMCMP(const void* a, const void* b, std::size_t count);
// Cuts a text at its first blank, '@', tab or period.
void STRSTRIP(char* text);
void STRSTRIP(std::string& text);
// Cuts a text at its first blank or tab.
void STRSTRIPSPACES(char* text);
void STRSTRIPSPACES(std::string& text);
// Characters from text up to the next blank, CR, LF or the end.
std::size_t WORDLENGTH(const char* text);
// Searches pattern in the first count bytes of text, ignoring ASCII letter case; the
// position just behind the first match, or 0 when there is none. An empty pattern
// never matches.
std::size_t SEARCHSUBSTRING(const char* text, const char* pattern, std::size_t count);
// The first character that is not a blank.
const char* FINDNONBLANK(const char* text);
// Index of the last '@' in text; 0 when there is none or it is the first character.
std::size_t SCANAT(const char* text);
