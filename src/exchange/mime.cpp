/*
 * Turns the encoded forms of Internet mail into plain values and back: base64 and quoted-printable
 * bodies, encoded header words, parameters, addresses and dates. A structured header is first cut
 * by splitOutside, which respects quotes and comments; each part then loses its quoting, and what
 * is left goes through decodeHeaderText or decodeText to become readable text. Dates run through
 * dateTokens into fields and from there through daysFromCivil into UTC seconds, while the format
 * functions go the other way with the help of the system's time zone. The two body decoders keep
 * state from call to call, so one object serves one body, fed in order; the other functions work
 * from their arguments alone. Malformed escapes and encoded words mostly stay in the text as
 * literal characters, while an unreadable date or address is answered with false.
 */
#include "exchange/mime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64Line = 76;
constexpr std::size_t kQpLine = 76;
constexpr std::size_t kEncodedWordPayload = 45;  // bytes: 60 base64 characters, a word of 72

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}
bool isAtext(char c) {
    // strchr also finds the terminating zero of its list, so without the test for '\0' a zero byte
    // would count as an atom character.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c));
}
// Decides whether an address part may stand without quotes: "a.b" may, while "", ".a", "a." and
// "a..b" may not.
bool isDotAtom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '.') {
            // Reading s[i + 1] stays in range because a dot in last place was refused before the
            // loop.
            if (s[i + 1] == '.') return false;
        } else if (!isAtext(s[i])) {
            return false;
        }
    }
    return true;
}
// A quoted-string: quotes and backslashes escaped.
std::string quotedString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
bool printableAscii(std::string_view s) {
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they are
    // above 0x7E).
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The decoder lives for this call alone, so its count of garbage is dropped and foreign characters
// in an encoded word vanish without a report.
std::string decodeBase64Whole(std::string_view text) {
    std::string out;
    Base64Decoder d;
    d.put(text, out);
    return out;
}
// The Q form of header words differs from quoted-printable in that '_' stands for a blank:
// "a_b=21" gives "a b!". An '=' without two hex digits after it is kept as it is.
std::string decodeQWord(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() &&
                   hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One encoded word at s[pos] ("=?cs?e?text?="): its decoded text and its end.
bool encodedWordAt(std::string_view s, std::size_t pos, std::string& out, std::size_t& end, bool* unknown) {
    // For "=?utf-8?Q?a=3Db?=" at 0, q1 is 7, the encoding letter is at 8, the text runs from 10 to
    // 14 and end becomes 17. When false is returned, out and end are untouched and the caller
    // treats the '=' as an ordinary character.
    if (s.substr(pos, 2) != "=?") return false;
    const std::size_t q1 = s.find('?', pos + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?') return false;
    const char enc = lower(s[q1 + 1]);
    if (enc != 'b' && enc != 'q') return false;
    // The search starts behind the third '?'. From any earlier place, a Q text that begins with an
    // escape, as in "?Q?=41?=", would seem to end at once, at the "?=" formed by its separator and
    // its first '='.
    const std::size_t close = s.find("?=", q1 + 3);
    if (close == std::string_view::npos) return false;
    const std::string_view text = s.substr(q1 + 3, close - q1 - 3);
    if (text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    std::string_view charset = s.substr(pos + 2, q1 - pos - 2);
    // A language tag may follow the charset, as in "utf-8*en"; only the part before the star names
    // the charset.
    if (const std::size_t star = charset.find('*'); star != std::string_view::npos) charset = charset.substr(0, star);
    const MailCharset cs = charsetByName(charset);
    // The flag is only ever raised here, so one variable can gather the result of many words, and
    // the caller has to clear it first.
    if (cs == MailCharset::Unknown && unknown) *unknown = true;
    out = decodeText(enc == 'b' ? decodeBase64Whole(text) : decodeQWord(text), cs);
    end = close + 2;
    return true;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at sep outside quotes, comments and angle brackets (with first, at the
// first sep only: the text before it is the first part, the whole text when there
// is none).
std::vector<std::string_view> splitOutside(std::string_view s, char sep, bool first = false) {
    // The result always has at least one part, so front() may be called on it, and the parts are
    // views into s. "a;" gives "a" and an empty part. The separator is tested before '<' raises
    // the angle depth, which lets parseOneAddress search for '<' itself.
    std::vector<std::string_view> parts;
    bool quoted = false;
    int comment = 0, angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (comment > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++comment;
            else if (c == ')') --comment;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (c == sep && angle == 0) {
            parts.push_back(s.substr(start, i - start));
            if (first) return parts;
            start = i + 1;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>') {
            if (angle > 0) --angle;
        }
    }
    if (start <= s.size()) parts.push_back(s.substr(std::min(start, s.size())));
    return parts;
}

// A phrase or local part: quotes and escapes taken off, comments dropped (the
// first comment's text into comment when wanted).
std::string unquoted(std::string_view s, std::string* comment = nullptr) {
    // In "(a (b) c)" the inner parentheses are dropped but their text stays, so the comment reads
    // "a b c". Text of any later comment is passed over. A quote or comment that is never closed
    // runs to the end of the string.
    std::string out;
    bool quoted = false;
    int depth = 0;
    std::string firstComment;
    bool haveComment = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (depth > 0) {
            if (c == '\\' && i + 1 < s.size()) {
                if (!haveComment) firstComment += s[++i];
                else ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) haveComment = true;
            } else if (!haveComment) {
                firstComment += c;
            }
        } else if (quoted) {
            if (c == '\\' && i + 1 < s.size()) out += s[++i];
            else if (c == '"') quoted = false;
            else out += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            depth = 1;
        } else {
            out += c;
        }
    }
    if (comment) *comment = std::string(trimmed(firstComment));
    return std::string(trimmed(out));
}

// Reads one entry of an address list. It returns false when nothing at all is left, but true for
// an entry that has only a name, so callers must check the parts they need.
bool parseOneAddress(std::string_view raw, MailAddress& out) {
    std::string_view s = trimmed(raw);
    // A group's name goes: "Team: a@x, b@y;".
    {
        // The list was already cut at its commas, so a group arrives in pieces: "Team: a@x" loses
        // its name here and "b@y;" its semicolon. The scan stops at '<' or '@' because a colon
        // after those belongs to a source route or a domain, not to a group name.
        bool quoted = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '"') quoted = !quoted;
            if (quoted) continue;
            if (s[i] == '<' || s[i] == '@') break;
            if (s[i] == ':') {
                s = trimmed(s.substr(i + 1));
                break;
            }
        }
        while (!s.empty() && s.back() == ';') s = trimmed(s.substr(0, s.size() - 1));
    }
    if (s.empty()) return false;
    std::string name, address;
    // The first part ends where an unquoted '<' stands, so its length is the index of that '<', or
    // the length of s when there is none.
    const std::size_t open = splitOutside(s, '<', true).front().size();
    if (open < s.size()) {
        const std::size_t close = s.find('>', open);
        // When '>' is missing, the rest of the entry is taken as the address.
        address = std::string(s.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
        name = unquoted(s.substr(0, open));
    } else {
        std::string comment;
        // In the old form "a@b (Jane)" the name stands in the comment.
        address = unquoted(s, &comment);
        name = comment;
        // Quotes of the local part were taken off above; a local part needs none here.
    }
    address = std::string(trimmed(address));
    // A source route ("@a,@b:user@host") goes.
    if (!address.empty() && address.front() == '@') {
        const std::size_t colon = address.find(':');
        address = colon == std::string::npos ? std::string() : address.substr(colon + 1);
    }
    // The last '@' outside quotes splits the address.
    std::size_t at = std::string::npos;
    // The last '@' is the right one whether or not quotes are still there: in "a@b"@c with its
    // quotes the first is skipped, and in a@b@c, where they are already gone, it is overwritten by
    // the later one.
    bool quoted = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '\\' && quoted) {
            ++i;
            continue;
        }
        if (address[i] == '"') quoted = !quoted;
        else if (address[i] == '@' && !quoted) at = i;
    }
    // Without any '@' the whole text becomes the local part and the domain stays empty.
    std::string local = at == std::string::npos ? address : address.substr(0, at);
    std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    local = unquoted(local);
    domain = std::string(trimmed(unquoted(domain)));
    if (domain.size() >= 2 && domain.front() == '[' && domain.back() == ']') domain = domain.substr(1, domain.size() - 2);
    // Decoding comes after the quotes are off, so encoded words that a sender put inside quotes
    // are read as well.
    out.name = decodeHeaderText(name);
    out.local = local;
    out.domain = domain;
    return !out.local.empty() || !out.domain.empty() || !out.name.empty();
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is made to start in March, so January and February belong to the year before and a
    // leap day falls at the very end. 2000-03-01 gives era 5 with zero days in it: 5 * 146097 -
    // 719468 = 11017.
    y -= m <= 2;
    // Division rounds toward zero, so the 399 is taken off first to make negative years fall into
    // the era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
// The inverse of daysFromCivil, on the same years starting in March.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days passed so far makes each year 365 days long, so that the division
    // gives the year within the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they belong to.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}
constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // from 1970-01-01
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Compares the first three letters in any case, so "March" is found as well as "Mar"; 0 means no
// month.
int monthByName(std::string_view s) {
    if (s.size() < 3) return 0;
    for (int i = 0; i < 12; ++i)
        if (lower(s[0]) == lower(kMonths[i][0]) && lower(s[1]) == lower(kMonths[i][1]) &&
            lower(s[2]) == lower(kMonths[i][2]))
            return i + 1;
    return 0;
}

bool localTm(std::time_t t, std::tm& out) {
#ifdef _WIN32
    // The two systems differ in argument order and in how they report success: localtime_s returns
    // 0, localtime_r a non-null pointer.
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// Seconds of the local time t as if it were UTC, and the moment it is.
bool localMoment(const LocalTime& t, std::int64_t& utc, LocalTime& normalised) {
    // mktime reads the fields as local time and also brings them into range, and normalised
    // receives the corrected fields. On failure utc and normalised keep what the caller put there,
    // which formatMailDate and formatMboxDate rely on.
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A negative value lets the system find out whether daylight saving time applies at that date.
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1)) return false;
    utc = static_cast<std::int64_t>(when);
    normalised = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

// Cuts a date at blanks, commas and line ends and leaves comments out: "Fri, 5 Jan 2024 10:00:00
// +0100 (CET)" gives six tokens, the last "+0100". No token is empty, which zoneOffset needs, and
// all are views into raw.
std::vector<std::string_view> dateTokens(std::string_view raw) {
    std::vector<std::string_view> tokens;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        // One blank is imagined behind the end, so that a token reaching the end of the text is
        // closed too.
        const char c = i < raw.size() ? raw[i] : ' ';
        const bool sep = c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '(' || c == ')' || depth > 0;
        if (c == '(') ++depth;
        if (sep && start != std::string_view::npos) {
            tokens.push_back(raw.substr(start, i - start));
            start = std::string_view::npos;
        }
        if (c == ')' && depth > 0) --depth;
        if (!sep && start == std::string_view::npos) start = i;
    }
    return tokens;
}
// Accepts digits only, no sign or blank. The limit on their number keeps the sum within an int.
// After false, out may hold a part of the number.
bool number(std::string_view s, int& out, std::size_t maxDigits = 4) {
    if (s.empty() || s.size() > maxDigits) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}
bool clockTime(std::string_view s, int& h, int& m, int& sec) {
    const std::size_t c1 = s.find(':');
    if (c1 == std::string_view::npos) return false;
    const std::size_t c2 = s.find(':', c1 + 1);
    // Seconds may be missing: "10:05" is read as 10:05:00.
    sec = 0;
    if (!number(s.substr(0, c1), h, 2)) return false;
    if (!number(s.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1), m, 2))
        return false;
    if (c2 != std::string_view::npos && !number(s.substr(c2 + 1), sec, 2)) return false;
    // Second 60 is let through for leap seconds; the date parsers lower it to 59 before they check
    // the fields.
    return h < 24 && m < 60 && sec <= 60;
}
bool zoneOffset(std::string_view z, int& minutes) {
    // Minutes count eastward from UTC. False comes only from a sign followed by four characters
    // that are not all digits; other unreadable forms fall through to the names and end as 0.
    minutes = 0;
    if ((z.front() == '+' || z.front() == '-') && z.size() == 5) {
        int v = 0;
        if (!number(z.substr(1), v)) return false;
        // The four digits are hours and minutes, not one number: "-0530" gives 530, then 5 * 60 +
        // 30 = 330, and with its sign -330.
        minutes = (v / 100) * 60 + v % 100;
        if (z.front() == '-') minutes = -minutes;
        return true;
    }
    const std::string n = lowered(z);
    static const std::map<std::string, int> names = {{"ut", 0},     {"utc", 0},    {"gmt", 0},    {"z", 0},
                                                     {"est", -300}, {"edt", -240}, {"cst", -360}, {"cdt", -300},
                                                     {"mst", -420}, {"mdt", -360}, {"pst", -480}, {"pdt", -420}};
    const auto it = names.find(n);
    if (it != names.end()) minutes = it->second;
    return true;  // an unknown zone is read as UTC
}
}  // namespace

// ---- transfer encodings --------------------------------------------------------

void appendBase64Lines(std::string& out, std::string_view bytes, std::string_view eol) {
    // The column starts at 0 with each call, so only the last call for a body may pass a length
    // that is not a multiple of 57; otherwise short lines or padding end up in the middle.
    std::size_t column = 0;
    const auto put = [&](char c) {
        out += c;
        if (++column == kBase64Line) {
            out += eol;
            column = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the casts a byte from 0x80 up could be negative and its sign bits would spoil
        // the other two.
        const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        put(kBase64[v >> 18]);
        put(kBase64[(v >> 12) & 63]);
        put(kBase64[(v >> 6) & 63]);
        put(kBase64[v & 63]);
    }
    // One or two bytes remain and are filled up with zero bits: "M" becomes "TQ==", while two
    // bytes give three characters and one '='.
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        put(kBase64[v >> 18]);
        put(kBase64[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=');
        put('=');
    }
    // A full last line has already had its eol, so 57 bytes (76 characters) end with one and not
    // two. Empty input writes nothing.
    if (column > 0) out += eol;
}

// Unused bits stay in acc_ and bits_ between calls, so text may be cut anywhere, even inside a
// group of four.
void Base64Decoder::put(std::string_view text, std::string& out) {
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The first '=' ends the data for good: later characters are counted as garbage unless
        // they are blanks, line ends or more '='.
        if (padded_) {
            if (c != '=' && c != ' ' && c != '\t' && c != '\r' && c != '\n') ++garbage_;
            continue;
        }
        const int v = base64Value(c);
        if (v < 0) {
            if (c == '=') padded_ = true;
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') ++garbage_;
            continue;
        }
        // For "TQ": T is 19, Q is 16, acc_ becomes 19 * 64 + 16 = 1232 with 12 bits; shifting by 4
        // gives 77, "M", and the mask keeps the 4 bits left over. Bits that never fill a byte are
        // not written.
        acc_ = (acc_ << 6) | static_cast<std::uint32_t>(v);
        bits_ += 6;
        if (bits_ >= 8) {
            bits_ -= 8;
            out += static_cast<char>((acc_ >> bits_) & 0xFF);
            acc_ &= (1u << bits_) - 1;
        }
    }
}

// Decodes one line or a piece of one, with ends telling whether the line ends here. The result is
// true when a real line break follows; no break is written to out, so the caller adds it.
bool QuotedPrintableDecoder::line(std::string_view text, bool ends, std::string& out) {
    // Blanks at the end of a line are padding from transport and go, but at the end of a piece
    // inside a line they are text.
    if (ends)
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool soft = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        // At a line's end '=' is a soft break: "abc=" gives "abc" and false. In a piece that does
        // not end the line it counts as malformed, so a caller must not cut inside an escape.
        if (i + 1 == text.size()) {
            if (ends) soft = true;
            else ++malformed_, out += '=';
            continue;
        }
        if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            ++malformed_;
            out += '=';
        }
    }
    return ends && !soft;
}

// Lines of text are separated by '\n' alone; a '\r' would be written as =0D. The eol goes between
// lines and not behind the last one.
void appendQuotedPrintable(std::string& out, std::string_view text, std::string_view eol) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            char piece[4] = {static_cast<char>(c), 0, 0, 0};
            const bool atEnd = i + 1 == line.size();
            // Blanks at a line's end are escaped because decoders strip them there. A dot that
            // opens a line of the text becomes =2E, since SMTP takes a line with a single dot as
            // the end of the message.
            if (c == '=' || c < 0x20 || c > 0x7E || ((c == ' ' || c == '\t') && atEnd) ||
                (column == 0 && c == '.')) {
                if (c == '\t' && !atEnd) {
                    piece[0] = '\t';
                } else {
                    std::snprintf(piece, sizeof piece, "=%02X", c);
                }
            }
            // A zero byte has become "=00" by now, so no piece has length 0.
            const std::size_t n = std::strlen(piece);
            // One column is kept for the '=' of the soft break, which makes 76 at most. The piece
            // moves to the next line whole, so an escape is never split.
            if (column + n > kQpLine - 1) {
                out += '=';
                out += eol;
                column = 0;
            }
            out += piece;
            column += n;
        }
        if (last) break;
        out += eol;
        start = end + 1;
    }
}

// ---- header words and parameters -----------------------------------------------

std::string decodeHeaderText(std::string_view raw, bool* unknownCharset) {
    // Blanks are held back until it is known what follows, because blanks between two encoded
    // words are not part of the text while others are. Line ends are dropped and tabs become
    // blanks, so a folded "a\r\n\tb" reads "a b".
    std::string out;
    std::string plain;  // bytes outside encoded words, decoded as a run
    std::string pendingBlank;
    bool lastWasEncoded = false;
    const auto flushPlain = [&] {
        out += decodeText(plain, MailCharset::Utf8);
        plain.clear();
    };
    for (std::size_t i = 0; i < raw.size();) {
        std::string word;
        std::size_t end = 0;
        if (raw[i] == '=' && encodedWordAt(raw, i, word, end, unknownCharset)) {
            // Two words "a" and "b" with a blank between them give "ab", but "x" before a word
            // keeps its blank.
            if (!lastWasEncoded) plain += pendingBlank;
            pendingBlank.clear();
            // The plain run has to be written out before the word to keep the order.
            flushPlain();
            out += word;
            i = end;
            lastWasEncoded = true;
            continue;
        }
        const char c = raw[i++];
        if (c == '\r' || c == '\n') continue;
        if (c == ' ' || c == '\t') {
            pendingBlank += ' ';
            continue;
        }
        plain += pendingBlank;
        pendingBlank.clear();
        plain += c;
        lastWasEncoded = false;
    }
    // Blanks that follow a final encoded word are dropped.
    if (!lastWasEncoded) plain += pendingBlank;
    flushPlain();
    return out;
}

std::string encodeHeaderText(std::string_view utf8, std::string_view eol) {
    // Blanks at either end would be lost to the reader's trimming.
    if (printableAscii(utf8) && utf8.find("=?") == std::string_view::npos &&
        (utf8.empty() || (utf8.front() != ' ' && utf8.back() != ' ')))
        return std::string(utf8);
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        // Whole characters only: a word never splits one.
        std::size_t end = pos;
        while (end < utf8.size()) {
            std::size_t next = end;
            nextCodePoint(utf8, next);
            // With two-byte characters, 22 of them (44 bytes) fit, and the next would make 46, so
            // it opens a new word.
            if (next - pos > kEncodedWordPayload) break;
            end = next;
        }
        // Makes sure that each round takes at least one byte.
        if (end == pos) end = pos + 1;
        // Words are joined by a fold, eol and a blank, which decodeHeaderText removes again
        // between encoded words.
        if (!out.empty()) {
            out += eol;
            out += ' ';
        }
        out += "=?UTF-8?B?";
        std::string b64;
        // At most 45 bytes give at most 60 characters, so the limit of 76 is not reached inside a
        // word.
        appendBase64Lines(b64, utf8.substr(pos, end - pos), "");
        out += b64;
        out += "?=";
        pos = end;
    }
    return out;
}

// Chooses the plainest form that keeps the name: "Jane Doe" stays bare, "Doe, J." is quoted for
// its comma and dot, and a name with other than printable ASCII becomes encoded words.
std::string encodeDisplayName(std::string_view utf8, std::string_view eol) {
    if (utf8.empty()) return {};
    if (!printableAscii(utf8)) return encodeHeaderText(utf8, eol);
    bool atoms = utf8.front() != ' ' && utf8.back() != ' ' && utf8.find("=?") == std::string_view::npos &&
                 utf8.find("  ") == std::string_view::npos;
    for (char c : utf8)
        if (c != ' ' && !isAtext(c)) atoms = false;
    return atoms ? std::string(utf8) : quotedString(utf8);
}

// The comparison is exact and parseHeaderValue stores names in lower case, so ask in lower case. A
// missing parameter and an empty one both give an empty string.
std::string HeaderValue::param(std::string_view name) const {
    for (const auto& [n, v] : params)
        if (n == name) return v;
    return {};
}

HeaderValue parseHeaderValue(std::string_view raw) {
    HeaderValue out;
    const std::vector<std::string_view> parts = splitOutside(raw, ';');
    if (parts.empty()) return out;
    out.value = lowered(unquoted(parts[0]));
    // name -> pieces by continuation number, each with whether it is %-encoded.
    struct Piece {
        std::string text;
        bool encoded;
    };
    // The inner map sorts by number, so "name*1=b; name*0=a" still joins to "ab"; order keeps the
    // sequence in which the names first appeared.
    std::map<std::string, std::map<int, Piece>> pieces;
    std::vector<std::string> order;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view p = trimmed(parts[i]);
        const std::size_t eq = p.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = lowered(trimmed(p.substr(0, eq)));
        std::string value(trimmed(p.substr(eq + 1)));
        if (!value.empty() && value.front() == '"') value = unquoted(value);
        bool encoded = false;
        int index = 0;
        // The star at the end is taken off before the number is looked for: "filename*0*" is first
        // marked as encoded, then gives the name "filename" and index 0.
        if (!name.empty() && name.back() == '*') {
            encoded = true;
            name.pop_back();
        }
        if (const std::size_t star = name.rfind('*'); star != std::string::npos) {
            int n = 0;
            // A star without a number of up to three digits behind it stays part of the name.
            if (number(name.substr(star + 1), n, 3)) {
                index = n;
                name.resize(star);
            }
        }
        if (name.empty()) continue;
        if (!pieces.count(name)) order.push_back(name);
        // emplace keeps the first piece with a given number. "filename" and "filename*" both have
        // number 0, so whichever comes first in the header wins.
        pieces[name].emplace(index, Piece{value, encoded});
    }
    for (const std::string& name : order) {
        std::string joined;
        MailCharset charset = MailCharset::Utf8;
        bool anyEncoded = false;
        for (auto& [index, piece] : pieces[name]) {
            std::string text = piece.text;
            if (piece.encoded) {
                // Only the first piece carries the charset: "utf-8''a%20b" is cut behind its
                // second quote and gives "a b". Without two quotes the text is used whole and read
                // as UTF-8.
                if (index == 0) {
                    // charset'language'value
                    const std::size_t q1 = text.find('\'');
                    const std::size_t q2 = q1 == std::string::npos ? std::string::npos : text.find('\'', q1 + 1);
                    if (q2 != std::string::npos) {
                        charset = charsetByName(text.substr(0, q1));
                        text = text.substr(q2 + 1);
                    }
                }
                anyEncoded = true;
                // Bytes are joined first and decoded from their charset afterwards, because a
                // character of several bytes may be split between two pieces.
                joined += percentDecoded(text);
            } else {
                joined += text;
            }
        }
        // Values with no percent-encoded piece may still hold encoded words, which many mail
        // programs write there.
        out.params.emplace_back(name, anyEncoded ? decodeText(joined, charset) : decodeHeaderText(joined));
    }
    return out;
}

std::string quoteParameter(std::string_view value) {
    bool token = !value.empty();
    for (char c : value)
        if (c <= 0x20 || c >= 0x7F || std::strchr("()<>@,;:\\\"/[]?=", c)) token = false;
    return token ? std::string(value) : quotedString(value);
}

// ---- addresses -----------------------------------------------------------------

bool parseFirstAddress(std::string_view raw, MailAddress& out) {
    // Entries with only a name are passed over. After false, out may still hold what was read from
    // the last one tried.
    for (std::string_view part : splitOutside(raw, ','))
        if (parseOneAddress(part, out) && (!out.local.empty() || !out.domain.empty())) return true;
    return false;
}

// An entry counts only when it has a local part; an empty group such as "undisclosed-recipients:;"
// adds nothing.
std::vector<MailAddress> parseAddressList(std::string_view raw) {
    std::vector<MailAddress> out;
    for (std::string_view part : splitOutside(raw, ',')) {
        MailAddress a;
        if (parseOneAddress(part, a) && !a.local.empty()) out.push_back(a);
    }
    return out;
}

std::string formatAddressSpec(std::string_view local, std::string_view domain) {
    std::string out = isDotAtom(local) ? std::string(local) : quotedString(local);
    out += '@';
    if (isDotAtom(domain)) {
        out += domain;
    } else {
        out += '[';
        // Brackets, backslashes, blanks and control characters are left out, so the domain cannot
        // close its bracket early or break the header line.
        for (char c : domain)
            if (c != '[' && c != ']' && c != '\\' && c > 0x20 && c < 0x7F) out += c;
        out += ']';
    }
    return out;
}

// ---- dates -----------------------------------------------------------------------

bool validLocalTime(const LocalTime& t) {
    // February has 29 days here in every year; in a common year daysFromCivil then counts the 29th
    // as 1 March. The month is checked before it is used as an index.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= kDays[t.month - 1] && t.hour >= 0 &&
           t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

std::string formatMailDate(const LocalTime& t) {
    std::int64_t utc = 0;
    LocalTime n = t;
    int offset = 0;
    if (localMoment(t, utc, n)) {
        // The local fields are counted as if they were UTC, and the distance to the true moment is
        // the zone: 12:00 local at 11:00 UTC gives 3600 / 60 = 60, written "+0100". If the moment
        // cannot be found, the fields are written as given with "+0000".
        const std::int64_t asUtc = (daysFromCivil(n.year, static_cast<unsigned>(n.month), static_cast<unsigned>(n.day)) * 24 +
                                    n.hour) * 3600 + n.minute * 60 + n.second;
        offset = static_cast<int>((asUtc - utc) / 60);
    }
    const std::int64_t days = daysFromCivil(n.year, static_cast<unsigned>(n.month), static_cast<unsigned>(n.day));
    // The remainder of a negative day count is negative, so 7 is added: day -1 gives index 6,
    // "Wed", for 31 December 1969.
    const char* weekday = kWeekdays[((days % 7) + 7) % 7];
    const int a = offset < 0 ? -offset : offset;
    char out[64];
    std::snprintf(out, sizeof out, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", weekday, n.day, kMonths[n.month - 1],
                  n.year, n.hour, n.minute, n.second, offset < 0 ? '-' : '+', a / 60, a % 60);
    return out;
}

// Writes the date in UTC, which is how parseAsctimeDate reads it back. Where the local moment
// cannot be found, the fields are taken as UTC.
std::string formatMboxDate(const LocalTime& t) {
    std::int64_t utc = 0;
    LocalTime n = t;
    if (!localMoment(t, utc, n))
        utc = (daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 24 + t.hour) * 3600 +
              t.minute * 60 + t.second;
    std::int64_t days = utc / 86400;
    std::int64_t rest = utc % 86400;
    // Before 1970 the division rounds the wrong way: -1 would be day 0 with -1 seconds, and
    // becomes day -1 with 86399, that is 23:59:59.
    if (rest < 0) rest += 86400, --days;
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char out[64];
    std::snprintf(out, sizeof out, "%s %s %2d %02d:%02d:%02d %04d", kWeekdays[((days % 7) + 7) % 7], kMonths[m - 1], d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60), y);
    return out;
}

// Reads the date of a mail header, with or without a weekday. The time of day is required; a
// missing or unreadable zone counts as UTC. utcSeconds is set only when true is returned.
bool parseMailDate(std::string_view raw, std::int64_t& utcSeconds) {
    std::vector<std::string_view> t = dateTokens(raw);
    std::size_t i = 0;
    if (i < t.size() && !t[i].empty() && !(t[i][0] >= '0' && t[i][0] <= '9')) ++i;  // weekday
    int day = 0, year = 0, h = 0, m = 0, s = 0;
    if (i + 3 > t.size()) return false;
    if (!number(t[i], day, 2)) return false;
    const int month = monthByName(t[i + 1]);
    if (!month || !number(t[i + 2], year, 4)) return false;
    // Short years from old programs: 49 becomes 2049, 50 becomes 1950, and three digits count from
    // 1900, so 102 is 2002.
    if (t[i + 2].size() == 2) year += year < 50 ? 2000 : 1900;
    else if (t[i + 2].size() == 3) year += 1900;
    if (i + 3 >= t.size() || !clockTime(t[i + 3], h, m, s)) return false;
    int zone = 0;
    if (i + 4 < t.size() && !zoneOffset(t[i + 4], zone)) zone = 0;
    const LocalTime lt{year, month, day, h, m, std::min(s, 59)};
    if (!validLocalTime(lt) || year < 1900 || year > 9999) return false;
    // The zone is taken off because it says how far local time is ahead: 12:00 +0100 is 11:00 UTC.
    utcSeconds = (daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 24 + h) * 3600 +
                 m * 60 + lt.second - zone * 60;
    return true;
}

bool parseAsctimeDate(std::string_view raw, std::int64_t& utcSeconds) {
    const std::vector<std::string_view> t = dateTokens(raw);
    // Www Mmm dd hh:mm:ss yyyy, somewhere in the line.
    for (std::size_t i = 0; i + 3 < t.size(); ++i) {
        // The weekday is not checked; the search tries each token as the month. In "From a@b Fri
        // Jan  5 10:00:00 2024" it succeeds at "Jan", the fourth token.
        const int month = monthByName(t[i]);
        int day = 0, year = 0, h = 0, m = 0, s = 0;
        // Exactly three letters are asked for, since monthByName would also accept a longer word
        // such as "december@x" from the sender's address.
        if (!month || t[i].size() != 3 || !number(t[i + 1], day, 2) || !clockTime(t[i + 2], h, m, s) ||
            !number(t[i + 3], year, 4) || t[i + 3].size() != 4)
            continue;
        const LocalTime lt{year, month, day, h, m, std::min(s, 59)};
        // The first place with the right form decides; if its fields are out of range, the rest of
        // the line is not searched.
        if (!validLocalTime(lt)) return false;
        utcSeconds = (daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 24 + h) * 3600 +
                     m * 60 + lt.second;
        return true;
    }
    return false;
}

LocalTime localTimeOf(std::int64_t utcSeconds) {
    std::tm tm{};
    if (localTm(static_cast<std::time_t>(utcSeconds), tm))
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)};
    // When the system cannot convert the moment, the fields are given in UTC instead, so the
    // caller gets a usable date in either case.
    std::int64_t days = utcSeconds / 86400, rest = utcSeconds % 86400;
    if (rest < 0) rest += 86400, --days;
    LocalTime out;
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}
