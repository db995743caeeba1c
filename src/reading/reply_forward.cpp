/*
 * Prepares the record and text that a new message starts from when the user replies or forwards. A
 * plain reply only copies the record and prefixes its subject. A quoted answer first settles who
 * the sender is, then dates the copy, puts a header above the old text and a notes line below it,
 * and last clears the fields the chosen kind must not carry. The caller's viewed record and grid
 * are read but not changed.
 */
#include "reading/reply_forward.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "addressing/recipient_form.h"
#include "netware/bindery.h"
#include "netware/names.h"
#include "platform/help/help_contexts.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "store/text_utils.h"

namespace {
constexpr unsigned kIncludeMessage = 114;  // "Include Current Message in Reply?"
constexpr unsigned kReplyPrefix = 149;     // "RE: "
constexpr unsigned kForwardPrefix = 150;   // "FWD: "
constexpr unsigned kForwardedHeader = 36;  // "FORWARDED MESSAGE from %s (%s) at %s %s"
constexpr unsigned kNotes = 37;            // " NOTES from %s (%s @ %s) at %s %s"

template <typename... Texts>
std::string formatted(const char* format, const Texts&... texts) {
    // The first call only measures. The extra character makes room for the null that snprintf
    // writes, and the resize drops it again.
    const int n = std::snprintf(nullptr, 0, format, std::string(texts).c_str()...);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, std::string(texts).c_str()...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool isBlank(char c) { return c == ' '; }

// The word a forwarded header begins with: string 36 up to its first blank, "@",
// tab or period.
std::string forwardedMark() {
    std::string mark = STRING(kForwardedHeader);
    STRSTRIP(mark);
    return mark;
}

bool startsWithHeader(const MESSAGETEXT& text) {
    const std::string mark = forwardedMark();
    // An empty mark would match every line, so it counts as no header.
    return !mark.empty() && lineText(text[0]).substr(0, mark.size()) == mark;
}
}  // namespace

int askIncludeMessage(UiWindow owner, std::uint8_t& remembered) {
    // No is the second button, so it is the default while remembered is 0. Cancel leaves
    // remembered as it was.
    const unsigned style = VL_MB_YESNOCANCEL | (remembered ? 0u : unsigned{VL_MB_DEFBUTTON2});
    const int answer = MESSAGEERRORBOX(owner, STRING(kIncludeMessage), PROGRAM_NAME_HEADER, style,
                                       HELP_INCLUDE_MESSAGE);
    if (answer == VL_IDYES) remembered = 1;
    if (answer == VL_IDNO) remembered = 0;
    return answer;
}

void prefixSubject(MAILMESSAGE& record, std::string_view prefix) {
    const std::string subject(FIELDTEXT(record.subject));
    // With "RE: " only the first four characters are compared, so "re: Lunch" stays as it is.
    if (NAMESEQUAL(std::string_view(subject).substr(0, prefix.size()), prefix)) return;
    setFieldText(record.subject, std::string(prefix) + subject);
}

void buildUnquotedReply(const MAILMESSAGE& viewed, MAILMESSAGE& copy) {
    copy = viewed;
    prefixSubject(copy, STRING(kReplyPrefix));
}

void insertForwardedHeader(MESSAGETEXT& text, std::string_view header) {
    int line = 0;
    while (header.size() > TEXT_LINE_CHARS && line < static_cast<int>(TEXT_LINES)) {
        INSERTBLANKLINE(text, line);
        std::size_t take = TEXT_LINE_CHARS;
        // A blank in column 70 gives take = 71, and the next line starts with the character after
        // it. Column 0 is not tried, since a cut there would leave a line holding just one blank.
        for (std::size_t column = TEXT_LINE_CHARS - 1; column >= 1; --column)
            if (isBlank(header[column])) {
                take = column + 1;
                break;
            }
        setLine(text[static_cast<std::size_t>(line)], header.substr(0, take));
        header.remove_prefix(take);
        ++line;
    }
    // When the cut pieces have filled the whole grid, the rest of the header is dropped.
    if (line >= static_cast<int>(TEXT_LINES)) return;
    INSERTBLANKLINE(text, line);
    setLine(text[static_cast<std::size_t>(line)], header);
}

void putNotesLine(MESSAGETEXT& text, std::string_view notes) {
    notes = notes.substr(0, NOTES_LINE_CHARS);
    const int last = static_cast<int>(TEXT_LINES) - 1;
    const int n = std::min(COUNTMESSAGELINES(text), last);
    if (n > 0) {
        TEXTLINE& above = text[static_cast<std::size_t>(n - 1)];
        std::string kept(lineText(above));
        while (!kept.empty() && isBlank(kept.back())) kept.pop_back();
        setLine(above, kept);
    }
    // Notes of 40 characters get 35 asterisks before them. The cut at the top keeps this
    // subtraction from going below zero.
    std::string line(NOTES_LINE_CHARS - notes.size(), '*');
    line += notes;
    setLine(text[static_cast<std::size_t>(n)], line);
}

void buildQuotedAnswer(const MAILMESSAGE& viewed, const MESSAGETEXT& viewedText, bool fromMailLog,
                       AnswerKind kind, const RecordDateFormatter& format, MAILMESSAGE& copy,
                       MESSAGETEXT& text) {
    // The viewed record and copy must be separate objects: viewed.date is still needed for the
    // header after copy has been dated anew.
    copy = viewed;
    text = viewedText;
    // This comes before the address is read, because the header below takes its name and address
    // from copy.
    if (fromMailLog || copy.own_mark == MARK_SET) {
        setRecordAddress(copy, formatted("%s @ %s", currentUser(), currentServer()));
        setFieldText(copy.from_name, FIELDTEXT(CURRENT_FULLNAME, sizeof CURRENT_FULLNAME));
        copy.own_mark = 0;
    }
    const std::string address = RECORDADDRESS(copy);
    setRecordAddress(copy, address);
    SETMAILMESSAGECURRENTTIME(copy);

    if (!startsWithHeader(text)) {
        const DateTimeTexts sent = format(viewed.date);
        insertForwardedHeader(text, formatted(STRING(kForwardedHeader), FIELDTEXT(copy.from_name), address,
                                              sent.date, sent.time));
    }
    // The notes line follows the header, so that its place is counted with the lines the header
    // pushed down.
    const DateTimeTexts now = format(copy.date);
    putNotesLine(text, formatted(STRING(kNotes), FIELDTEXT(CURRENT_FULLNAME, sizeof CURRENT_FULLNAME),
                                 currentUser(), currentServer(), now.date, now.time));

    if (kind == AnswerKind::Forward) {
        copy.user.fill('\0');
    } else {
        copy.attachment_name.fill('\0');
        copy.document_name.fill('\0');
    }
    // Just the prefix of this kind is looked for, so forwarding "RE: Lunch" gives "FWD: RE:
    // Lunch".
    prefixSubject(copy, STRING(kind == AnswerKind::Forward ? kForwardPrefix : kReplyPrefix));
}
