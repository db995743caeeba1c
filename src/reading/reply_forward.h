// Answering a message: the record and text grid that Reply and Forward hand to a
// new create window. The record is the one a view window holds, its subject in the
// ANSI set; the grid is stored text (OEM). The window asks, hands over and places;
// everything about what is handed over lives here.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/ui.h"
#include "store/mail_message.h"

enum class AnswerKind { Reply, Forward };

// A record date (year % 100, month, day, hour, minute) as the windows show it.
struct DateTimeTexts {
    std::string date, time;
};
using RecordDateFormatter = std::function<DateTimeTexts(const std::array<std::uint8_t, 5>& date)>;

// Columns of the notes line: asterisks, then the notes text ending in the last one.
inline constexpr std::size_t NOTES_LINE_CHARS = 75;

// "Include Current Message in Reply?" with Yes, No and Cancel; Yes is the default
// button while remembered is not 0. Yes makes remembered 1, No makes it 0. Returns
// VL_IDYES, VL_IDNO or VL_IDCANCEL.
int askIncludeMessage(UiWindow owner, std::uint8_t& remembered);

// The subject prefix rule: unless the subject already begins with the prefix
// (letter case aside), it becomes prefix + subject, cut to the field's 68 characters.
void prefixSubject(MAILMESSAGE& record, std::string_view prefix);

// The reply without the message: a copy with "RE: " before its subject, addressed
// as the viewed record is.
void buildUnquotedReply(const MAILMESSAGE& viewed, MAILMESSAGE& copy);

// The reply with the message, or the forward: copy and grid from the viewed record
// and its text. The user's own message (fromMailLog, or own_mark set) is answered
// as from the user; the copy is addressed with a whole address text and dated now;
// the grid gets the forwarded header (unless it already starts with one) and the
// notes line. A forward keeps the attachment and loses the addressee, a reply the
// other way round; the subject gets "FWD: " or "RE: ".
void buildQuotedAnswer(const MAILMESSAGE& viewed, const MESSAGETEXT& viewedText, bool fromMailLog,
                       AnswerKind kind, const RecordDateFormatter& format, MAILMESSAGE& copy,
                       MESSAGETEXT& text);

// The forwarded header put into the grid from line 0 on, the lines below moving
// down: cut after the last blank within the first 76 characters of what is left,
// each cut line keeping its blank (so it reads as wrapped); a run of more than 76
// characters without a blank is cut after 76, as the editor's wrap cuts a word.
void insertForwardedHeader(MESSAGETEXT& text, std::string_view header);

// The notes line after the last line of the text (line 299 at the most, replacing
// what stood there): the notes cut to 75 characters, asterisks before them to fill
// 75 columns. The line above loses its trailing blanks, so the notes line stands on
// a line of its own.
void putNotesLine(MESSAGETEXT& text, std::string_view notes);
