// vlmail list, log and read: the logged-in user's folders as the main window and a
// view window show them, as text or as JSON.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressing/recipient_parse.h"
#include "compose/receipts.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "reading/message_status.h"
#include "resources/string_table.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "store/text_utils.h"
#include "vlmail_listing.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
// kUsage is for arguments that make no sense, kFailed for a session, folder or message that could
// not be had.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr long kListBlock = 4096;  // records a listing reads at a time
constexpr unsigned kMailLogName = 64;  // "Mail-Log"

// An unscoped enum over unsigned, so the entries pass to text and STRING without a cast.
enum : unsigned {
    kDate = 51, kTime = 52, kTo = 55, kFrom = 56, kSubject = 57, kStatus = 59,
    kNew = 65, kDraft = 66, kUnread = 67, kDelivered = 68, kRead = 69, kInTransit = 70, kUndeliverable = 71,
    kTextMissing = 76, kAttachment = 103, kBytes = 108,
};

constexpr const char* kListUsage =
    "usage: vlmail list [FOLDER] [--json]\n"
    "  The logged-in user's messages of FOLDER (NEW-Mail by default; Mail-Log, or one\n"
    "  of the user's folders), newest first, numbered by display index (0 = newest),\n"
    "  with the columns of the main window's list. The Mail-Log is shown as vlmail log\n"
    "  shows it.\n"
    "  --json: one JSON array, one message object a line: folder, index, status (the\n"
    "  record's letter), status_text (as listed), registered, from and to (user,\n"
    "  server, full_name; null where the record keeps none), subject, date (ISO 8601,\n"
    "  local time of the record; two-digit years 80-99 are 19xx, the rest 20xx), and\n"
    "  read_at (Mail-Log: when the receipt came) and attachment (name, size) or null.\n"
    "  Texts are in UTF-8.";
constexpr const char* kLogUsage =
    "usage: vlmail log [--json]\n"
    "  The registered mail log (Mail-Log): one entry per recipient of a registered\n"
    "  message, with its status as the list shows it: Unread, Read with the date and\n"
    "  time of reading, Delivered, In-Transit or Undeliverable. Read receipts that\n"
    "  have come in are collected first, as the mail program does before it shows\n"
    "  the log. --json as for vlmail list (vlmail list --help).";
constexpr const char* kReadUsage =
    "usage: vlmail read [FOLDER] INDEX [--peek]\n"
    "  Shows the message at display INDEX (0 = newest) of FOLDER (NEW-Mail by default)\n"
    "  with its text, as a view window shows it, and marks it read as the view window\n"
    "  does: an unread message outside the Mail-Log becomes read and, when it is\n"
    "  registered, its read receipt goes to the sender. --peek shows it and changes\n"
    "  nothing. Exit 1 when it could not be marked read or its receipt not posted.";

// Returns a std::string so that callers can join entries with +. Several functions below have a
// local or parameter also called text, which hides this one there.
std::string text(unsigned n) { return std::string(STRINGTABLETEXT(n)); }

std::string dateText(int month, int day, int year) {
    char out[32];
    BUILDDATE(out, month, day, year);
    return out;
}
std::string timeText(int hour, int minute) {
    char out[32];
    BUILDTIME(out, hour, minute);
    return out;
}

// mailboxDirectory: the current user's mailbox directory when the caller has it;
// nullptr looks it up.
std::uint32_t attachmentSize(const MAILMESSAGE& r, const std::string* mailboxDirectory) {
    // A listing passes the directory it looked up once; a single message can do without and have
    // it looked up. An empty path gives size 0.
    const std::string copy = mailboxDirectory ? MAILBOXFILEPATH(*mailboxDirectory, RECORDATTACHMENTNAME(r))
                                              : MAILBOXFILEPATH(RECORDATTACHMENTNAME(r));
    return copy.empty() ? 0 : GETFILESIZE(copy);
}

// Yields the document's original name with the size in brackets, or an empty string without an
// attachment. The name comes from the record, but the size is that of the copy in the mailbox,
// which is stored under another name.
std::string attachmentText(const MAILMESSAGE& r, const std::string* mailboxDirectory = nullptr) {
    if (RECORDATTACHMENTNAME(r).empty()) return "";
    std::string name;
    LSTRCPY_ORIG_DOCNAME(name, r);
    char size[64];
    // The table entry is itself the printf format, so it must hold exactly one conversion, for an
    // unsigned long; the cast matches that.
    std::snprintf(size, sizeof size, STRING(kBytes), static_cast<unsigned long>(attachmentSize(r, mailboxDirectory)));
    return name + " (" + size + ")";
}

// The other party as a reader names it: the addressee of the owner's own copy, the
// sender of a received one.
std::string partyText(const MAILMESSAGE& r) {
    const std::string address = RECORDADDRESS(r);
    if (r.own_mark == MARK_SET) return address;
    std::string name;
    GETMAILMESSAGEFULLNAME(r, name);
    // When the full name is the same as the address it is given once, not repeated in brackets.
    return name == address ? name : name + " (" + address + ")";
}

// ---- JSON ----------------------------------------------------------------------
void jsonString(std::string& out, std::string_view ansi) {
    out += '"';
    // Converted to UTF-8 first and escaped afterwards. The bytes of a multi-byte character are all
    // 0x80 or higher, so none of them is mistaken for a quote, backslash or control character.
    for (char c : ANSITOUTF8(ansi)) {
        // char may be signed; without this cast bytes from 0x80 up would be negative, fall below
        // 0x20 and be escaped one by one.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

// An ISO 8601 date and time from year modulo 100, month, day, hour, minute (and
// second when there is one); null for bytes that are no date.
void jsonDate(std::string& out, unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
              int second = -1) {
    // Zeroed date bytes fail on month 0 and give null. The default second of -1 passes this test
    // and later selects the form without seconds.
    if (year > 99 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        out += "null";
        return;
    }
    char text[40];
    // Two-digit years turn at 80: 79 becomes 2079, 80 becomes 1980. The longer form has 19
    // characters and two quotes, well within the buffer.
    if (second < 0)
        std::snprintf(text, sizeof text, "\"%04u-%02u-%02uT%02u:%02u\"", (year < 80 ? 2000 : 1900) + year, month, day,
                      hour, minute);
    else
        std::snprintf(text, sizeof text, "\"%04u-%02u-%02uT%02u:%02u:%02d\"", (year < 80 ? 2000 : 1900) + year,
                      month, day, hour, minute, second);
    out += text;
}

// A null fullName writes JSON null, meaning the record keeps no such name; an empty string would
// be written as "".
void jsonParty(std::string& out, std::string_view user, std::string_view server, const std::string* fullName) {
    out += "{\"user\":";
    jsonString(out, user);
    out += ",\"server\":";
    jsonString(out, server);
    out += ",\"full_name\":";
    if (fullName) jsonString(out, *fullName);
    else out += "null";
    out += '}';
}
}  // namespace

std::string oneLineText(std::string_view text) {
    std::string out(text);
    // Each character is replaced one for one, so the length stays the same. The cast keeps
    // accented ANSI letters, negative as signed char, from being replaced.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return out;
}

std::string statusText(const MAILMESSAGE& r, bool mailLog) {
    // In an ordinary folder only unread and draft messages carry a text; a read one gives an empty
    // string.
    if (!mailLog) return r.status == STATUS_UNREAD ? text(kNew) : r.status == STATUS_DRAFT ? text(kDraft) : "";
    switch (r.status) {
    case STATUS_DELIVERED: return text(kDelivered);
    case STATUS_INTRANSIT: return text(kInTransit);
    case STATUS_UNREAD: return text(kUnread);
    case STATUS_UNDELIVERABLE: return text(kUndeliverable);
    case STATUS_READ:
        // The stamp is used for this status alone; it holds the time of reading, separate from the
        // record's own date.
        return text(kRead) + " " + dateText(r.stamp[STAMP_MONTH], r.stamp[STAMP_DAY], r.stamp[STAMP_YEAR]) + " " +
               timeText(r.stamp[STAMP_HOUR], r.stamp[STAMP_MINUTE]);
    // An unknown status letter gives an empty text, and readCommand then leaves out its status
    // line.
    default: return "";
    }
}

// A Mail-Log row shows the stripped user field of the record, other folders the full name.
std::string partyColumn(const MAILMESSAGE& r, bool mailLog) {
    std::string party;
    if (mailLog) {
        party = RECORDUSERTEXT(r);
        STRSTRIP(party);
    } else {
        GETMAILMESSAGEFULLNAME(r, party);
    }
    return party;
}

std::string listDate(const MAILMESSAGE& r) { return dateText(r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_YEAR]); }
std::string listTime(const MAILMESSAGE& r) { return timeText(r.date[DATE_HOUR], r.date[DATE_MINUTE]); }

// Builds the object strictly by appending. Each key after the first brings its own leading comma,
// so the optional read_at can be put in without touching its neighbours.
void appendMessageJson(std::string& out, const MAILMESSAGE& r, std::string_view folder, long index,
                       const std::string& mailboxDirectory) {
    const bool mailLog = isMailLog(folder);
    out += "{\"folder\":";
    jsonString(out, folder);
    out += ",\"index\":" + std::to_string(index) + ",\"status\":";
    // A zero status byte becomes an empty string and not a string holding a NUL.
    jsonString(out, r.status ? std::string(1, r.status) : std::string());
    out += ",\"status_text\":";
    jsonString(out, statusText(r, mailLog));
    out += r.registered == REGISTERED_YES ? ",\"registered\":true" : ",\"registered\":false";

    // The record names the other party; the user logged in is the one.
    std::string user, server;
    PARSEMSGRECIPIENT(RECORDADDRESS(r), user, server);
    // When the address yields no user, user and server are both taken from the raw fields, so the
    // pair does not mix two sources.
    if (user.empty()) {
        user = RECORDUSERTEXT(r);
        server = FIELDTEXT(r.host);
    }
    const std::string me(FIELDTEXT(CURRENT_FULLNAME, sizeof CURRENT_FULLNAME));
    const std::string_view myUser = FIELDTEXT(CURRENT_USER, sizeof CURRENT_USER);
    const std::string_view myServer = FIELDTEXT(CURRENT_SERVER, sizeof CURRENT_SERVER);
    // Mail-Log entries concern mail the user sent, so they count as own whatever their own_mark
    // says.
    const bool own = mailLog || r.own_mark == MARK_SET;
    std::string name;
    if (!own) GETMAILMESSAGEFULLNAME(r, name);
    out += ",\"from\":";
    // The same two parties fill from and to, swapped by own. For own mail the addressee's full
    // name goes out as null.
    if (own) jsonParty(out, myUser, myServer, &me);
    else jsonParty(out, user, server, &name);
    out += ",\"to\":";
    if (own) jsonParty(out, user, server, nullptr);
    else jsonParty(out, myUser, myServer, &me);

    out += ",\"subject\":";
    jsonString(out, FIELDTEXT(r.subject));
    out += ",\"date\":";
    jsonDate(out, r.date[DATE_YEAR], r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_HOUR], r.date[DATE_MINUTE]);
    // The read_at key appears in Mail-Log objects only, and is null there until the status is
    // read.
    if (mailLog) {
        out += ",\"read_at\":";
        if (r.status == STATUS_READ)
            jsonDate(out, r.stamp[STAMP_YEAR], r.stamp[STAMP_MONTH], r.stamp[STAMP_DAY], r.stamp[STAMP_HOUR],
                     r.stamp[STAMP_MINUTE], r.stamp[STAMP_SECOND]);
        else
            out += "null";
    }
    out += ",\"attachment\":";
    if (RECORDATTACHMENTNAME(r).empty()) {
        out += "null";
    } else {
        std::string document;
        LSTRCPY_ORIG_DOCNAME(document, r);
        out += "{\"name\":";
        jsonString(out, document);
        out += ",\"size\":" + std::to_string(attachmentSize(r, &mailboxDirectory)) + "}";
    }
    out += '}';
}

bool parseIndex(const std::string& text, long& index) {
    char* end = nullptr;
    index = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused, as are an empty text and -1. A number too large for
    // long comes back as LONG_MAX, passes here and is then refused by the callers' comparison with
    // the message count.
    if (!end || *end != '\0' || text.empty() || index < 0) {
        complain("not a message number: " + text);
        return false;
    }
    return true;
}

bool nameFolder(const std::string& given, std::string& folder, std::string& path) {
    folder = folderOrInbox(given);
    // folder and path are filled in even when the function then fails, and the complaint uses the
    // resolved folder name. The open that follows is just a test for existence; its result is not
    // kept.
    path = mailFolderPath(folder);
    // The inbox and the mail log exist once mail came; any other folder must be there.
    if (path.empty() || (!isProtectedFolder(folder) && !DOSOPEN(path, DosAccess::Read, DosShare::DenyNone))) {
        complain("no folder named " + folder);
        return false;
    }
    return true;
}

bool openFolder(const std::vector<std::string>& args, std::size_t folderArgs, std::string& folder, std::string& path,
                WorkstationSession& session) {
    // The folder is resolved only once the session is open. A folderArgs of 0 passes an empty
    // name, which folderOrInbox turns into the inbox; otherwise args[0] is the folder.
    return openSession(session) && nameFolder(folderArgs ? args[0] : std::string(), folder, path);
}

// args must hold at least the index as its last element, and index must be that element parsed,
// since the complaint quotes it. A false result has already been reported; a missing text is no
// failure and is told through textMissing.
bool readMessage(const std::vector<std::string>& args, long index, WorkstationSession& session, std::string& folder,
                 MAILMESSAGE& record, MESSAGETEXT& text, bool& textMissing, long* count) {
    std::string path;
    if (!openFolder(args, args.size() - 1, folder, path, session)) return false;
    const long n = GETMAILMESSAGECOUNT(path);
    if (index >= n) {
        complain(folder + " has no message " + args.back());
        return false;
    }
    textMissing = GETMAILMESSAGE(path, record, &text, index, n) < 0;
    // Hands out the count the index was checked against, so that readCommand marks the message
    // using the same pair.
    if (count) *count = n;
    return true;
}

namespace {
// The lines of a listing, columns padded as "%4s  %-16s %-30s %-40s %-9s %-9s %s"
// would pad them, gathered and written out in large pieces; one message one line.
class ListingLines {
public:
    // A row is added before the size is tested, so the buffer can pass the limit by a row; the
    // extra 1024 bytes usually spare it a reallocation.
    ListingLines() { buffer_.reserve(kFlushAt + 1024); }
    // The last rows rarely fill a piece, so they are written here when the listing returns.
    ~ListingLines() { flush(); }
    ListingLines(const ListingLines&) = delete;
    ListingLines& operator=(const ListingLines&) = delete;

    void row(std::string_view index, std::string_view status, std::string_view party, std::string_view subject,
             std::string_view date, std::string_view time, std::string_view attachment) {
        column(index, 4, true);
        buffer_ += "  ";
        // The first element is spelled out as a pair to fix the type of the list; the others
        // follow it. The widths are minimums, so a longer subject is not cut but pushes the later
        // columns right.
        for (const auto& [text, width] : {std::pair{status, 16}, {party, 30}, {subject, 40}, {date, 9}, {time, 9}}) {
            column(text, width, false);
            buffer_ += ' ';
        }
        printable(attachment);
        buffer_ += '\n';
        if (buffer_.size() >= kFlushAt) flush();
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    void printable(std::string_view text) {
        // Only the part just appended is cleaned. Starting from 0 would also turn the newlines
        // that end earlier rows into '?'.
        const std::size_t at = buffer_.size();
        buffer_ += text;
        for (std::size_t i = at; i < buffer_.size(); ++i)
            if (static_cast<unsigned char>(buffer_[i]) < 0x20) buffer_[i] = '?';
    }
    void column(std::string_view text, std::size_t width, bool right) {
        // The comparison guards an unsigned subtraction: 45 characters in a width of 40 give 0 and
        // not a huge number.
        const std::size_t pad = text.size() < width ? width - text.size() : 0;
        if (!right) printable(text);
        buffer_.append(pad, ' ');
        if (right) printable(text);
    }
    std::string buffer_;
};

// Lists the folder the arguments name (the first positional one, else the inbox).
int listing(const std::vector<std::string>& args, const char* usage, bool folderAllowed) {
    CommandArguments given;
    int rc = kOk;
    if (!parseCommandArguments(args, usage, {"--json"}, given, rc)) return rc;
    const bool json = given.has("--json");
    std::vector<std::string>& positional = given.positional;
    // For log no positional argument is allowed; the Mail-Log's name is added afterwards, so that
    // openFolder finds a folder in first place as it does for list.
    if (positional.size() > (folderAllowed ? 1u : 0u)) return badUsage("too many arguments", usage);
    if (!folderAllowed) positional.emplace_back(STRINGTABLETEXT(kMailLogName));

    ConsoleBoxes boxes(json ? ConsoleBoxes::Shown::Held : ConsoleBoxes::Shown::AsTheyCome);
    WorkstationSession session;
    std::string folder, path;
    // All positional arguments are folder arguments here, so their full number is passed, not one
    // less as where an index follows.
    if (!openFolder(positional, positional.size(), folder, path, session)) return kFailed;

    const bool mailLog = isMailLog(folder);
    // What has come back of registered mail shows as the mail program shows it.
    if (mailLog) ANYTHINGNEW();
    // Taken after the receipts have been collected, which can change the log, and then kept for
    // the whole listing.
    const long count = GETMAILMESSAGECOUNT(path);
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    // One bindery request for the list, not one per attachment row, and the records
    // in large blocks, one read each.
    const std::string mailboxDirectory = count > 0 ? CURRENTMAILBOXDIRECTORY() : std::string();
    // Sized to the folder but never above one block: 10 messages give 10 records, 10000 give 4096,
    // an empty folder none.
    std::vector<MAILMESSAGE> block(static_cast<std::size_t>(std::clamp(count, 0L, kListBlock)));
    const auto forEach = [&](auto&& each) {
        for (long p = 0; p < count; ++p) {
            // A new block is read whenever k returns to 0: 5000 messages are read at p = 0 and p =
            // 4096. The second block holds 904 fresh records and the loop ends there. The record
            // passed on is overwritten by the next read, so it must not be kept.
            const std::size_t k = static_cast<std::size_t>(p % kListBlock);
            if (k == 0) GETMAILMESSAGEPAGE(path, block, p, count, &file);
            each(p, block[k]);
        }
    };
    if (json) {
        // Created only now, so that an earlier failure leaves no lone "[" on the output. Its
        // destructor writes the closing bracket; an empty folder gives "[]".
        JsonArray out;
        forEach([&](long p, const MAILMESSAGE& r) {
            appendMessageJson(out.next(), r, folder, p, mailboxDirectory);
            out.flushIfFull();
        });
        return kOk;
    }
    std::printf("%s of %s @ %s: %ld\n", folder.c_str(), CURRENT_USER, CURRENT_SERVER, count);
    ListingLines out;
    // The headings go through the same row function as the messages, so the widths agree. For the
    // Mail-Log the time heading and the time cells are both empty.
    out.row("", text(kStatus), text(mailLog ? kTo : kFrom), text(kSubject), text(kDate), mailLog ? "" : text(kTime),
            text(kAttachment));
    forEach([&](long p, const MAILMESSAGE& r) {
        char index[24];
        std::snprintf(index, sizeof index, "%ld", p);
        out.row(index, statusText(r, mailLog), partyColumn(r, mailLog), FIELDTEXT(r.subject), listDate(r),
                mailLog ? std::string() : listTime(r), attachmentText(r, &mailboxDirectory));
    });
    return kOk;
}
}  // namespace

int listCommand(const std::vector<std::string>& args) { return listing(args, kListUsage, true); }
int logCommand(const std::vector<std::string>& args) { return listing(args, kLogUsage, false); }

// Shows the message first and changes its state last. Failures up to the reading return before
// anything is printed.
int readCommand(const std::vector<std::string>& args) {
    CommandArguments given;
    int rc = kOk;
    if (!parseCommandArguments(args, kReadUsage, {"--peek"}, given, rc)) return rc;
    const bool peek = given.has("--peek");
    const std::vector<std::string>& positional = given.positional;
    if (positional.empty() || positional.size() > 2) return badUsage("give the message as [FOLDER] INDEX", kReadUsage);
    long index = 0;
    if (!parseIndex(positional.back(), index)) return kUsage;
    ConsoleBoxes boxes;
    WorkstationSession session;
    std::string folder;
    MAILMESSAGE r;
    MESSAGETEXT grid;
    bool textMissing = false;
    long count = 0;
    if (!readMessage(positional, index, session, folder, r, grid, textMissing, &count)) return kFailed;
    // The same rule as in the JSON output: own copies and Mail-Log entries are from the user,
    // others are to the user.
    const bool own = r.own_mark == MARK_SET || isMailLog(folder);
    const std::string me = std::string(CURRENT_FULLNAME) + " (" + CURRENT_USER + " @ " + CURRENT_SERVER + ")";
    std::printf("%-12s %s\n", text(kFrom).c_str(), oneLineText(own ? me : partyText(r)).c_str());
    std::printf("%-12s %s\n", text(kTo).c_str(), oneLineText(own ? partyText(r) : me).c_str());
    std::printf("%-12s %s  %s\n", text(kDate).c_str(), listDate(r).c_str(), listTime(r).c_str());
    std::printf("%-12s %s\n", text(kSubject).c_str(), oneLineText(FIELDTEXT(r.subject)).c_str());
    const std::string status = statusText(r, isMailLog(folder));
    // The registered mark hangs on the status, so a message without a status text shows neither.
    if (!status.empty()) std::printf("%-12s %s%s\n", text(kStatus).c_str(), status.c_str(),
                                     r.registered == REGISTERED_YES ? " (registered)" : "");
    const std::string attachment = attachmentText(r);
    if (!attachment.empty()) std::printf("%-12s %s\n", text(kAttachment).c_str(), oneLineText(attachment).c_str());
    std::printf("\n");
    if (textMissing) {
        std::printf("%s\n", text(kTextMissing).c_str());
    } else {
        std::string body;
        // The text comes out of the grid in the OEM character set and is converted in place before
        // it is printed.
        MESSAGEBUFFERTOTEXT(grid, body);
        OEMTOANSI(body);
        for (char c : body)
            if (c != '\r') std::putchar(c);
    }
    // Flushed before the marking below, so the text has left the buffer by the time the message
    // changes and a receipt may go out.
    std::fflush(stdout);
    // Shown now: marked read as a view window marks it after its first paint.
    if (peek || !marksReadWhenShown(r, folder)) return kOk;
    // Zero means the message was not marked, a negative result that it was marked but its receipt
    // was not posted. Both end in a refusal although the message has been shown.
    const int marked = UPDATEMESSAGEREAD(folder, index, count);
    if (marked == 0) return boxes.refuse("message " + positional.back() + " of " + folder + " could not be marked read");
    if (marked < 0) return boxes.refuse("the message is marked read, but its read receipt was not posted");
    return kOk;
}

}  // namespace vlmail
