/*
 * Converts text between the OEM set, the ANSI set and UTF-8, with Unicode code points as the
 * middle step. Whole strings go through toUtf8 and fromUtf8, which take the set's mapping function
 * as a parameter. Incoming text in a named charset goes through charsetByName and then a
 * TextDecoder, which keeps an unfinished UTF-8 sequence between calls of put and therefore needs
 * finish after the last one.
 */
#include "exchange/charset.h"

#include <array>

namespace {
// Code page 437: the pictures of the control bytes, then bytes 0x80-0xFF.
constexpr std::array<char16_t, 32> kOemLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x0009, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kOemDel = 0x2302;
// Indexed by byte minus 0x80: byte 0x82 is entry 2, U+00E9, and byte 0xFF is the last entry,
// U+00A0.
constexpr std::array<char16_t, 128> kOemHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
// Marks neither set has, in their plain forms.
const char* plainForm(char32_t c) {
    switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: return " ";
    default: return nullptr;
    }
}

// NUL bytes are dropped. The reserve is only an estimate, as a box-drawing character takes three
// bytes in UTF-8.
template <class ToCodePoint>
std::string toUtf8(std::string_view bytes, ToCodePoint toCodePoint) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        if (b != '\0') appendUtf8(out, toCodePoint(static_cast<unsigned char>(b)));
    return out;
}

// Each code point tries the set's own byte first, then its plain form, then '?'. For the OEM set
// U+2014 becomes "-" and U+2026 becomes "...". Controls without a byte vanish, and in the OEM set
// that includes CR and LF, so text whose line breaks matter must be split into lines beforehand.
template <class ToByte>
std::string fromUtf8(std::string_view utf8, ToByte toByte) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, pos);
        if (c == 0) continue;
        const int b = toByte(c);
        if (b >= 0) {
            out += static_cast<char>(b);
        } else if (const char* plain = plainForm(c)) {
            for (const char* p = plain; *p; ++p) out += toByte(static_cast<unsigned char>(*p)) >= 0 ? *p : '?';
        } else if (c >= 0x20 || c == '\t') {
            out += '?';
        }  // other controls go
    }
    return out;
}
}  // namespace

// Control bytes become their pictures, except NUL and tab, which the table maps to themselves.
// Byte 0x0A is thus U+25D9 and not a line feed.
char32_t OEMTOUNICODE(unsigned char b) {
    if (b < 0x20) return kOemLow[b];
    if (b == 0x7F) return kOemDel;
    if (b < 0x80) return b;
    return kOemHigh[b - 0x80];
}

// The reverse of OEMTOUNICODE, or -1 when no byte shows c. U+00E9 gives 0x82, while U+000A gives
// -1 because byte 0x0A stands for a picture.
int UNICODETOOEM(char32_t c) {
    if (c == 0 || c == '\t') return static_cast<int>(c);
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    // One table walk; texts are short and a lookup map would cost more to build.
    for (unsigned b = 1; b < 256; ++b)
        if (b != '\t' && (b < 0x20 || b >= 0x7F) && OEMTOUNICODE(static_cast<unsigned char>(b)) == c)
            return static_cast<int>(b);
    return -1;
}

// Reads one UTF-8 character at pos, which must lie inside s, and moves pos behind it. E2 82 AC
// gives 0x2, then 0x82, then U+20AC, and pos moves by 3. Malformed input gives U+FFFD and moves
// pos by a single byte, so a loop over the text always advances and the next byte gets its own
// chance to start a character.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(pos);
    int need = 0;
    char32_t c = 0;
    if (b < 0x80) {
        ++pos;
        return b;
    }
    // C0 and C1 could only start overlong two-byte forms, and F5 upward would lie beyond U+10FFFF,
    // so none of them is taken as a lead byte.
    if (b >= 0xC2 && b < 0xE0) need = 1, c = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) need = 2, c = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF5) need = 3, c = b & 0x07;
    else {
        ++pos;
        return 0xFFFD;
    }
    // pos + need is the index of the sequence's last byte; a sequence cut off by the end of s
    // fails here before anything behind the end is read.
    if (pos + static_cast<std::size_t>(need) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= need; ++i) {
        const unsigned char n = byte(pos + static_cast<std::size_t>(i));
        if ((n & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    if ((need == 2 && c < 0x800) || (need == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(need) + 1;
    return c;
}

std::string OEMTOUTF8(std::string_view oem) { return toUtf8(oem, OEMTOUNICODE); }

std::string UTF8TOOEM(std::string_view utf8) { return fromUtf8(utf8, UNICODETOOEM); }
std::string UTF8TOANSI(std::string_view utf8) { return fromUtf8(utf8, UNICODETOANSI); }

// Quotes and blanks are skipped and capitals lowered, so a quoted "ISO-8859-1" matches. A missing
// name counts as ASCII, an unlisted one as Unknown.
MailCharset charsetByName(std::string_view name) {
    std::string n;
    for (char c : name) {
        if (c == '"' || c == ' ' || c == '\t') continue;
        n += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (n.empty() || n == "us-ascii" || n == "ascii" || n == "ansi_x3.4-1968" || n == "us") return MailCharset::Ascii;
    if (n == "utf-8" || n == "utf8") return MailCharset::Utf8;
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "l1" ||
        n == "iso-ir-100" || n == "cp819")
        return MailCharset::Latin1;
    if (n == "windows-1252" || n == "cp1252" || n == "x-cp1252") return MailCharset::Windows1252;
    if (n == "ibm437" || n == "cp437" || n == "437") return MailCharset::Oem437;
    return MailCharset::Unknown;
}

// Pending bytes that turned out to be no UTF-8 sequence are written one by one in their ANSI
// reading, so nothing received is lost. With nothing pending this does nothing.
void TextDecoder::flushPending(std::string& out) {
    for (int i = 0; i < have_; ++i) appendUtf8(out, ANSITOUNICODE(pending_[i]));
    have_ = need_ = 0;
}

// May be called piece by piece: C3 at the end of one call and A9 at the start of the next still
// give U+00E9.
void TextDecoder::put(std::string_view bytes, std::string& out) {
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (charset_) {
        case MailCharset::Latin1:
        // A Latin-1 byte is its own code point; an unknown set is read the same way.
        case MailCharset::Unknown: appendUtf8(out, b); continue;
        case MailCharset::Windows1252:
        // Text labelled ASCII may still hold bytes above 0x7F, and these get their ANSI reading.
        case MailCharset::Ascii: appendUtf8(out, ANSITOUNICODE(b)); continue;
        case MailCharset::Oem437: appendUtf8(out, OEMTOUNICODE(b)); continue;
        case MailCharset::Utf8: break;
        }
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                pending_[have_++] = b;
                // have_ counts the lead byte too, while need_ counts only the bytes that follow
                // it.
                if (have_ == need_ + 1) {
                    const std::string_view seq(reinterpret_cast<const char*>(pending_), static_cast<std::size_t>(have_));
                    std::size_t pos = 0;
                    const char32_t c = nextCodePoint(seq, pos);
                    // U+FFFD alone is no proof of an error, since EF BF BD encodes it properly and
                    // uses up all three bytes. A malformed sequence such as E0 80 80 stops after
                    // one byte, so pos tells the two apart.
                    if (c == 0xFFFD && pos != seq.size()) {
                        flushPending(out);
                    } else {
                        appendUtf8(out, c);
                        have_ = need_ = 0;
                    }
                }
                continue;
            }
            // The sequence broke off: its bytes are written singly, and b is then handled below as
            // a fresh start. C3 41 gives the ANSI character for C3, then "A".
            flushPending(out);
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xC2 && b < 0xF5) {
            pending_[0] = b;
            have_ = 1;
            need_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        } else {
            // A continuation byte without a lead, or a byte that can start no sequence, is read as
            // ANSI.
            appendUtf8(out, ANSITOUNICODE(b));
        }
    }
}

// Without this call a sequence cut off at the end of the input would be missing from out. Nothing
// is pending afterwards, so the decoder can take new text.
void TextDecoder::finish(std::string& out) { flushPending(out); }

std::string decodeText(std::string_view bytes, MailCharset charset) {
    std::string out;
    TextDecoder d(charset);
    d.put(bytes, out);
    d.finish(out);
    return out;
}
