// Character sets between the store and Internet mail: the OEM set (code page 437)
// of subjects and texts, the ANSI set (Windows-1252) of names typed in the windows,
// and Unicode as UTF-8. The tables are fixed here rather than taken from the host,
// so an export read back by any build gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/codepage.h"

// The code point of an OEM byte. The control bytes a DOS screen shows as pictures
// (smileys, arrows, the note of CR) map to those pictures, so no byte of a stored
// text becomes a line break or a control in the mail; NUL and tab stay themselves.
char32_t OEMTOUNICODE(unsigned char byte);
// The OEM byte of a code point: -1 when the set has none.
int UNICODETOOEM(char32_t c);
// Whole texts, NUL excepted: a byte the target set lacks becomes '?', and a few
// typographic marks other sets use (curly quotes, dashes, the ellipsis) their
// plain forms. (ANSITOUTF8 is the store's.)
std::string OEMTOUTF8(std::string_view oem);
std::string UTF8TOOEM(std::string_view utf8);
std::string UTF8TOANSI(std::string_view utf8);

// The character sets an imported text may name.
enum class MailCharset { Utf8, Ascii, Latin1, Windows1252, Oem437, Unknown };
// By its name in a Content-Type or an encoded-word, letter case aside; an empty
// name is US-ASCII.
MailCharset charsetByName(std::string_view name);

// Bytes of some character set to code points, fed in pieces that may split a
// character. UTF-8 that is not well formed is read byte by byte as Windows-1252
// (what such mail usually is); US-ASCII takes bytes above 127 the same way; an
// unknown set is read as Latin-1.
class TextDecoder {
public:
    explicit TextDecoder(MailCharset charset = MailCharset::Utf8) : charset_(charset) {}
    // Appends the decoded characters of bytes to out as UTF-8.
    void put(std::string_view bytes, std::string& out);
    // Whatever an incomplete character at the end left over.
    void finish(std::string& out);

private:
    void flushPending(std::string& out);
    MailCharset charset_;
    unsigned char pending_[4] = {};
    int have_ = 0, need_ = 0;
};
// A whole text of that set as UTF-8.
std::string decodeText(std::string_view bytes, MailCharset charset);

// Walks UTF-8 text: the next code point at pos (moved past it), U+FFFD for a
// byte that starts no character.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);
