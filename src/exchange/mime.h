// The pieces of Internet mail (RFC 5322, MIME, RFC 2047 and 2231) that exporting
// and importing folders need: transfer encodings in both directions, encoded
// header words, header parameters, addresses and dates. Everything read is outside
// input: nothing here trusts a length, a boundary or an encoding it is given.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/charset.h"

// ---- transfer encodings --------------------------------------------------------
// Base64 in lines of 76 characters, each ended by eol.
void appendBase64Lines(std::string& out, std::string_view bytes, std::string_view eol);

// Base64 fed in pieces: characters outside the alphabet are skipped and counted
// (line breaks and blanks are not counted); decoding stops at the first '='.
class Base64Decoder {
public:
    void put(std::string_view text, std::string& out);
    // Bits left over at the end that make no whole byte: a cut-off input.
    bool cutShort() const { return bits_ >= 8 || (bits_ > 0 && !padded_ && (acc_ & ((1u << bits_) - 1)) != 0); }
    std::uint64_t garbage() const { return garbage_; }

private:
    std::uint32_t acc_ = 0;
    int bits_ = 0;
    bool padded_ = false;
    std::uint64_t garbage_ = 0;
};

// Quoted-printable, one line at a time (without its line break): a line ending in
// '=' goes on in the next; a malformed "=XY" stays as it is and is counted.
class QuotedPrintableDecoder {
public:
    // ends: this piece ends its line. True when the line ended with a hard break
    // (not '='), which the caller writes when more of the content follows.
    bool line(std::string_view text, bool ends, std::string& out);
    std::uint64_t malformed() const { return malformed_; }

private:
    std::uint64_t malformed_ = 0;
};
// A text as quoted-printable lines of at most 76 characters (soft breaks with
// '='), its own line breaks ("\n") written as eol.
void appendQuotedPrintable(std::string& out, std::string_view text, std::string_view eol);

// ---- header words and parameters -----------------------------------------------
// A header text with its RFC 2047 encoded-words decoded, as UTF-8; bytes outside
// them read as UTF-8 (Windows-1252 where that fails). unknownCharset: set when an
// encoded word named a set this reader does not know (it is read as Latin-1).
std::string decodeHeaderText(std::string_view raw, bool* unknownCharset = nullptr);
// A UTF-8 text as it may stand in a header after "Name: " (first line) and on
// folded lines: plain when it is printable ASCII, else B encoded-words of at most
// 75 characters, folded with eol and a blank between them.
std::string encodeHeaderText(std::string_view utf8, std::string_view eol);
// A display name for an address: as it stands when it is an atom run, quoted when
// it is ASCII with specials, encoded-words when it is not ASCII.
std::string encodeDisplayName(std::string_view utf8, std::string_view eol);

// A header field value such as a Content-Type: the value before the first ';'
// (lower case, trimmed) and the parameters, names in lower case, values unquoted,
// RFC 2231 continuations joined and its charset'language'%XX form decoded to
// UTF-8.
struct HeaderValue {
    std::string value;
    std::vector<std::pair<std::string, std::string>> params;
    std::string param(std::string_view name) const;
};
HeaderValue parseHeaderValue(std::string_view raw);
// A parameter value as it is written: a token, or a quoted string.
std::string quoteParameter(std::string_view value);

// ---- addresses -----------------------------------------------------------------
struct MailAddress {
    std::string name;    // display name, UTF-8, decoded
    std::string local;   // before the '@', unquoted
    std::string domain;  // after it, a domain literal's brackets taken off
};
// The first address of a header such as From or To; false when it holds none.
bool parseFirstAddress(std::string_view raw, MailAddress& out);
// Every address of a header (To, Cc), groups flattened.
std::vector<MailAddress> parseAddressList(std::string_view raw);
// local@domain as an addr-spec: the local part quoted unless it is a dot-atom, the
// domain a domain literal unless it is one.
std::string formatAddressSpec(std::string_view local, std::string_view domain);

// ---- dates -----------------------------------------------------------------------
// A broken-down local time of the workstation (what the store's stamps hold).
struct LocalTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
bool validLocalTime(const LocalTime& t);
// RFC 5322 "Tue, 22 Dec 2026 12:41:20 +0100" of a local time, with the offset of
// the local time zone at that moment.
std::string formatMailDate(const LocalTime& t);
// The asctime form of a mbox "From " line, in UTC: "Tue Dec 22 11:41:20 2026".
std::string formatMboxDate(const LocalTime& t);
// Seconds since 1970 (UTC) of an RFC 5322 date (obsolete zone names, a missing
// weekday or seconds and two-digit years taken too); false when it is none.
bool parseMailDate(std::string_view raw, std::int64_t& utcSeconds);
// An asctime date as a mbox "From " line has it, taken as UTC.
bool parseAsctimeDate(std::string_view raw, std::int64_t& utcSeconds);
// The local time of a UTC moment.
LocalTime localTimeOf(std::int64_t utcSeconds);
