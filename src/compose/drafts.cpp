#include "compose/drafts.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "addressing/recipient_form.h"
#include "addressing/recipient_list.h"
#include "addressing/recipient_parse.h"
#include "compose/create_message.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "resources/string_table.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
constexpr unsigned kCcMark = 123;   // "(CC)"
constexpr unsigned kBccMark = 124;  // "(BCC)"
constexpr int kLines = static_cast<int>(TEXT_LINES);
constexpr std::size_t kFirstRecipientChars = TEXT_LINE_CHARS - DRAFT_TO_HEADER_SIZE;
constexpr std::size_t kFirstPathChars = TEXT_LINE_CHARS - DRAFT_DOCUMENT_HEADER_SIZE;

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool startsWithFF(std::string_view line) { return !line.empty() && static_cast<unsigned char>(line[0]) == 0xFF; }

// header + text as lines: the first holds room characters after the header, each
// further one a whole line.
std::vector<std::string> headerLines(std::string_view header, std::size_t room, std::string_view text) {
    std::vector<std::string> lines{std::string(header) + std::string(text.substr(0, room))};
    for (std::size_t at = room; at < text.size(); at += TEXT_LINE_CHARS)
        lines.emplace_back(text.substr(at, TEXT_LINE_CHARS));
    return lines;
}

// Removes line 0: the rest moves up one and the last line is empty.
void removeFirstLine(MESSAGETEXT& text) {
    std::move(text.begin() + 1, text.end(), text.begin());
    text.back().fill('\0');
}

std::size_t findNoCase(std::string_view text, std::string_view what) {
    const auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// Bytes no user or server name holds; the writer never puts them into a line.
bool foreignByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || b == 0xFF || c == ' ' || c == '@';
}

// One recipient as its lines held it: kept when it can name a user, in canonical
// form and with its kind. The kind's mark comes off before the names are read: on
// a longest server name the parser would drop it, and a blind copy would resume
// as a To.
void addRecipient(RECIPIENTLIST& list, std::string text) {
    if (text.empty() || std::any_of(text.begin(), text.end(), foreignByte)) return;
    if (std::count(text.begin(), text.end(), '/') > 1) return;
    std::uint8_t kind = RECIPIENT_TO;
    for (const auto& [mark, markKind] : {std::pair{kCcMark, RECIPIENT_CC}, std::pair{kBccMark, RECIPIENT_BCC}}) {
        if (const std::size_t at = findNoCase(text, STRINGTABLETEXT(mark)); at != std::string::npos) {
            text.erase(at, STRINGTABLETEXT(mark).size());
            kind = markKind;
            break;
        }
    }
    // A name cut to its field could be somebody else's.
    const std::size_t slash = text.find('/');
    const std::size_t userChars = std::min(slash, text.size());
    const std::size_t serverChars = slash == std::string::npos ? 0 : text.size() - slash - 1;
    if (userChars == 0 || userChars > RECIPIENT_NAME_MAX || serverChars > RECIPIENT_NAME_MAX) return;

    std::replace(text.begin(), text.end(), '/', '@');
    PARSEANDEXPANDMSGRECIPIENT(text);
    if (text.empty() || text.size() > RECIPIENT_TEXT_MAX) return;
    ADDADDRESSTOARRAY(list, MAKERECIPIENTENTRY(text, kind), kind);
}
}  // namespace

std::string DRAFTRECIPIENTFORM(const RECIPIENTENTRY& entry) {
    const std::string_view address = RECIPIENTTEXT(entry);
    std::string user, server;
    PARSEMSGRECIPIENT(address, user, server);
    if (user.empty()) return {};
    const std::string_view mark = entry.kind == RECIPIENT_CC    ? STRINGTABLETEXT(kCcMark)
                                  : entry.kind == RECIPIENT_BCC ? STRINGTABLETEXT(kBccMark)
                                                                : std::string_view{};
    // The mark follows the address text: after the server when it names one, else
    // after the user. Added after parsing, so that no name's limit cuts it off.
    const std::size_t end = address.find_last_not_of(' ');
    const bool namesServer = end != std::string_view::npos && address.substr(0, end + 1) != user;
    return user + (namesServer ? "" : std::string(mark)) + "/" + server + (namesServer ? std::string(mark) : "");
}

DraftHeaderWritten DRAFTWRITEHEADER(MESSAGETEXT& text, const RECIPIENTLIST& recipients,
                                    std::string_view attachPath) {
    DraftHeaderWritten written;
    const int body = COUNTMESSAGELINES(text);
    std::vector<std::string> pathLines;
    if (!attachPath.empty() && attachPath.size() <= CREATE_ATTACH_PATH_CHARS)
        pathLines = headerLines(DRAFT_MSG_DOCUMENT_HEADER, kFirstPathChars, attachPath);
    const int pathRoom = pathLines.empty() ? 0 : static_cast<int>(pathLines.size()) + 1;
    const bool pathFits = pathRoom > 0 && body + pathRoom <= kLines;

    // Lines taken once the recipients' block has its end line.
    int used = body + 1 + (pathFits ? pathRoom : 0);
    int line = 0;
    auto put = [&](const std::string& content) {
        INSERTBLANKLINE(text, line);
        setLine(text[static_cast<std::size_t>(line)], content);
        ++line;
    };
    for (const RECIPIENTENTRY& entry : recipients) {
        const std::string form = DRAFTRECIPIENTFORM(entry);
        if (form.empty()) continue;
        const std::vector<std::string> lines =
            headerLines(written.recipientsSaved == 0 ? DRAFT_MSG_TO_HEADER : "     ", kFirstRecipientChars, form);
        if (used + static_cast<int>(lines.size()) > kLines) break;
        for (const std::string& l : lines) put(l);
        used += static_cast<int>(lines.size());
        ++written.recipientsSaved;
    }
    if (written.recipientsSaved > 0) put(DRAFT_BLOCK_END);
    if (pathFits) {
        for (const std::string& l : pathLines) put(l);
        put(DRAFT_BLOCK_END);
        written.attachmentSaved = true;
    }
    return written;
}

void DRAFTREADHEADER(MESSAGETEXT& text, RECIPIENTLIST& recipients, std::string& attachPath) {
    recipients.clear();
    attachPath.clear();
    int remaining = kLines;  // lines not yet taken off
    auto first = [&] { return lineText(text[0]); };
    auto take = [&] {
        removeFirstLine(text);
        --remaining;
    };
    if (startsWith(first(), std::string_view(DRAFT_MSG_TO_HEADER, DRAFT_TO_HEADER_SIZE))) {
        while (remaining > 0 && !startsWithFF(first())) {
            const std::string_view line = first();
            std::string entry(line.size() > DRAFT_TO_HEADER_SIZE ? line.substr(DRAFT_TO_HEADER_SIZE) : "");
            take();
            if (entry.empty()) continue;
            while (remaining > 0) {
                const std::string_view next = first();
                if (!next.empty() && (next[0] == ' ' || startsWithFF(next))) break;
                // Past an entry's room nothing more can make it valid: only taken off.
                if (entry.size() <= RECIPIENT_TEXT_MAX) entry += next;
                take();
            }
            addRecipient(recipients, std::move(entry));
        }
        if (remaining > 0) take();  // the block end
    }
    if (remaining > 0 && startsWith(first(), std::string_view(DRAFT_MSG_DOCUMENT_HEADER, DRAFT_DOCUMENT_HEADER_SIZE))) {
        std::string path(first().substr(DRAFT_DOCUMENT_HEADER_SIZE));
        take();
        // Continuation lines up to the block end; a path that outgrows what a window
        // holds is no path of this program's, and what follows stays text.
        while (remaining > 0 && !first().empty() && !startsWithFF(first()) && path.size() <= CREATE_ATTACH_PATH_CHARS) {
            path += first();
            take();
        }
        if (remaining > 0 && startsWithFF(first())) take();
        if (path.size() <= CREATE_ATTACH_PATH_CHARS) attachPath = std::move(path);
    }
}

DraftAttachment DRAFTATTACHMENTCHECK(std::string_view path) {
    if (path.empty()) return DraftAttachment::None;
    if (path.size() > CREATE_ATTACH_PATH_CHARS) return DraftAttachment::Refused;
    for (char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0xFF || std::string_view("*?\"<>|").find(c) != std::string_view::npos)
            return DraftAttachment::Refused;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("\\/:", start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (DOSCLIMBS(part) || DOSDEVICENAME(part)) return DraftAttachment::Refused;
        if (end == std::string_view::npos) {
            if (part.empty()) return DraftAttachment::Refused;  // a directory, not a file
            break;
        }
        start = end + 1;
    }
    DosSearch search;
    DosFindData found;
    return search.first(path, DOS_ATTR_NORMAL, found) == 0 ? DraftAttachment::Usable : DraftAttachment::Missing;
}
