// vlmail: the mail tool for administrators and scripts. Lists, shows and appends
// the records of a folder file (MAIL.DAT, MAIL.LOG, *.FLD) through the same record
// operations as the client, so what it writes any workstation can read; the mail
// commands work as the logged-in user of the workstation.
//
// Exit codes: 0 done; 1 refused or failed, with one line of reason on standard
// error (also an append to a folder another workstation holds through the retry);
// 2 bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_file.h"
#include "store/codepage.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "store/text_utils.h"
#include "vlmail_session.h"

namespace {

// The commands return these straight to main, and failure() and usageError() supply the matching
// code, so a reason and an exit code leave together.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Printed with fputs, which adds no line end, so the text carries its own final newline. The texts
// for single commands below go through puts, which adds one, and therefore end without it.
const char kUsageText[] =
    "usage: vlmail COMMAND [ARGS]      (vlmail COMMAND --help tells more)\n"
    "\n"
    "Folder files, named by a host path or a DOS path:\n"
    "  dump FOLDERFILE                     every message, one line each\n"
    "  show FOLDERFILE INDEX               one message with its whole text\n"
    "  append FOLDERFILE --subject S --from-user U --from-server S [--from-name N]\n"
    "         [--registered] [--text-file F] [--attach FILE]\n"
    "                                      appends an unread message, as a delivery does\n"
    "\n"
    "Mail of the user logged in at this workstation (NWROOT, NWSTATION; VLSERVER):\n"
    "  send --to A [--cc A] [--bcc A] --subject S [--text-file F] [--attach FILE]\n"
    "       [--registered]                 sends a message (text on standard input)\n"
    "  list [FOLDER] [--json]              a folder's messages, newest first\n"
    "  log [--json]                        the Mail-Log with each entry's status\n"
    "  read [FOLDER] INDEX [--peek]        one message; marks it read (and posts the\n"
    "                                      read receipt of registered mail)\n"
    "  reply [FOLDER] INDEX [--quote] ...  answers a message (Mail-Log: resends it)\n"
    "  forward [FOLDER] INDEX --to A ...   passes a message on\n"
    "  delete [FOLDER] INDEX               deletes a message with its own files\n"
    "  file [FOLDER] INDEX TARGET          moves a message into a folder of the user's\n"
    "  folders [list | create | modify | delete ...]\n"
    "                                      the user's own folders\n"
    "  search [--from TEXT] [--text WORDS] [--folder FOLDER]... [--json]\n"
    "                                      messages by sender or words\n"
    "  export FOLDER --mbox FILE | --eml DIR\n"
    "                                      a folder's messages as an mbox file or as\n"
    "                                      one .eml file each\n"
    "  import --mbox FILE FOLDER           the messages of an mbox file into a folder\n"
    "  nick [list | add | delete ...]      the personal address book\n"
    "  list-file [list | show | save | delete ...]\n"
    "                                      the personal mailing lists\n"
    "  lists                               the mailing lists, as list-file list\n"
    "\n"
    "FOLDER is NEW-Mail (the default), Mail-Log or a folder of the user's; INDEX is a\n"
    "display index, 0 = the newest message. Texts are shown and taken in the Windows\n"
    "ANSI set (JSON: UTF-8) and stored in the OEM set, as the mail program does.\n"
    "Exit codes: 0 done; 1 refused or failed, with one line of reason on standard\n"
    "error; 2 bad usage.\n";

// Also serves main as the sign that the command is known: a command without such a text is refused
// as unknown.
const char kDumpUsage[] =
    "usage: vlmail dump FOLDERFILE\n"
    "  One line per message of the folder file, newest first: display index, date,\n"
    "  status, registered, sender or addressee, subject, attachment, overflow file,\n"
    "  number of text lines. Overflow text files and attachment copies are looked\n"
    "  up in the folder file's directory.";
const char kShowUsage[] =
    "usage: vlmail show FOLDERFILE INDEX\n"
    "  The message at display index INDEX (0 = newest) of the folder file with its\n"
    "  whole text; nothing is changed.";
const char kAppendUsage[] =
    "usage: vlmail append FOLDERFILE --subject S --from-user U --from-server S\n"
    "                     [--from-name N] [--registered] [--text-file F] [--attach FILE]\n"
    "  Appends an unread message to the folder file, as a delivery does; the text\n"
    "  file's lines are word-wrapped at 76 columns, the file to attach is copied\n"
    "  beside the folder file.";

// Returns kUsage so that a caller can print and leave in one statement. The hint follows on the
// same line, so the message must not end in a newline of its own.
int usageError(const char* message) {
    std::fprintf(stderr, "vlmail: %s (try vlmail --help)\n", message);
    return kUsage;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "vlmail: %s\n", message.c_str());
    return kFailed;
}

// A trial open for reading that denies other stations nothing. A file that exists but cannot be
// opened counts as absent too, which is why the callers report "cannot open" and not "not found".
// dump and show ask this before they count messages.
bool folderExists(const std::string& folder) {
    return DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone).isOpen();
}

// RECORDADDRESS, but a record without a host shows its user text alone.
std::string addressText(const MAILMESSAGE& r) {
    // Without this case a record whose host field is empty would go through the full address form
    // with nothing to put behind the user.
    if (FIELDTEXT(r.host).empty()) return std::string(RECORDUSERTEXT(r));
    return RECORDADDRESS(r);
}

// The own mark decides the direction: a record carrying MARK_SET is shown by its addressee, any
// other by its sender, with the full name first and the address in parentheses.
std::string party(const MAILMESSAGE& r) {
    if (r.own_mark == MARK_SET) return "To: " + addressText(r);
    std::string name;
    GETMAILMESSAGEFULLNAME(r, name);
    return "From: " + name + " (" + addressText(r) + ")";
}

// The remainder keeps every part at two digits, so a year field of 105 shows as 05. Five pairs and
// four separators make 14 characters, well inside the buffer.
std::string dateText(const MAILMESSAGE& r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u %02u:%02u", r.date[DATE_YEAR] % 100u, r.date[DATE_MONTH] % 100u,
                  r.date[DATE_DAY] % 100u, r.date[DATE_HOUR] % 100u, r.date[DATE_MINUTE] % 100u);
    return buf;
}

// The cast matters where char is signed: an OEM letter such as 0x84 would be negative there,
// compare below 0x20 and be shown as '?'. Only real control characters are replaced.
char printable(char c) { return static_cast<unsigned char>(c) < 0x20 ? '?' : c; }

// Replaces one character by one, so the length stays. A line break or tab inside a stored field
// can then neither split a message's line nor shift it.
std::string clean(std::string_view s) {
    std::string out;
    for (char c : s) out += printable(c);
    return out;
}

// Counts the messages once and walks the display indexes 0 to n - 1 with that same count. A
// message appended by another station during the walk is therefore not listed, and an empty folder
// gives the heading alone.
int dump(const std::string& folder) {
    if (!folderExists(folder)) return failure("cannot open folder file " + folder);
    const long n = GETMAILMESSAGECOUNT(folder);
    std::printf("%s: %ld message%s\n", folder.c_str(), n, n == 1 ? "" : "s");
    // One handle serves the whole walk and is lent to each GETMAILMESSAGE call; show(), which
    // needs a single record, passes none.
    DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
    for (long p = 0; p < n; ++p) {
        MAILMESSAGE r;
        MESSAGETEXT text;
        // A negative result does not end the listing: it is read as a missing overflow file, and
        // the line still shows the record's other fields with a question mark for the line count.
        const int rc = GETMAILMESSAGE(folder, r, &text, p, n, &open);
        std::string attachment = "-";
        // An empty stored name means no attachment. Otherwise the original document name comes
        // first and the name of the stored copy follows in brackets.
        if (r.attachment_name[0]) {
            std::string shown;
            LSTRCPY_ORIG_DOCNAME(shown, r);
            attachment = clean(shown) + " [" + clean(RECORDATTACHMENTNAME(r)) + "]";
        }
        const std::string overflow = r.isOverflow() ? clean(RECORDOVERFLOWNAME(r)) : "-";
        std::string lines = std::to_string(COUNTMESSAGELINES(text));
        if (rc < 0) lines = "? (overflow file missing)";
        // A zero status or registered byte is shown as '-', because %c would write the zero byte
        // itself into the output.
        std::printf("%4ld  %s  %c  %c  %s  Subject: %s  Attachment: %s  Overflow: %s  Lines: %s\n", p,
                    dateText(r).c_str(), r.status ? printable(r.status) : '-',
                    r.registered ? printable(r.registered) : '-', clean(party(r)).c_str(),
                    clean(FIELDTEXT(r.subject)).c_str(), attachment.c_str(), overflow.c_str(), lines.c_str());
    }
    return kOk;
}

// Checks the number's form, the folder and the range in that order, so a mistyped index is bad
// usage (2) while an index beyond the folder's end is a failure (1).
int show(const std::string& folder, const char* indexText) {
    char* end = nullptr;
    const long p = std::strtol(indexText, &end, 10);
    // strtol turns "" into 0 without complaint, so the empty text is tested on its own, or it
    // would show message 0. "12x" stops at the x and is refused here; "-1" passes and is caught by
    // the range check below.
    if (!*indexText || *end) return usageError("INDEX must be a number");
    if (!folderExists(folder)) return failure("cannot open folder file " + folder);
    const long n = GETMAILMESSAGECOUNT(folder);
    if (p < 0 || p >= n)
        return failure("no message " + std::string(indexText) + " in " + folder + " (it holds " + std::to_string(n) +
                       ", display indexes 0 to " + std::to_string(n - 1) + ")");
    MAILMESSAGE r;
    MESSAGETEXT text;
    const int rc = GETMAILMESSAGE(folder, r, &text, p, n);
    std::printf("Date: %s\nStatus: %c\nRegistered: %c\n%s\nSubject: %s\n", dateText(r).c_str(),
                r.status ? printable(r.status) : '-', r.registered ? printable(r.registered) : '-',
                clean(party(r)).c_str(), clean(FIELDTEXT(r.subject)).c_str());
    if (r.attachment_name[0]) {
        std::string shown;
        LSTRCPY_ORIG_DOCNAME(shown, r);
        std::printf("Attachment: %s [%s]\n", clean(shown).c_str(), clean(RECORDATTACHMENTNAME(r)).c_str());
    }
    // The warning goes to standard error and the command carries on: the heading is already
    // printed, whatever text was read follows, and the exit code stays 0.
    if (rc < 0) std::fprintf(stderr, "vlmail: overflow text file %s is missing\n", clean(RECORDOVERFLOWNAME(r)).c_str());
    std::printf("\n");
    // Converts each line over its fixed width while the text is still a grid, before the lines are
    // joined into one string.
    for (TEXTLINE& line : text) OEMTOANSIBUFF(line.data(), TEXT_LINE_CHARS);
    std::string body;
    MESSAGEBUFFERTOTEXT(text, body);
    // Carriage returns are dropped, so a CR LF pair in the body reaches standard output as LF
    // alone.
    for (char c : body)
        if (c != '\r') std::putchar(c);
    return kOk;
}

// Reads the whole file into memory and splits it at line feeds, giving OEM lines without line ends
// for MESSAGELINESTOBUFFER. False means the file could not be opened; a read that returns zero or
// less just ends the loop, so an empty file succeeds with no lines.
bool readTextFile(const std::string& path, std::vector<std::string>& lines) {
    DosFile f = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!f) return false;
    std::string all;
    char buf[4096];
    for (std::int64_t n; (n = f.read(buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    std::string line;
    for (char c : all) {
        if (c == '\n') {
            // Takes the CR of a CR LF pair away, so "abc\r\n" and "abc\n" both give "abc".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else if (c != '\0') {
            // A tab becomes a single blank and is not expanded to a tab stop; zero bytes are left
            // out altogether.
            line += c == '\t' ? ' ' : c;
        }
    }
    // Picks up a last line that has no line feed: "a\nb" gives two lines. After "a\n" the
    // remainder is empty, so no extra blank line appears.
    if (!line.empty()) lines.push_back(line);
    for (std::string& l : lines) {
        // Typed lines end at hard breaks: a trailing blank would read as a wrap.
        while (!l.empty() && l.back() == ' ') l.pop_back();
        ANSITOOEM(l);
    }
    return true;
}

// Copies a value into a fixed field and refuses one that would leave no room for the closing zero:
// a field of 20 bytes takes at most 19 characters. No zero is written, so the field must be
// zero-filled beforehand, as append() does with its record.
template <std::size_t N>
bool putField(std::array<char, N>& field, std::string_view value, const char* what) {
    if (value.size() >= N) {
        std::fprintf(stderr, "vlmail: %s is longer than %zu characters\n", what, N - 1);
        return false;
    }
    std::memcpy(field.data(), value.data(), value.size());
    return true;
}

// Takes only the arguments behind the folder file. Everything that can be refused, from the
// options to the file to attach, is checked before APPENDMAILMESSAGE is called, so a refusal up to
// there leaves the folder as it was.
int append(const std::string& folder, int argc, char** argv) {
    std::string subject, fromUser, fromServer, fromName, textFile, attach;
    bool haveSubject = false, registered = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Moves the loop's own index onto the value, so the next round does not take it for an
        // option. The value is accepted whatever it looks like: "--subject --registered" gives the
        // subject "--registered".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--subject") ok = haveSubject = value(subject);
        else if (a == "--from-user") ok = value(fromUser);
        else if (a == "--from-server") ok = value(fromServer);
        else if (a == "--from-name") ok = value(fromName);
        else if (a == "--text-file") ok = value(textFile);
        else if (a == "--attach") ok = value(attach);
        else if (a == "--registered") registered = true;
        else return usageError(("unknown option " + std::string(a)).c_str());
        if (!ok) return usageError(("option " + std::string(a) + " needs a value").c_str());
    }
    // The subject may be empty as long as the option was given, hence its own flag; the user and
    // the server must have text.
    if (!haveSubject || fromUser.empty() || fromServer.empty())
        return usageError("append needs --subject, --from-user and --from-server");

    // The zero fill is needed: putField() writes no terminator, and a field left out, such as the
    // sender name, must read as empty.
    MAILMESSAGE r{};
    // Converted before putField() measures it, so the length checked is that of the text stored.
    ANSITOOEM(subject);
    if (!putField(r.subject, subject, "the subject") || !putField(r.user, fromUser, "the user name") ||
        !putField(r.host, fromServer, "the server name") || !putField(r.from_name, fromName, "the sender name"))
        return kUsage;
    SETMAILMESSAGECURRENTTIME(r);
    BUILDTIMESTAMP(r.stamp);
    r.status = STATUS_UNREAD;
    r.registered = registered ? REGISTERED_YES : REGISTERED_NO;

    // Stays all zero when no text file is named, and the message is then appended with an empty
    // text.
    MESSAGETEXT text{};
    if (!textFile.empty()) {
        std::vector<std::string> lines;
        if (!readTextFile(textFile, lines)) return failure("cannot read text file " + textFile);
        MESSAGELINESTOBUFFER(lines, text);
    }
    if (!attach.empty()) {
        // Tried here so that an unreadable file gets a reason of its own instead of the general
        // one for a failed append.
        if (!DOSOPEN(attach, DosAccess::Read, DosShare::DenyNone)) return failure("cannot open file to attach " + attach);
        // A colon counts as a separator too, so "C:\DOCS\A.TXT" and "F:A.TXT" both give "A.TXT".
        // Without any separator the whole argument is the name.
        const std::size_t cut = attach.find_last_of("\\/:");
        const std::string base = cut == std::string::npos ? attach : attach.substr(cut + 1);
        // A name longer than the field is cut to its size and not refused, unlike the values that
        // go through putField(). The append itself still gets the full path in attach.
        std::memcpy(r.document_name.data(), base.data(), std::min(base.size(), r.document_name.size()));
    }
    if (APPENDMAILMESSAGE(folder, r, text, attach) != 1)
        return failure("could not append to " + folder + " (the folder is busy or cannot be written)");
    // The count is read again after the append, so it includes the new message and any that other
    // stations added meanwhile.
    std::printf("appended to %s (%ld messages)\n", folder.c_str(), GETMAILMESSAGECOUNT(folder));
    return kOk;
}

}  // namespace

// Tries the general help first, then the mail commands, and last the three folder file commands,
// which work without a workstation session.
int main(int argc, char** argv) {
    if (argc < 2) return usageError("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    int rc = 0;
    // True means the command was known there, and rc then holds its exit code, even if it failed.
    // These commands see to their own --help.
    if (VLMAILMAILBOXCOMMAND(command, std::vector<std::string>(argv + 2, argv + argc), rc)) return rc;
    const char* usage = command == "dump" ? kDumpUsage : command == "show" ? kShowUsage
                      : command == "append" ? kAppendUsage : nullptr;
    if (!usage) return usageError(("unknown command " + std::string(command)).c_str());
    // Looks at all arguments before any is used, so "vlmail dump --help" does not take --help for
    // a folder file. An option's value of exactly "-h" brings up the help as well.
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(usage);
            return kOk;
        }
    if (argc < 3) return usageError("no folder file given");
    const std::string folder = argv[2];
    // The files a record names lie beside its folder file.
    SETMAILBOXDIRECTORYSOURCE([folder] { return FOLDERDIRECTORY(folder); });
    if (command == "dump") {
        // argc counts the program and the command too: "vlmail dump F" makes 3, and show with its
        // index makes 4.
        if (argc != 3) return usageError("dump takes one folder file");
        return dump(folder);
    }
    if (command == "show") {
        if (argc != 4) return usageError("show takes a folder file and a display index");
        return show(folder, argv[3]);
    }
    // Only append can be left here, since any other command had no usage text and was refused
    // above.
    return append(folder, argc - 3, argv + 3);
}
