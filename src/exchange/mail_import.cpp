/*
 * Turns the bytes of an mbox or a single mail file into message records, each with a text grid and
 * at most one attached file. The bytes are cut into line pieces, message starts are found among
 * them, and the current phase sends each piece to the header or the content reader. The end of a
 * header gives its part a role and a decoder; decoded bytes then go straight to the attachment
 * sink or gather as body lines. At a message's end the record is built and handed to the callback.
 * finish() must follow the last feed(), since nothing else delivers the last message.
 */
#include "exchange/mail_import.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "exchange/charset.h"
#include "exchange/mime.h"
#include "netware/names.h"
#include "platform/dos/dos_path.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "store/text_utils.h"

namespace {
constexpr std::size_t kBodyChars = 3 * TEXT_GRID_SIZE;  // more never fits the grid
constexpr std::size_t kBoundaryChars = 200;
constexpr char kDocumentPunctuation[] = "!#$%&'()-^_`{}~";

// Body fills the text grid and Attachment goes to the sink. Listed parts are just named in the
// text, so startEntity turns that role into Ignored as soon as the name is noted.
enum class Role { Body, Attachment, Listed, Ignored };
enum class Coding { Identity, Base64, QuotedPrintable };

// Folds A-Z alone and so does not depend on the locale; bytes above 0x7F must match exactly.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}
std::string_view trimmedView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}
// Makes text from the mail fit for a one-line problem message: control characters become '?', and
// what exceeds max bytes is replaced by "...".
std::string printable(std::string_view s, std::size_t max = 60) {
    std::string out;
    for (char c : s.substr(0, max)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    if (s.size() > max) out += "...";
    return out;
}
bool letterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The fields a message or a part is read by.
struct Headers {
    std::string from, to, date, subject, contentType, encoding, disposition;
    std::string xStamp, xDate, xCopy, xFont;
    bool any = false;
};

// One multipart that is still open. alternative means its direct parts are versions of the same
// text, of which at most one is wanted.
struct Level {
    std::string boundary;
    bool alternative = false;
};

// Up to n numbers of 0-255 separated by blanks; false unless exactly n.
template <std::size_t N>
bool smallNumbers(std::string_view s, std::array<std::uint8_t, N>& out) {
    std::size_t k = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i == s.size()) break;
        // Four digits at most are read, so v cannot overflow, and a fifth digit fails the test for
        // a blank below. "12 255" fills an array of two; "256", "1,2" or a third number give
        // false. out may then be partly filled, so callers use it just after true.
        unsigned v = 0;
        std::size_t digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) v = v * 10 + static_cast<unsigned>(s[i++] - '0'), ++digits;
        if (digits == 0 || v > 255 || k == N || (i < s.size() && s[i] != ' ')) return false;
        out[k++] = static_cast<std::uint8_t>(v);
    }
    return k == N;
}
}  // namespace

// Makes a DOS file name from whatever name the mail gives. For "C:\docs\Report 1.final.html" the
// path goes, the last dot splits off "html", which is cut to "htm", and the base becomes
// "Report_1_final", cut to PLAIN_NAME_CHARS. The MIME type supplies an extension when the name has
// none.
std::string SAFEDOCUMENTNAME(std::string_view given, std::string_view mimeType) {
    std::string_view name = given;
    // Everything up to the last separator or drive colon goes, so that the name cannot point into
    // another directory: "..\..\A.TXT" gives "A.TXT".
    if (const std::size_t cut = name.find_last_of("/\\:"); cut != std::string_view::npos) name = name.substr(cut + 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
    // Leading and trailing dots are gone by now, so ".profile" is a base without an extension.
    // Earlier dots stay in the base, where clean makes them '_'.
    const std::size_t dot = name.rfind('.');
    const auto clean = [](std::string_view s, std::size_t max) {
        std::string out;
        for (char c : s) {
            if (out.size() == max) break;
            if (letterOrDigit(c) || std::strchr(kDocumentPunctuation, c)) out += c;
            else if (c != '\0') out += '_';
        }
        return out;
    };
    std::string base = clean(name.substr(0, dot), PLAIN_NAME_CHARS);
    std::string ext = dot == std::string_view::npos ? std::string() : clean(name.substr(dot + 1), 3);
    if (ext.empty() && !mimeType.empty()) {
        if (mimeType == "text/plain") ext = "TXT";
        else if (mimeType == "text/html") ext = "HTM";
        else if (mimeType == "message/rfc822") ext = "EML";
        else if (mimeType == "application/pdf") ext = "PDF";
        else if (mimeType == "image/png") ext = "PNG";
        else if (mimeType == "image/jpeg") ext = "JPG";
        else if (mimeType == "image/gif") ext = "GIF";
    }
    std::string out = base + (ext.empty() ? "" : "." + ext);
    // The device check gets the name with its extension. A name that fails keeps its extension
    // under ATTACH, and the check after it drops the extension too if that is what makes the name
    // unfit.
    if (!PLAINMAILBOXNAME(base) || DOSDEVICENAME(out) || !MESSAGEFILENAMEOK(out))
        out = std::string("ATTACH") + (ext.empty() ? "" : "." + ext);
    if (!MESSAGEFILENAMEOK(out)) out = "ATTACH";
    return out;
}

struct MailImporter::State {
    Input input;
    ImportOwner owner;
    // Held by reference: the sink must outlive the importer.
    ImportAttachment& sink;
    Done done;

    // The line being read.
    std::string piece;
    bool pieceFirst = true;  // piece holds the start of its line
    // offset counts the bytes taken so far. lineStart stays at the first byte of the current line
    // while its pieces pass, so a message is reported where its first line begins.
    std::int64_t offset = 0, lineStart = 0;
    long lineNumber = 0;
    bool pendingEmpty = false;  // an empty line held back: a separator may follow
    std::int64_t pendingOffset = 0;
    long pendingLine = 0;

    // The message being read.
    bool inMessage = false;
    // Stays after end(), because begin() takes the next message's number from it. The reference
    // given to done is therefore good until the next begin() replaces the object.
    std::unique_ptr<ImportedMessage> m;
    std::string envelopeFrom;
    std::int64_t envelopeDate = 0;
    bool haveEnvelopeDate = false;
    // Skip is the text around the parts (preamble, epilogue) and a multipart nested too deep; its
    // lines are dropped but still searched for delimiters.
    enum class Phase { Headers, PartHeaders, Content, Skip } phase = Phase::Headers;
    // top must last until build(), which makes the record from it; part is emptied at each
    // delimiter that starts a new part.
    Headers top, part;
    std::string field;  // the header field being read, unfolded
    bool fieldCut = false;
    // Open multiparts, the innermost at the back. A leaf is judged by levels.back(), a delimiter
    // is looked for in all of them.
    std::vector<Level> levels;
    // The leaf part being read.
    Role role = Role::Ignored;
    Coding coding = Coding::Identity;
    Base64Decoder base64;
    QuotedPrintableDecoder qp;
    TextDecoder text;
    // pendingNewline is a line end that is owed but not yet written. It is written when another
    // line of the part follows, because the line break before a delimiter belongs to the delimiter
    // (RFC 2046).
    bool pendingNewline = false, contentStarted = false;
    bool flowed = false, delsp = false;
    // The taken flags keep a message to one text and one attached file. They are set when the part
    // is chosen, not when it succeeds, so after a failed file the next candidate is listed
    // instead.
    bool bodyTaken = false, attachmentTaken = false, attachmentOpen = false, attachmentFailed = false;
    std::string documentName;
    std::uint64_t attachmentBytes = 0;
    // partial is the body line still without its end, in UTF-8. It carries over from piece to
    // piece and is converted to OEM as a whole line.
    std::string decoded, utf8, partial;  // pieces on their way
    std::vector<std::string> bodyLines;
    std::size_t bodyChars = 0;
    bool bodyCut = false;
    std::vector<std::string> listed;
    std::size_t listedMore = 0;
    bool boundaryUnclosed = false;

    State(Input in, ImportOwner o, ImportAttachment& a, Done d)
        : input(in), owner(std::move(o)), sink(a), done(std::move(d)) {}

    // The same text is noted once per message, so a fault that repeats in many lines or parts does
    // not flood the list.
    void problem(std::string text) {
        if (m && std::find(m->problems.begin(), m->problems.end(), text) == m->problems.end())
            m->problems.push_back(std::move(text));
    }

    // ---- lines --------------------------------------------------------------------
    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            // piece is always shorter than IMPORT_LINE_PIECE here, so room is at least 1 and each
            // round of the loop takes bytes. A line end is looked for within room alone, which
            // keeps memory bounded however long a line is.
            const std::size_t room = IMPORT_LINE_PIECE - piece.size();
            const std::size_t lf = bytes.substr(0, room).find('\n');
            if (lf != std::string_view::npos) {
                piece.append(bytes.substr(0, lf));
                offset += static_cast<std::int64_t>(lf + 1);
                bytes.remove_prefix(lf + 1);
                // Done on piece and not on bytes, so a CR that ended one feed() and the LF that
                // starts the next still count as one line end.
                if (!piece.empty() && piece.back() == '\r') piece.pop_back();
                linePiece(true);
            } else if (bytes.size() >= room) {
                // A full piece goes out with its line still open. A line of exactly
                // IMPORT_LINE_PIECE bytes thus comes as a full piece and then an empty one with
                // first false and ends true.
                piece.append(bytes.substr(0, room));
                offset += static_cast<std::int64_t>(room);
                bytes.remove_prefix(room);
                linePiece(false);
            } else {
                piece.append(bytes);
                offset += static_cast<std::int64_t>(bytes.size());
                bytes = {};
            }
        }
    }
    void linePiece(bool ends) {
        const bool first = pieceFirst;
        if (first) ++lineNumber;
        mboxLine(piece, first, ends);
        piece.clear();
        pieceFirst = ends;
        // feed() has already moved offset past the LF, so this is the first byte of the next line.
        if (ends) lineStart = offset;
    }

    // Finds the messages of an mbox; an Eml input is one message from its first line on, with no
    // separators and no unquoting. An empty line is held back for one step: before a "From " line
    // it belongs to the mbox and is dropped, before anything else it is passed on first.
    void mboxLine(std::string_view line, bool first, bool ends) {
        if (input == Input::Eml) {
            if (!inMessage) begin(lineStart, lineNumber, {});
            messageLine(line, first, ends);
            return;
        }
        // The test of first keeps the empty last piece of a long line from counting as an empty
        // line. Of two empty lines in a row the earlier is passed on and the later is held.
        if (first && ends && line.empty()) {
            if (pendingEmpty) messageLine({}, true, true);
            pendingEmpty = true;
            pendingOffset = lineStart;
            pendingLine = lineNumber;
            return;
        }
        // Inside a message "From " separates only after an empty line, so a paragraph line that
        // happens to start with it stays text.
        const bool separator = first && line.substr(0, 5) == "From " && (!inMessage || pendingEmpty);
        if (separator) {
            pendingEmpty = false;
            if (inMessage) end();
            begin(lineStart, lineNumber, line);
            // The rest of such a line does no harm: its pieces come with first false while no
            // field is open, and headerLine drops them.
            if (!ends) problem("its \"From \" line is longer than " + std::to_string(IMPORT_LINE_PIECE) + " bytes");
            return;
        }
        if (!inMessage) {
            // If an empty line was held, the message starts there. That line is passed on below as
            // the end of an empty header, and what follows is read as plain text.
            begin(pendingEmpty ? pendingOffset : lineStart, pendingEmpty ? pendingLine : lineNumber, {});
            problem("no \"From \" line before it (read as a message)");
        }
        if (pendingEmpty) {
            pendingEmpty = false;
            messageLine({}, true, true);
        }
        // mboxrd: ">From " lines lose one '>'.
        if (first && !line.empty() && line[0] == '>') {
            // Any number of '>' counts as quoting and one is taken off: ">From " becomes "From "
            // and ">>From " becomes ">From ". A line such as "> From " stays as it is.
            std::size_t i = 0;
            while (i < line.size() && line[i] == '>') ++i;
            if (line.substr(i, 5) == "From ") line.remove_prefix(1);
        }
        messageLine(line, first, ends);
    }

    // ---- one message --------------------------------------------------------------
    void begin(std::int64_t at, long line, std::string_view fromLine) {
        inMessage = true;
        // Read before m is replaced below; the first message gets 1.
        const long number = m ? m->number + 1 : 1;
        m = std::make_unique<ImportedMessage>();
        m->number = number;
        m->offset = at;
        m->line = line;
        envelopeFrom.clear();
        haveEnvelopeDate = false;
        if (!fromLine.empty()) {
            // Of "From BOB Thu Jan  1 00:00:00 1998" the first word becomes the envelope sender
            // and the rest its date. Both are fallbacks, used when the From or Date field yields
            // nothing.
            std::string_view rest = trimmedView(fromLine.substr(5));
            const std::size_t blank = rest.find(' ');
            envelopeFrom = std::string(rest.substr(0, blank));
            if (blank != std::string_view::npos)
                haveEnvelopeDate = parseAsctimeDate(rest.substr(blank + 1), envelopeDate);
        }
        phase = Phase::Headers;
        top = part = Headers{};
        field.clear();
        fieldCut = false;
        levels.clear();
        role = Role::Ignored;
        bodyTaken = attachmentTaken = attachmentOpen = attachmentFailed = false;
        bodyLines.clear();
        bodyChars = 0;
        bodyCut = false;
        listed.clear();
        listedMore = 0;
        boundaryUnclosed = false;
        documentName.clear();
        attachmentBytes = 0;
        utf8.clear();
        partial.clear();
    }

    void messageLine(std::string_view line, bool first, bool ends) {
        switch (phase) {
        case Phase::Headers:
        case Phase::PartHeaders: headerLine(line, first, ends); return;
        case Phase::Content:
        case Phase::Skip: contentLine(line, first, ends); return;
        }
    }

    // Gathers one field in field, across folded lines and pieces, and commits it when the next
    // field, the empty line or the end of the message shows that it is complete.
    void headerLine(std::string_view line, bool first, bool ends) {
        Headers& h = phase == Phase::Headers ? top : part;
        // Must come before the test for an empty line: the empty last piece of a long header line
        // would otherwise end the header.
        if (!first) {
            // More of a long line: of a field being read, or of a line that is none.
            if (!field.empty()) appendField(line);
            return;
        }
        if (line.empty()) {
            commitField(h);
            if (!ends) return;
            startEntity(h);
            return;
        }
        // A folded line is added with its leading blank, which keeps the words on both sides
        // apart.
        if (line[0] == ' ' || line[0] == '\t') {
            if (!field.empty()) appendField(line);
            return;
        }
        commitField(h);
        const std::size_t colon = line.find(':');
        // A field name is one or more visible ASCII characters up to the colon. "Dear Bob: hello"
        // has a blank before its colon, so it counts as the first line of the body.
        const bool name = colon != std::string_view::npos && colon > 0 &&
                          std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                                      [](char c) { return c > 0x20 && c < 0x7F; });
        if (!name) {
            // A body that starts without the empty line.
            problem(std::string(phase == Phase::Headers ? "its header" : "a part's header") +
                    " ends without an empty line");
            // startEntity moves phase to Content or Skip, so the line passed on next goes to
            // contentLine and not back here. There it is also tried as a delimiter, which a part
            // header without an empty line may run into.
            startEntity(h);
            messageLine(line, first, ends);
            return;
        }
        appendField(line);
    }
    // Caps a field at IMPORT_HEADER_CHARS however many folded lines it has. The cut is reported by
    // commitField, and just for the fields this importer uses.
    void appendField(std::string_view text) {
        if (field.size() + text.size() > IMPORT_HEADER_CHARS) {
            text = text.substr(0, IMPORT_HEADER_CHARS - std::min(IMPORT_HEADER_CHARS, field.size()));
            fieldCut = true;
        }
        field.append(text);
    }
    void commitField(Headers& h) {
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos) {
            field.clear();
            return;
        }
        const std::string_view name(field.data(), colon);
        const std::string_view value = trimmedView(std::string_view(field).substr(colon + 1));
        struct Known {
            const char* name;
            std::string Headers::*slot;
        };
        static constexpr Known kKnown[] = {
            {"from", &Headers::from},
            {"to", &Headers::to},
            {"date", &Headers::date},
            {"subject", &Headers::subject},
            {"content-type", &Headers::contentType},
            {"content-transfer-encoding", &Headers::encoding},
            {"content-disposition", &Headers::disposition},
            {"x-velantrix-stamp", &Headers::xStamp},
            {"x-velantrix-date", &Headers::xDate},
            {"x-velantrix-copy", &Headers::xCopy},
            {"x-velantrix-font", &Headers::xFont},
        };
        for (const Known& k : kKnown)
            if (name.size() == std::strlen(k.name) && startsWithNoCase(name, k.name)) {
                std::string& slot = h.*k.slot;
                // The first value that is not empty wins; a repeated field does not replace it.
                if (slot.empty()) slot = std::string(value);
                h.any = true;
                if (fieldCut) problem("its " + std::string(k.name) + " field is longer than " +
                                      std::to_string(IMPORT_HEADER_CHARS) + " bytes and was cut");
            }
        field.clear();
        fieldCut = false;
    }

    // Decides at the end of a header what follows. A multipart opens a level and skips to its
    // first delimiter; anything else is a leaf that gets a role, a decoder and, for a file, an
    // open sink. A missing Content-Type means text/plain, as MIME has it.
    void startEntity(const Headers& h) {
        const HeaderValue type = parseHeaderValue(h.contentType);
        std::string mime = type.value.empty() ? std::string("text/plain") : type.value;
        if (mime.compare(0, 10, "multipart/") == 0) {
            const std::string boundary = type.param("boundary");
            if (boundary.empty() || boundary.size() > kBoundaryChars) {
                problem("a multipart part has no usable boundary (read as text)");
                mime = "text/plain";
            } else if (static_cast<int>(levels.size()) >= IMPORT_MIME_DEPTH) {
                problem("parts nested deeper than " + std::to_string(IMPORT_MIME_DEPTH) + " levels (left out)");
                // No level is added, so the inner delimiters mean nothing and the next delimiter
                // of an outer level takes up reading again.
                role = Role::Ignored;
                phase = Phase::Skip;
                return;
            } else {
                levels.push_back({boundary, mime == "multipart/alternative"});
                role = Role::Ignored;
                phase = Phase::Skip;  // the preamble
                return;
            }
        }
        const HeaderValue disposition = parseHeaderValue(h.disposition);
        std::string filename = disposition.param("filename");
        if (filename.empty()) filename = type.param("name");
        // A file name alone makes a part an attachment, even a text/plain one without a
        // disposition.
        const bool attached = disposition.value == "attachment" || !filename.empty();
        const bool inAlternative = !levels.empty() && levels.back().alternative;
        // Directly inside an alternative the first plain text is taken and the other versions are
        // dropped without being listed, since they repeat it. Elsewhere a text, a PDF and a
        // picture in this order become Body, Attachment and Listed; a second plain text becomes
        // the attachment if none was taken yet.
        if (inAlternative) {
            role = mime == "text/plain" && !bodyTaken ? Role::Body : Role::Ignored;
        } else if (mime == "text/plain" && !attached && !bodyTaken) {
            role = Role::Body;
        } else if (!attachmentTaken) {
            role = Role::Attachment;
        } else {
            role = Role::Listed;
        }

        const std::string enc = parseHeaderValue(h.encoding).value;
        coding = Coding::Identity;
        if (enc == "base64") coding = Coding::Base64;
        else if (enc == "quoted-printable") coding = Coding::QuotedPrintable;
        else if (!enc.empty() && enc != "7bit" && enc != "8bit" && enc != "binary")
            problem("unknown transfer encoding \"" + printable(enc) + "\" (read as it stands)");
        // New decoders for each leaf, so that leftover bits and error counts of one part do not
        // show up in the next.
        base64 = Base64Decoder{};
        qp = QuotedPrintableDecoder{};
        pendingNewline = false;
        contentStarted = false;
        phase = Phase::Content;

        if (role == Role::Body) {
            bodyTaken = true;
            const std::string charsetName = type.param("charset");
            MailCharset charset = charsetByName(charsetName);
            if (charset == MailCharset::Unknown)
                problem("unknown charset \"" + printable(charsetName) + "\" (read as Latin-1)");
            text = TextDecoder(charset);
            flowed = type.param("format") == "flowed";
            delsp = startsWithNoCase(type.param("delsp"), "yes");
        } else if (role == Role::Attachment) {
            attachmentTaken = true;
            const std::string given = UTF8TOANSI(filename);
            documentName = SAFEDOCUMENTNAME(given, mime);
            if (!given.empty() && documentName != given)
                problem("the attached file's name \"" + printable(filename) + "\" is kept as " + documentName);
            // storedName is otherwise left empty, and build() takes a filled one as the sign of a
            // stored file; hence it is cleared when open fails.
            attachmentOpen = sink.open(m->storedName);
            if (!attachmentOpen) {
                m->storedName.clear();
                problem("the attached file " + documentName + " could not be stored (left out)");
                attachmentFailed = true;
                role = Role::Ignored;
            }
        } else if (role == Role::Listed) {
            std::string shown = SAFEDOCUMENTNAME(UTF8TOANSI(filename), mime);
            // Past IMPORT_LISTED_PARTS the parts are just counted, which bounds the lines they add
            // to the text.
            if (listed.size() < IMPORT_LISTED_PARTS) listed.push_back(shown + " (" + printable(mime, 40) + ")");
            else ++listedMore;
            role = Role::Ignored;
        }
    }

    // Which level a delimiter line closes or continues: its index, or -1.
    int delimiter(std::string_view line, bool& close) const {
        if (line.size() < 2 || line[0] != '-' || line[1] != '-') return -1;
        const std::string_view rest = line.substr(2);
        // Goes from the innermost level outwards, and after the boundary allows just "--" and
        // blanks. With the levels "a" and "ab" open, "--ab" is the inner one and "--a" the outer;
        // "--abc" is neither and stays content. close means something only when an index is
        // returned.
        for (int i = static_cast<int>(levels.size()) - 1; i >= 0; --i) {
            const std::string& b = levels[static_cast<std::size_t>(i)].boundary;
            if (rest.substr(0, b.size()) != b) continue;
            std::string_view after = rest.substr(b.size());
            close = after.substr(0, 2) == "--";
            if (close) after.remove_prefix(2);
            if (trimmedView(after).empty()) return i;
        }
        return -1;
    }

    void contentLine(std::string_view line, bool first, bool ends) {
        // Comes before the test for skipped content, because a delimiter is what ends a preamble,
        // an epilogue or an ignored part. Later pieces of a long line are never tried.
        if (first && !levels.empty()) {
            bool close = false;
            const int level = delimiter(line, close);
            if (level >= 0) {
                // Must run while role, coding and the decoders are still those of the part that
                // ends here.
                endLeaf();
                // A delimiter of an outer level ends all levels inside it, so a lost inner closing
                // line does not swallow the outer parts.
                if (static_cast<std::size_t>(level) + 1 < levels.size()) {
                    problem("an inner MIME boundary was never closed");
                    levels.resize(static_cast<std::size_t>(level) + 1);
                }
                if (close) {
                    // If this was the outermost level, no delimiter can match any more and the
                    // rest of the message is skipped.
                    levels.pop_back();
                    phase = Phase::Skip;  // the epilogue, up to the outer boundary
                } else {
                    part = Headers{};
                    phase = Phase::PartHeaders;
                }
                role = Role::Ignored;
                return;
            }
        }
        if (phase == Phase::Skip || role == Role::Ignored) return;
        decoded.clear();
        switch (coding) {
        // No newline is added here, since line ends inside base64 carry no data.
        case Coding::Base64: base64.put(line, decoded); break;
        case Coding::QuotedPrintable:
            if (first && pendingNewline) decoded += '\n';
            pendingNewline = qp.line(line, ends, decoded);
            break;
        case Coding::Identity:
            // For the lines "a" and "b" before a delimiter this writes "a", then a newline and
            // "b". The newline after "b" stays owed and is dropped with the part.
            if (first && pendingNewline) decoded += '\n';
            decoded.append(line);
            pendingNewline = ends;
            break;
        }
        contentStarted = true;
        consume(decoded);
    }

    void consume(std::string_view bytes) {
        if (bytes.empty()) return;
        if (role == Role::Attachment) {
            if (attachmentOpen && !sink.write(bytes)) {
                problem("the attached file " + documentName + " could not be written (left out)");
                // Closed here and marked so, which keeps endLeaf from closing it a second time.
                // The rest of the part is dropped through the role, and attachmentFailed keeps the
                // file out of the record.
                sink.close();
                attachmentOpen = false;
                attachmentFailed = true;
                role = Role::Ignored;
                return;
            }
            attachmentBytes += bytes.size();
            return;
        }
        if (role != Role::Body || bodyCut) return;
        utf8.clear();
        text.put(bytes, utf8);
        takeText(utf8);
    }
    void takeText(std::string_view u) {
        for (char c : u) {
            if (c == '\n') {
                pushBodyLine();
                continue;
            }
            if (partial.size() >= kBodyChars) {
                // A line longer than any text: what the grid can take of it stays.
                pushBodyLine();
                bodyCut = true;
                return;
            }
            partial += c;
        }
    }
    void pushBodyLine() {
        std::string oem = UTF8TOOEM(partial);
        partial.clear();
        // Base64 text brings its own CRLF line ends; the LF was taken by takeText, the CR is still
        // here.
        if (!oem.empty() && oem.back() == '\r') oem.pop_back();
        // Each line costs its length plus one for its end. With 11 characters left, a line of 20
        // is cut to 10 and the budget is used up exactly. A line cut to nothing is left out, while
        // an ordinary empty line is kept.
        if (bodyChars + oem.size() + 1 > kBodyChars) {
            oem.resize(kBodyChars - std::min(kBodyChars, bodyChars + 1));
            bodyCut = true;
        }
        bodyChars += oem.size() + 1;
        if (!bodyCut || !oem.empty()) bodyLines.push_back(std::move(oem));
    }

    // Finishes the current leaf: takes what the text decoder still holds and the last line without
    // a newline, or closes the file. It leaves the role as Ignored, so calling it again, as end()
    // does after a closing delimiter, has no effect.
    void endLeaf() {
        if (role == Role::Body) {
            utf8.clear();
            text.finish(utf8);
            takeText(utf8);
            if (!partial.empty() && !bodyCut) pushBodyLine();
        } else if (role == Role::Attachment && attachmentOpen) {
            attachmentOpen = false;
            // A failed close counts like a failed write, and the record then names no file.
            if (!sink.close()) {
                problem("the attached file " + documentName + " could not be written (left out)");
                attachmentFailed = true;
            }
        }
        if (coding == Coding::Base64 && (role == Role::Body || role == Role::Attachment)) {
            if (base64.garbage() > 0)
                problem("base64 with " + std::to_string(base64.garbage()) + " characters that are none (skipped)");
            if (base64.cutShort()) problem("base64 that ends in the middle of a byte");
        }
        if (coding == Coding::QuotedPrintable && qp.malformed() > 0 && (role == Role::Body || role == Role::Attachment))
            problem("quoted-printable with " + std::to_string(qp.malformed()) + " malformed escapes (kept as they stand)");
        role = Role::Ignored;
    }

    void end() {
        if (!inMessage) return;
        inMessage = false;
        // The input can stop inside a header; its last field is still open then and would be lost.
        if (!field.empty()) commitField(phase == Phase::Headers ? top : part);
        if (phase == Phase::Headers) {
            // All header: the message has no body.
            phase = Phase::Skip;
        } else if (phase == Phase::PartHeaders) {
            // A part that stops in its header still gets its role, so a file is opened, closed by
            // endLeaf and kept although empty.
            startEntity(part);
        }
        endLeaf();
        if (!levels.empty()) problem("a MIME boundary was never closed (read to the end of the message)");
        build();
        done(*m);
    }

    // ---- the record ---------------------------------------------------------------
    void build() {
        ImportedMessage& out = *m;
        MAILMESSAGE& r = out.record;
        std::memset(&r, 0, sizeof r);
        const bool anyText = std::any_of(bodyLines.begin(), bodyLines.end(), [](const std::string& l) {
            return l.find_first_not_of(' ') != std::string::npos;
        });
        // Stray lines without a known field, text, file or listed part make no record. done is
        // still called for them, with skipped set.
        if (!top.any && !anyText && out.storedName.empty() && listed.empty()) {
            out.skipped = true;
            problem("nothing readable in it");
            return;
        }
        r.status = STATUS_READ;
        r.registered = REGISTERED_NO;

        MailAddress from;
        bool haveFrom = parseFirstAddress(decodeHeaderForAddress(top.from), from);
        if (!haveFrom && !envelopeFrom.empty()) haveFrom = parseFirstAddress(envelopeFrom, from);
        if (!haveFrom) {
            problem("no sender (kept as UNKNOWN)");
            from = MailAddress{{}, "UNKNOWN", {}};
        }
        // Used when X-Velantrix-Copy says neither "own" nor "received": mail from the owner's own
        // user and server counts as an own copy.
        const bool ownAddress = NAMESEQUAL(UTF8TOANSI(from.local), owner.user) &&
                                NAMESEQUAL(UTF8TOANSI(from.domain), owner.server);
        const std::string copy(trimmedView(top.xCopy));
        const bool own = startsWithNoCase(copy, "own") ? true : startsWithNoCase(copy, "received") ? false : ownAddress;
        // An own copy holds the recipient in user and host, a received one the sender. If no
        // recipient can be read, the owner is put there.
        if (own) {
            r.own_mark = MARK_SET;
            MailAddress to;
            if (!parseFirstAddress(top.to, to)) to = MailAddress{{}, owner.user, owner.server};
            setAddress(r, to);
        } else {
            setAddress(r, from);
            std::string name = UTF8TOANSI(from.name);
            std::string plain = FIELDTEXTSTRING(r.user);
            STRSTRIP(plain);
            // The name is stored just where it differs from the user field; otherwise from_name
            // stays zero from the memset.
            if (name != plain) setFieldText(r.from_name, name);
        }
        if (startsWithNoCase(trimmedView(top.xFont), "oem")) r.font_mark = MARK_SET;

        bool unknown = false;
        // The subject goes into the OEM set, unlike the address fields and names, which are ANSI.
        std::string subject = UTF8TOOEM(decodeHeaderText(top.subject, &unknown));
        if (unknown) problem("its subject names an unknown charset (read as Latin-1)");
        setFieldText(r.subject, subject);

        setTimes(r);
        buildText(out);
        // Both conditions are needed: after a failed write or close storedName is still filled,
        // but the record must not point to that file.
        if (!out.storedName.empty() && !attachmentFailed) {
            setFieldText(r.attachment_name, out.storedName);
            documentName.copy(r.document_name.data(), std::min(documentName.size(), r.document_name.size()));
        } else if (attachmentFailed) {
            r.attachment_name.fill('\0');
        }
    }
    static std::string FIELDTEXTSTRING(const std::array<char, 48>& f) { return std::string(FIELDTEXT(f)); }
    // The From field, its raw 8-bit bytes read as UTF-8 (or Windows-1252).
    static std::string decodeHeaderForAddress(std::string_view raw) { return decodeText(raw, MailCharset::Utf8); }

    static void setAddress(MAILMESSAGE& r, const MailAddress& a) {
        std::string user = UTF8TOANSI(a.local);
        // An '@' in the user text would make it read as a whole address.
        std::replace(user.begin(), user.end(), '@', '_');
        setFieldText(r.user, user);
        setFieldText(r.host, UTF8TOANSI(a.domain));
    }

    // Takes the Date field, else the date of the "From " line, else the present time, and turns it
    // into local time. The exporter's own headers then override stamp and date, each as a whole or
    // not at all.
    void setTimes(MAILMESSAGE& r) {
        std::int64_t utc = 0;
        bool have = parseMailDate(top.date, utc);
        if (!have && !top.date.empty()) problem("its date \"" + printable(top.date) + "\" is no date");
        if (!have && haveEnvelopeDate) have = true, utc = envelopeDate;
        if (!have) {
            problem("no date (given the time of the import)");
            utc = static_cast<std::int64_t>(std::time(nullptr));
        }
        const LocalTime t = localTimeOf(utc);
        TIMESTAMP stamp = {static_cast<std::uint8_t>(t.year % 100), static_cast<std::uint8_t>(t.month),
                           static_cast<std::uint8_t>(t.day),        static_cast<std::uint8_t>(t.hour),
                           static_cast<std::uint8_t>(t.minute),     static_cast<std::uint8_t>(t.second),
                           0,
                           0};
        TIMESTAMP given{};
        // Mail can carry anything in this header, so one number out of range rejects the whole
        // stamp. A hundredths value of 0xFF is let through besides 0 to 99.
        if (smallNumbers(trimmedView(top.xStamp), given) && given[STAMP_ZERO] == 0 && given[STAMP_MONTH] >= 1 &&
            given[STAMP_MONTH] <= 12 && given[STAMP_DAY] >= 1 && given[STAMP_DAY] <= 31 && given[STAMP_HOUR] < 24 &&
            given[STAMP_MINUTE] < 60 && given[STAMP_SECOND] < 60 &&
            (given[STAMP_HUNDREDTHS] < 100 || given[STAMP_HUNDREDTHS] == 0xFF))
            stamp = given;
        r.stamp = stamp;
        std::array<std::uint8_t, 5> date{};
        if (smallNumbers(trimmedView(top.xDate), date) && date[DATE_MONTH] >= 1 && date[DATE_MONTH] <= 12 &&
            date[DATE_DAY] >= 1 && date[DATE_DAY] <= 31 && date[DATE_HOUR] < 24 && date[DATE_MINUTE] < 60)
            r.date = date;
        else
            r.date = {stamp[STAMP_YEAR], stamp[STAMP_MONTH], stamp[STAMP_DAY], stamp[STAMP_HOUR], stamp[STAMP_MINUTE]};
    }

    void buildText(ImportedMessage& out) {
        while (!bodyLines.empty() && bodyLines.back().empty()) bodyLines.pop_back();
        // format=flowed lines of a grid's width are its lines as they stand.
        std::vector<std::string> lines;
        // Takes off the one blank that format=flowed puts before lines by space-stuffing (RFC
        // 3676); further blanks belong to the text.
        if (flowed)
            for (std::string& l : bodyLines)
                if (!l.empty() && l[0] == ' ') l.erase(0, 1);
        // Such lines can go into the grid one to one, which gives back an exported grid with its
        // own line breaks. Listed parts rule this out below, and everything is then joined and
        // wrapped anew.
        const bool asGrid = flowed && !delsp &&
                            std::all_of(bodyLines.begin(), bodyLines.end(),
                                        [](const std::string& l) { return l.size() <= TEXT_LINE_CHARS; });
        std::size_t given = 0;
        // Counted before the notes on listed parts are added. Blanks do not count, so that a
        // change in spacing alone is not taken for lost text when kept is compared below.
        for (const std::string& l : bodyLines)
            given += static_cast<std::size_t>(std::count_if(l.begin(), l.end(), [](char c) { return c != ' '; }));
        if (!listed.empty()) {
            bodyLines.emplace_back();
            for (const std::string& l : listed) bodyLines.push_back("[Not imported: " + l + "]");
            if (listedMore) bodyLines.push_back("[Not imported: " + std::to_string(listedMore) + " more parts]");
            problem("parts beyond the text and one attached file are listed in the text, not imported");
        }
        MESSAGETEXT& grid = out.text;
        grid = MESSAGETEXT{};
        if (asGrid && listed.empty()) {
            for (std::size_t i = 0; i < bodyLines.size() && i < TEXT_LINES; ++i) setLine(grid[i], bodyLines[i]);
            if (bodyLines.size() > TEXT_LINES) bodyCut = true;
        } else {
            // A line end closes a paragraph. A flowed line that ends in a blank gets none, because
            // its paragraph goes on: "one " and "two" become "one " and "two" with CRLF.
            for (std::string& l : bodyLines)
                if (!l.empty() && (!flowed || l.back() != ' ')) l += "\r\n";
            MESSAGELINESTOBUFFER(bodyLines, grid);
            std::size_t kept = 0;
            for (const TEXTLINE& l : grid) {
                const std::string_view t = lineText(l);
                kept += static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char c) { return c != ' '; }));
            }
            if (kept < given) bodyCut = true;
        }
        if (bodyCut) problem("its text is longer than the 300 lines of a message (cut there)");
    }
};

MailImporter::MailImporter(Input input, ImportOwner owner, ImportAttachment& attachment, Done done)
    : s_(std::make_unique<State>(input, std::move(owner), attachment, std::move(done))) {}
MailImporter::~MailImporter() = default;

void MailImporter::feed(std::string_view bytes) { s_->feed(bytes); }

void MailImporter::finish() {
    // Delivers a last line without a line end. pieceFirst covers a long line that stopped exactly
    // at a piece's end, where piece is empty but the line is still open.
    if (!s_->piece.empty() || !s_->pieceFirst) s_->linePiece(true);
    if (s_->pendingEmpty && s_->inMessage) s_->pendingEmpty = false;  // the mbox's last empty line
    s_->end();
}

// Includes bytes still waiting in piece, so it tells how far the input was taken, not where the
// last message ended.
std::int64_t MailImporter::bytesRead() const { return s_->offset; }
