// vlmail list and vlmail read: the logged-in user's folders as the main window and
// a view window show them, as text.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "resources/string_table.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/codepage.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "store/text_utils.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr unsigned kMailLogName = 64;  // "Mail-Log"
constexpr long kListBlock = 4096;       // records a listing reads at a time

enum : unsigned {
    kDate = 51, kTime = 52, kTo = 55, kFrom = 56, kSubject = 57, kStatus = 59,
    kNew = 65, kDraft = 66, kUnread = 67, kDelivered = 68, kRead = 69, kInTransit = 70, kUndeliverable = 71,
    kTextMissing = 76, kAttachment = 103, kBytes = 108,
};

std::string text(unsigned n) { return std::string(STRINGTABLETEXT(n)); }

bool isMailLog(const std::string& folder) { return NAMESEQUAL(folder, STRINGTABLETEXT(kMailLogName)); }

bool folderPath(const std::string& folder, std::string& path) {
    std::array<char, MAILBOXPATH_ROOM> p{};
    if (!BUILDFILENAME(p, CURRENT_USER, folder)) return false;
    path = p.data();
    return true;
}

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

std::string statusText(const MAILMESSAGE& r, bool mailLog) {
    if (!mailLog) return r.status == STATUS_UNREAD ? text(kNew) : r.status == STATUS_DRAFT ? text(kDraft) : "";
    switch (r.status) {
    case STATUS_DELIVERED: return text(kDelivered);
    case STATUS_INTRANSIT: return text(kInTransit);
    case STATUS_UNREAD: return text(kUnread);
    case STATUS_UNDELIVERABLE: return text(kUndeliverable);
    case STATUS_READ:
        return text(kRead) + " " + dateText(r.stamp[STAMP_MONTH], r.stamp[STAMP_DAY], r.stamp[STAMP_YEAR]) + " " +
               timeText(r.stamp[STAMP_HOUR], r.stamp[STAMP_MINUTE]);
    default: return "";
    }
}

// mailboxDirectory: the current user's mailbox directory when the caller has it;
// nullptr looks it up.
std::string attachmentText(const MAILMESSAGE& r, const std::string* mailboxDirectory = nullptr) {
    if (RECORDATTACHMENTNAME(r).empty()) return "";
    std::string name;
    LSTRCPY_ORIG_DOCNAME(name, r);
    const std::string copy = mailboxDirectory ? MAILBOXFILEPATH(*mailboxDirectory, RECORDATTACHMENTNAME(r))
                                              : MAILBOXFILEPATH(RECORDATTACHMENTNAME(r));
    char size[64];
    std::snprintf(size, sizeof size, STRING(kBytes), static_cast<unsigned long>(copy.empty() ? 0 : GETFILESIZE(copy)));
    return name + " (" + size + ")";
}

// The other party as a reader names it: the addressee of the owner's own copy, the
// sender of a received one.
std::string partyText(const MAILMESSAGE& r) {
    const std::string address = RECORDADDRESS(r);
    if (r.own_mark == MARK_SET) return address;
    std::string name;
    GETMAILMESSAGEFULLNAME(r, name);
    return name == address ? name : name + " (" + address + ")";
}

}  // namespace

bool parseIndex(const std::string& text, long& index) {
    char* end = nullptr;
    index = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0' || text.empty() || index < 0) {
        complain("not a message number: " + text);
        return false;
    }
    return true;
}

bool openFolder(const std::vector<std::string>& args, std::size_t folderArgs, std::string& folder, std::string& path,
                WorkstationSession& session) {
    std::string error;
    if (!session.open(error)) {
        complain(error);
        return false;
    }
    folder = folderOrInbox(folderArgs ? args[0] : std::string());
    if (!folderPath(folder, path)) {
        complain("no folder named " + folder);
        return false;
    }
    return true;
}

bool readMessage(const std::vector<std::string>& args, long index, WorkstationSession& session, std::string& folder,
                 MAILMESSAGE& record, MESSAGETEXT& text, bool& textMissing) {
    std::string path;
    if (!openFolder(args, args.size() - 1, folder, path, session)) return false;
    const long count = GETMAILMESSAGECOUNT(path);
    if (index >= count) {
        complain(folder + " has no message " + args.back());
        return false;
    }
    textMissing = GETMAILMESSAGE(path, record, &text, index, count) < 0;
    return true;
}

namespace {
// The lines of a listing, columns padded as "%4s  %-16s %-30s %-40s %-9s %-9s %s"
// would pad them, gathered and written out in large pieces.
class ListingLines {
public:
    ListingLines() { buffer_.reserve(kFlushAt + 1024); }
    ~ListingLines() { flush(); }
    ListingLines(const ListingLines&) = delete;
    ListingLines& operator=(const ListingLines&) = delete;

    void row(std::string_view index, std::string_view status, std::string_view party, std::string_view subject,
             std::string_view date, std::string_view time, std::string_view attachment) {
        column(index, 4, true);
        buffer_ += "  ";
        for (const auto& [text, width] : {std::pair{status, 16}, {party, 30}, {subject, 40}, {date, 9}, {time, 9}}) {
            column(text, width, false);
            buffer_ += ' ';
        }
        buffer_ += attachment;
        buffer_ += '\n';
        if (buffer_.size() >= kFlushAt) flush();
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    void column(std::string_view text, std::size_t width, bool right) {
        const std::size_t pad = text.size() < width ? width - text.size() : 0;
        if (!right) buffer_ += text;
        buffer_.append(pad, ' ');
        if (right) buffer_ += text;
    }
    std::string buffer_;
};
}  // namespace

int listCommand(const std::vector<std::string>& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] == "--help")) {
        std::puts("usage: vlmail list [FOLDER]\n  The logged-in user's messages, newest first, numbered by display index\n"
                  "  (NEW-Mail by default; Mail-Log, or a folder name).");
        return args.size() == 1 ? kOk : kUsage;
    }
    ConsoleBoxes boxes;
    WorkstationSession session;
    std::string folder, path;
    if (!openFolder(args, args.size(), folder, path, session)) return kFailed;

    const bool mailLog = isMailLog(folder);
    const long count = GETMAILMESSAGECOUNT(path);
    std::printf("%s of %s @ %s: %ld\n", folder.c_str(), CURRENT_USER, CURRENT_SERVER, count);
    ListingLines out;
    out.row("", text(kStatus), text(mailLog ? kTo : kFrom), text(kSubject), text(kDate), mailLog ? "" : text(kTime),
            text(kAttachment));
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    // One bindery request for the list, not one per attachment row, and the records
    // in large blocks, one read each.
    const std::string mailboxDirectory = count > 0 ? CURRENTMAILBOXDIRECTORY() : std::string();
    std::vector<MAILMESSAGE> block(static_cast<std::size_t>(std::clamp(count, 0L, kListBlock)));
    std::string party;
    for (long p = 0; p < count; ++p) {
        const std::size_t k = static_cast<std::size_t>(p % kListBlock);
        if (k == 0) GETMAILMESSAGEPAGE(path, block, p, count, &file);
        const MAILMESSAGE& r = block[k];
        if (mailLog) {
            party = RECORDUSERTEXT(r);
            STRSTRIP(party);
        } else {
            GETMAILMESSAGEFULLNAME(r, party);
        }
        char index[24], date[32], time[32] = "";
        std::snprintf(index, sizeof index, "%ld", p);
        BUILDDATE(date, r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_YEAR]);
        if (!mailLog) BUILDTIME(time, r.date[DATE_HOUR], r.date[DATE_MINUTE]);
        out.row(index, statusText(r, mailLog), party, FIELDTEXT(r.subject), date, time,
                attachmentText(r, &mailboxDirectory));
    }
    return kOk;
}

int readCommand(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2 || args[0] == "--help") {
        std::puts("usage: vlmail read [FOLDER] INDEX\n  Shows one message of the logged-in user by its display index"
                  " (0 = newest),\n  without marking it read.");
        return !args.empty() && args[0] == "--help" ? kOk : kUsage;
    }
    long index = 0;
    if (!parseIndex(args.back(), index)) return kUsage;
    ConsoleBoxes boxes;
    WorkstationSession session;
    std::string folder;
    MAILMESSAGE r;
    MESSAGETEXT grid;
    bool textMissing = false;
    if (!readMessage(args, index, session, folder, r, grid, textMissing)) return kFailed;
    const bool own = r.own_mark == MARK_SET || isMailLog(folder);
    const std::string me = std::string(CURRENT_FULLNAME) + " (" + CURRENT_USER + " @ " + CURRENT_SERVER + ")";
    std::printf("%-12s %s\n", text(kFrom).c_str(), own ? me.c_str() : partyText(r).c_str());
    std::printf("%-12s %s\n", text(kTo).c_str(), own ? partyText(r).c_str() : me.c_str());
    std::printf("%-12s %s  %s\n", text(kDate).c_str(),
                dateText(r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_YEAR]).c_str(),
                timeText(r.date[DATE_HOUR], r.date[DATE_MINUTE]).c_str());
    std::printf("%-12s %s\n", text(kSubject).c_str(), std::string(FIELDTEXT(r.subject)).c_str());
    const std::string status = statusText(r, isMailLog(folder));
    if (!status.empty()) std::printf("%-12s %s%s\n", text(kStatus).c_str(), status.c_str(),
                                     r.registered == REGISTERED_YES ? " (registered)" : "");
    const std::string attachment = attachmentText(r);
    if (!attachment.empty()) std::printf("%-12s %s\n", text(kAttachment).c_str(), attachment.c_str());
    std::printf("\n");
    if (textMissing) {
        std::printf("%s\n", text(kTextMissing).c_str());
        return kOk;
    }
    std::string body;
    MESSAGEBUFFERTOTEXT(grid, body);
    OEMTOANSI(body);
    for (char c : body)
        if (c != '\r') std::putchar(c);
    return kOk;
}

}  // namespace vlmail
