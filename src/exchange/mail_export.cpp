/*
 * Turns one stored record and its text grid into an Internet message and passes the bytes to the
 * caller's write function. EXPORTMAILMESSAGE leads: it settles sender and recipients from the
 * record, the owner and the copy lists inside the text, writes the headers, takes the body from
 * EXPORTBODYLINES and streams an attachment as base64. A message without an attachment goes out in
 * one write; with one, headers and text go first, then the file block by block, then the closing
 * boundary. EXPORTMESSAGEHASH supplies the Message-ID and the boundary, so the same record
 * exported again gets the same ones.
 */
#include "exchange/mail_export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "exchange/charset.h"
#include "exchange/mime.h"
#include "netware/names.h"
#include "resources/string_table.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
constexpr unsigned kToLabel = 129;      // "TO: "
constexpr unsigned kCcLabel = 130;      // "CC: "
constexpr unsigned kBccNotice = 131;    // "MESSAGE RECEIVED AS A BLIND CARBON COPY (BCC)."
constexpr std::size_t kLongestLine = 998;  // RFC 5322 octets before the line end
// A line of 57 bytes becomes 76 base64 characters without padding, so a full block of 58368 bytes
// gives 1024 whole lines and padding can occur only in the last block.
constexpr std::size_t kAttachmentBlock = 57 * 1024;  // whole base64 lines of 57 bytes each

// Takes the running hash and returns it further on, so several fields chain into one value. The
// exclusive-or must come before the multiplication; another order would change every file name and
// Message-ID.
std::uint64_t fnv1a(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ULL;
    }
    return h;
}

// Two-digit years turn at 80: 79 gives 2079, 80 gives 1980.
int fullYear(int yy) { return yy < 80 ? 2000 + yy : 1900 + yy; }

// The moment a record names: its stamp, unless that is a read time or no time, then
// its date.
LocalTime recordTime(const MAILMESSAGE& r) {
    const TIMESTAMP& s = r.stamp;
    // The remainder lets a year counted from 1900 and a two-digit one meet: 103 and 3 both give
    // 2003, 99 gives 1999.
    LocalTime t{fullYear(s[STAMP_YEAR] % 100), s[STAMP_MONTH], s[STAMP_DAY], s[STAMP_HOUR], s[STAMP_MINUTE],
                s[STAMP_SECOND]};
    if (s[STAMP_HUNDREDTHS] != 0xFF && validLocalTime(t)) return t;
    t = {fullYear(r.date[DATE_YEAR] % 100), r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_HOUR],
         r.date[DATE_MINUTE], 0};
    // With neither time valid the result is a default LocalTime, so a damaged record is still
    // exported.
    return validLocalTime(t) ? t : LocalTime{};
}

// Changes ASCII letters only, so the result does not depend on the host's locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// An address text of the store ("BOB", "HEIDI @ SALES") as user and server;
// without a server it is on defaultServer.
void splitAddressText(std::string_view text, std::string_view defaultServer, std::string& user, std::string& server) {
    // The last '@' divides, so "A@B @ SALES" is user "A@B" on server "SALES". A text that begins
    // with its only '@' has no user before it and is taken whole as the user on the default
    // server.
    const std::size_t at = text.rfind('@');
    const auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return std::string(s);
    };
    if (at == std::string_view::npos || at == 0) {
        user = trim(text);
        server = std::string(defaultServer);
    } else {
        user = trim(text.substr(0, at));
        server = trim(text.substr(at + 1));
    }
}

std::string addressSpec(std::string_view user, std::string_view server) {
    return formatAddressSpec(ANSITOUTF8(user), ANSITOUTF8(server));
}

// Without a display name the bare address stands alone, with no angle brackets.
std::string mailbox(std::string_view displayUtf8, std::string_view user, std::string_view server, std::string_view eol) {
    const std::string address = addressSpec(user, server);
    if (displayUtf8.empty()) return address;
    return encodeDisplayName(displayUtf8, eol) + " <" + address + ">";
}

void appendAddressHeader(std::string& out, const char* name, const std::vector<std::string>& specs,
                         std::string_view eol) {
    // An empty list writes no header at all, not one with an empty value.
    if (specs.empty()) return;
    out += name;
    out += ": ";
    std::size_t column = std::strlen(name) + 2;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (i > 0) {
            out += ',';
            // The break goes after the comma and before the space, since a continued header line
            // must begin with white space. With "To: " and two addresses of 40 characters, the
            // first brings the column to 45; 45 + 40 + 2 is over 76, so the second starts a new
            // line. A single address is not split, however long.
            if (column + specs[i].size() + 2 > 76) {
                out += eol;
                column = 0;
            }
            out += ' ';
            ++column;
        }
        out += specs[i];
        column += specs[i].size() + 1;
    }
    out += eol;
}

const char* typeOfDocument(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // Only the part after the last dot counts, in either letter case: "a.txt.zip" is a zip file. A
    // name without a dot, or with an extension not in the table, gets the general type at the end.
    const std::string ext = dot == std::string_view::npos ? std::string() : upper(std::string(name.substr(dot + 1)));
    static constexpr std::array<std::pair<const char*, const char*>, 14> kTypes = {{
        {"TXT", "text/plain"}, {"HTM", "text/html"}, {"CSV", "text/csv"}, {"PDF", "application/pdf"},
        {"ZIP", "application/zip"}, {"DOC", "application/msword"}, {"XLS", "application/vnd.ms-excel"},
        {"PNG", "image/png"}, {"JPG", "image/jpeg"}, {"GIF", "image/gif"}, {"BMP", "image/bmp"},
        {"EML", "message/rfc822"}, {"WAV", "audio/wav"}, {"RTF", "application/rtf"},
    }};
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return "application/octet-stream";
}

// name=value, or RFC 2231's name*=UTF-8''%XX for a value that is not ASCII.
std::string parameter(const char* name, std::string_view utf8) {
    // An empty value passes this test too and becomes an empty quoted string.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return std::string(name) + "=" + quoteParameter(utf8);
    std::string out = std::string(name) + "*=UTF-8''";
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // These characters may stand as they are in the extended form. The quote, the asterisk and
        // the percent sign have a meaning in it and are escaped, as is each byte above 127: an e
        // with an acute accent, C3 A9 in UTF-8, becomes %C3%A9.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("!#$&+-.^_`|~", c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The mboxrd quoting: a line that reads "From " after any number of '>' gets one
// more '>'.
void appendLine(std::string& out, std::string_view line, ExportFormat format, std::string_view eol) {
    // In an mbox file a line beginning with "From " starts the next message. Lines already quoted
    // get one more mark, so ">From me" becomes ">>From me" and a reader that takes one '>' away
    // gets the original back. An .eml file holds one message and needs none of this.
    if (format == ExportFormat::Mbox) {
        std::size_t i = 0;
        while (i < line.size() && line[i] == '>') ++i;
        if (line.substr(i, 5) == "From ") out += '>';
    }
    out += line;
    out += eol;
}

// The rows of a wrapped list are joined without anything between them before it is divided at
// comma and space: "TO: BOB, HEIDI @ SALES" gives "BOB" and "HEIDI @ SALES". Empty entries are
// dropped, and text that does not begin with the label adds nothing.
void parseCopyList(const MESSAGETEXT& text, int from, int to, std::string_view label, std::vector<std::string>& out) {
    std::string joined;
    for (int i = from; i < to; ++i) joined += lineText(text[static_cast<std::size_t>(i)]);
    if (joined.compare(0, label.size(), label) != 0) return;
    std::string_view rest = std::string_view(joined).substr(label.size());
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 2);
    }
}
}  // namespace

std::string EXPORTMESSAGEHASH(const MAILMESSAGE& r, bool mailLog) {
    // Two 64-bit hashes over the same fields, begun from different values, give the 32 hex digits.
    // The fields, their order and the starting values must stay as they are, or a repeated export
    // gets new names.
    std::array<std::uint64_t, 2> h = {0xCBF29CE484222325ULL, 0x84222325CBF29CE4ULL};
    for (std::uint64_t& x : h) {
        x = fnv1a(x, r.date.data(), r.date.size());
        const TIMESTAMP none{};
        // For a mail log record zeros stand in for the stamp, so the hash stays the same when the
        // stamp changes.
        x = fnv1a(x, mailLog ? none.data() : r.stamp.data(), r.stamp.size());
        x = fnv1a(x, r.from_name.data(), r.from_name.size());
        x = fnv1a(x, r.subject.data(), r.subject.size());
        x = fnv1a(x, r.user.data(), r.user.size() + r.host.size());
        x = fnv1a(x, r.document_name.data(), r.document_name.size());
        x = fnv1a(x, &x, sizeof x);  // the two halves part ways
    }
    char out[40];
    std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(h[0]),
                  static_cast<unsigned long long>(h[1]));
    return out;
}

void COPYLISTADDRESSES(const MESSAGETEXT& text, std::vector<std::string>& to, std::vector<std::string>& cc) {
    const int lines = COUNTMESSAGELINES(text);
    const auto line = [&](int i) { return lineText(text[static_cast<std::size_t>(i)]); };
    const std::string_view toLabel = STRINGTABLETEXT(kToLabel), ccLabel = STRINGTABLETEXT(kCcLabel);
    int start = 0;
    // A blind copy carries its notice and an empty row above the rest, so the TO list is looked
    // for two rows further down.
    if (lines > 1 && line(0) == STRINGTABLETEXT(kBccNotice) && line(1).empty()) start = 2;
    if (start < lines && line(start).substr(0, toLabel.size()) == toLabel) {
        // The list runs to the first empty row; what follows is the message's own text.
        int end = start;
        while (end < lines && !line(end).empty()) ++end;
        parseCopyList(text, start, end, toLabel, to);
    }
    // The CC list is the last paragraph, one empty line below the text.
    for (int i = lines - 1; i >= 1; --i) {
        // Going up from the bottom, an empty row ends the search, so a "CC: " in an earlier
        // paragraph of the text is not taken for the list. With 10 rows, the label on row 8 and
        // row 7 empty, rows 8 and 9 are parsed.
        if (line(i).empty()) break;
        if (line(i).substr(0, ccLabel.size()) == ccLabel && line(i - 1).empty()) {
            parseCopyList(text, i, lines, ccLabel, cc);
            break;
        }
    }
}

std::vector<std::string> EXPORTBODYLINES(const MESSAGETEXT& text, bool& flowed) {
    std::string joined;
    MESSAGEBUFFERTOTEXT(text, joined);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < joined.size();) {
        std::size_t end = joined.find("\r\n", start);
        if (end == std::string::npos) end = joined.size();
        lines.push_back(joined.substr(start, end - start));
        // Steps over the line break. A break at the very end therefore adds no empty line, and a
        // last line without one is still taken.
        start = end + 2;
    }
    // What an import of these lines gives, each ended by a hard line break.
    std::vector<std::string> visual;
    visual.reserve(lines.size());
    for (const std::string& l : lines) visual.push_back(l.empty() ? l : l + "\r\n");
    MESSAGETEXT again{};
    MESSAGELINESTOBUFFER(visual, again);
    flowed = false;
    // Compares the whole grid, row by row. If wrapping the plain lines again gives the same rows,
    // they can be sent as they are; at the first difference the rows themselves are sent as flowed
    // text, which keeps the layout on screen.
    for (std::size_t i = 0; i < TEXT_LINES && !flowed; ++i) flowed = lineText(again[i]) != lineText(text[i]);
    std::vector<std::string> out;
    if (!flowed) {
        for (const std::string& l : lines) out.push_back(OEMTOUTF8(l));
        return out;
    }
    const int count = COUNTMESSAGELINES(text);
    for (int i = 0; i < count; ++i) {
        const std::string_view l = lineText(text[static_cast<std::size_t>(i)]);
        std::string u = OEMTOUTF8(l);
        // A reader of flowed text removes one leading space from a line, so a line that begins
        // with a space needs a second one. The same space keeps '>' from being read as a quotation
        // and "From " from being quoted in an mbox file: "From here" goes out as " From here".
        if (!u.empty() && (u.front() == ' ' || u.front() == '>' || u.compare(0, 5, "From ") == 0)) u.insert(0, 1, ' ');
        out.push_back(std::move(u));
    }
    return out;
}

ExportResult EXPORTMAILMESSAGE(const ExportMessage& m, const ExportOwner& owner, ExportFormat format,
                               const ExportWrite& write, const ExportRead& readAttachment) {
    const MAILMESSAGE& r = *m.stored;
    const std::string_view eol = format == ExportFormat::Mbox ? "\n" : "\r\n";
    // In an own copy and in a mail log record the address field names the recipient and the owner
    // is the sender; otherwise the field names the sender.
    const bool own = r.own_mark == MARK_SET || m.mailLog;
    const std::string recordUser(RECORDUSERTEXT(r));
    std::string otherUser, otherServer;
    // The record's host serves as the server when the address text has no '@'.
    splitAddressText(RECORDADDRESS(r), FIELDTEXT(r.host), otherUser, otherServer);

    std::string fromName, fromUser, fromServer;
    if (own) {
        fromName = ANSITOUTF8(owner.fullName);
        fromUser = owner.user;
        fromServer = owner.server;
    } else {
        std::string full;
        GETMAILMESSAGEFULLNAME(r, full);
        fromName = ANSITOUTF8(full);
        fromUser = otherUser;
        fromServer = otherServer;
    }
    std::vector<std::string> to, cc;
    if (own) {
        if (!otherUser.empty()) to.push_back(addressSpec(otherUser, otherServer));
    } else {
        std::vector<std::string> listTo, listCc;
        COPYLISTADDRESSES(*m.text, listTo, listCc);
        std::string u, s;
        // A listed name without a server is on the sender's server, not the owner's: "BOB" in a
        // message from SALES means BOB on SALES.
        for (const std::string& a : listTo) splitAddressText(a, otherServer, u, s), to.push_back(addressSpec(u, s));
        for (const std::string& a : listCc) splitAddressText(a, otherServer, u, s), cc.push_back(addressSpec(u, s));
        // A received message without copy lists was sent to the owner alone.
        if (to.empty() && cc.empty()) to.push_back(addressSpec(owner.user, owner.server));
    }

    const LocalTime when = recordTime(r);
    const std::string hash = EXPORTMESSAGEHASH(r, m.mailLog);
    std::string out;
    if (format == ExportFormat::Mbox) {
        out += "From " + addressSpec(fromUser, fromServer) + " " + formatMboxDate(when);
        out += eol;
    }
    // The domain .invalid is reserved and belongs to nobody, so the identifier cannot clash with
    // that of a real host.
    out += "Message-ID: <" + hash + "@velantrix.invalid>";
    out += eol;
    out += "Date: " + formatMailDate(when);
    out += eol;
    out += "From: " + mailbox(fromName, fromUser, fromServer, eol);
    out += eol;
    appendAddressHeader(out, "To", to, eol);
    appendAddressHeader(out, "Cc", cc, eol);
    const std::string subject = OEMTOUTF8(FIELDTEXT(r.subject));
    out += "Subject: " + encodeHeaderText(subject, eol);
    out += eol;
    out += "MIME-Version: 1.0";
    out += eol;
    char numbers[96];
    // The Date header may come from the date field or a default, so the stamp and the date go
    // along as raw numbers and nothing of them is lost.
    std::snprintf(numbers, sizeof numbers, "X-Velantrix-Stamp: %u %u %u %u %u %u %u %u", r.stamp[0], r.stamp[1],
                  r.stamp[2], r.stamp[3], r.stamp[4], r.stamp[5], r.stamp[6], r.stamp[7]);
    out += numbers;
    out += eol;
    std::snprintf(numbers, sizeof numbers, "X-Velantrix-Date: %u %u %u %u %u", r.date[0], r.date[1], r.date[2],
                  r.date[3], r.date[4]);
    out += numbers;
    out += eol;
    out += own ? "X-Velantrix-Copy: own" : "X-Velantrix-Copy: received";
    out += eol;
    if (r.font_mark == MARK_SET) {
        out += "X-Velantrix-Font: OEM";
        out += eol;
    }

    bool flowed = false;
    const std::vector<std::string> lines = EXPORTBODYLINES(*m.text, flowed);
    // Counted in UTF-8 bytes after conversion, where one OEM character can take up to three.
    const bool longLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.size() > kLongestLine; });
    // Kept apart from the other headers because their place depends on the attachment: without one
    // they end the main header, with one they open the first part.
    std::string textHeaders = std::string("Content-Type: text/plain; charset=UTF-8") + (flowed ? "; format=flowed" : "");
    textHeaders += eol;
    textHeaders += longLine ? "Content-Transfer-Encoding: quoted-printable" : "Content-Transfer-Encoding: 8bit";
    textHeaders += eol;
    std::string body;
    if (longLine) {
        std::string joined;
        for (const std::string& l : lines) joined += l + "\n";
        std::string qp;
        appendQuotedPrintable(qp, joined, "\n");
        // The encoded text is divided again so that each of its lines passes through appendLine. A
        // soft break can put "From " at the start of a line, which an mbox file needs quoted, and
        // the line ends become those of the format.
        for (std::size_t s = 0; s < qp.size();) {
            std::size_t e = qp.find('\n', s);
            if (e == std::string::npos) e = qp.size();
            appendLine(body, std::string_view(qp).substr(s, e - s), format, eol);
            s = e + 1;
        }
    } else {
        for (const std::string& l : lines) appendLine(body, l, format, eol);
    }

    std::string boundary;
    if (m.hasAttachment) {
        // Lengthened until the text does not contain it. The attachment needs no such search, as
        // base64 has no underscore.
        boundary = "=_vlmail_" + hash.substr(0, 16);
        while (body.find(boundary) != std::string::npos) boundary += "_";
        out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"";
        out += eol;
        out += eol;
        out += "--" + boundary;
        out += eol;
    }
    out += textHeaders;
    out += eol;
    out += body;
    if (!m.hasAttachment) {
        // The empty line separates this message from the next "From " line.
        if (format == ExportFormat::Mbox) out += eol;
        return write(out) ? ExportResult::Written : ExportResult::WriteFailed;
    }

    const std::string name = m.documentName.empty() ? std::string("ATTACH") : m.documentName;
    const std::string utf8Name = ANSITOUTF8(name);
    out += "--" + boundary;
    out += eol;
    out += std::string("Content-Type: ") + typeOfDocument(name) + "; " + parameter("name", utf8Name);
    out += eol;
    out += "Content-Transfer-Encoding: base64";
    out += eol;
    out += "Content-Disposition: attachment; " + parameter("filename", utf8Name);
    out += eol;
    out += eol;
    if (!write(out)) return ExportResult::WriteFailed;

    ExportResult result = ExportResult::Written;
    std::vector<char> block(kAttachmentBlock);
    std::string encoded;
    for (;;) {
        // Fill the block whole, so every base64 line but the last is full.
        std::size_t have = 0;
        std::int64_t got = 0;
        // Short reads are gathered until the block is full or the source ends, and the last result
        // then steers the loop: above 0 means go on, 0 is the end, below 0 an error. A file of
        // exactly one block takes a second pass that reads and writes nothing.
        while (have < block.size() && (got = readAttachment(block.data() + have, block.size() - have)) > 0)
            have += static_cast<std::size_t>(got);
        encoded.clear();
        appendBase64Lines(encoded, std::string_view(block.data(), have), eol);
        if (!encoded.empty() && !write(encoded)) return ExportResult::WriteFailed;
        // What was read before the error has been written by now, and the closing boundary still
        // follows, so the message stays complete in form although the file is short.
        if (got < 0) result = ExportResult::AttachmentCut;
        if (got <= 0) break;
    }
    out = "--" + boundary + "--";
    out += eol;
    if (format == ExportFormat::Mbox) out += eol;
    // A failed write outranks a cut attachment in what the caller is told.
    return write(out) ? result : ExportResult::WriteFailed;
}
