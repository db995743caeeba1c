/*
 * Checks how a viewed message becomes the draft of a reply or a forward. The fixture makes BOB on
 * CORP the current user by writing the global name buffers, and supplies a sample record from
 * ALICE. The subject prefix, the header, the notes line and the question to the user are each
 * tested alone; then buildQuotedAnswer is tested with the header above the text and the notes
 * below it. Dates go through a formatter passed in by the test, so the expected lines do not
 * depend on regional settings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/scripted_ui.h"
#include "netware/bindery.h"
#include "platform/help/help_contexts.h"
#include "reading/reply_forward.h"
#include "shell/program_globals.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
// Dates as plain numbers, so a test can say what the header and notes read.
DateTimeTexts plainDate(const std::array<std::uint8_t, 5>& d) {
    char date[16], time[16];
    // The bytes are year, month, day, hour and minute, so {99, 3, 9, 14, 5} reads "9.3.99" and
    // "14:05".
    std::snprintf(date, sizeof date, "%u.%u.%u", d[2], d[1], d[0]);
    std::snprintf(time, sizeof time, "%u:%02u", d[3], d[4]);
    return {date, time};
}

std::string line(const MESSAGETEXT& text, int i) { return std::string(lineText(text[static_cast<std::size_t>(i)])); }

void setText(MESSAGETEXT& text, int i, const std::string& s) { setLine(text[static_cast<std::size_t>(i)], s); }

// BOB answers, on CORP.
class Answering : public testing::Test {
protected:
    // Sized from the globals themselves, so the whole buffers are saved and restored even if their
    // lengths change.
    char user[sizeof CURRENT_USER], server[sizeof CURRENT_SERVER], fullName[sizeof CURRENT_FULLNAME];

    void SetUp() override {
        // The names are process-wide, so the old contents are saved before BOB is written over
        // them. TearDown puts them back for the tests that follow.
        std::memcpy(user, CURRENT_USER, sizeof user);
        std::memcpy(server, CURRENT_SERVER, sizeof server);
        std::memcpy(fullName, CURRENT_FULLNAME, sizeof fullName);
        std::snprintf(CURRENT_USER, sizeof CURRENT_USER, "%s", "BOB");
        std::snprintf(CURRENT_SERVER, sizeof CURRENT_SERVER, "%s", "CORP");
        std::snprintf(CURRENT_FULLNAME, sizeof CURRENT_FULLNAME, "%s", "Bob Baker");
        LOADPROGRAMSTRINGS();
    }
    void TearDown() override {
        std::memcpy(CURRENT_USER, user, sizeof user);
        std::memcpy(CURRENT_SERVER, server, sizeof server);
        std::memcpy(CURRENT_FULLNAME, fullName, sizeof fullName);
    }

    // A message ALICE sent, as a view window holds it.
    static MAILMESSAGE fromAlice(const char* subject = "Budget") {
        // Fields not named here stay zero. That includes own_mark, so the record counts as
        // received mail until a test sets the mark.
        MAILMESSAGE r{};
        r.date = {99, 3, 9, 14, 5};
        r.status = 'Y';
        setFieldText(r.from_name, "Alice Archer");
        setFieldText(r.subject, subject);
        setFieldText(r.user, "ALICE");
        setFieldText(r.host, "CORP");
        setFieldText(r.attachment_name, "AAAAAAAB");
        setFieldText(r.document_name, "PLAN.TXT");
        return r;
    }
    static std::string notesNow(const MAILMESSAGE& copy) {
        // Uses the date stored in the copy and not the clock, so the expected line still matches
        // if the minute changes during the test.
        const DateTimeTexts now = plainDate(copy.date);
        return " NOTES from Bob Baker (BOB @ CORP) at " + now.date + " " + now.time;
    }
    static std::string notesLine(const std::string& notes) {
        // Asterisks fill the line from the left up to 75 characters, so notes of 50 characters get
        // 25 of them. The notes must not be longer than the line, because the subtraction is
        // unsigned and would wrap to a huge count.
        return std::string(NOTES_LINE_CHARS - notes.size(), '*') + notes;
    }
};
}  // namespace

TEST_F(Answering, ThePrefixIsAddedOnceAndTheSubjectCutTo68) {
    const std::string s64(64, 's'), s70(70, 't');
    struct Case { const char* prefix; std::string subject, want; };
    // A prefix counts as present only if all its characters match, the blank included, whatever
    // their case. "RE:Budget" therefore gets a second one, and a reply prefix does not stop a
    // forward prefix. The result is cut to 68 characters: 68 t's behind "RE: " keep 64.
    const Case cases[] = {
        {"RE: ", "Budget", "RE: Budget"},
        {"RE: ", "RE: Budget", "RE: Budget"},
        {"RE: ", "re: budget", "re: budget"},        // the same four characters in small letters
        {"RE: ", "RE:Budget", "RE: RE:Budget"},      // three of the four are no prefix
        {"RE: ", "RE", "RE: RE"},
        {"RE: ", "", "RE: "},
        {"RE: ", s64, "RE: " + s64},                 // exactly 68
        {"RE: ", s70.substr(0, 68), ("RE: " + s70).substr(0, 68)},
        {"FWD: ", "Budget", "FWD: Budget"},
        {"FWD: ", "Fwd: Budget", "Fwd: Budget"},
        {"FWD: ", "RE: Budget", "FWD: RE: Budget"},
    };
    for (const Case& c : cases) {
        MAILMESSAGE r = fromAlice();
        setFieldText(r.subject, c.subject);
        prefixSubject(r, c.prefix);
        EXPECT_EQ(std::string(FIELDTEXT(r.subject)), c.want) << c.prefix << "|" << c.subject;
        EXPECT_LE(FIELDTEXT(r.subject).size(), 68u);
    }
}

TEST_F(Answering, TheUnquotedReplyIsTheRecordWithItsPrefix) {
    MAILMESSAGE viewed = fromAlice("RE: Budget");
    viewed.own_mark = MARK_SET;  // the user's own copy keeps its addressee
    MAILMESSAGE copy;
    // Filled with a pattern so that a byte the call does not write shows up in the comparison.
    std::memset(&copy, 0x55, sizeof copy);
    buildUnquotedReply(viewed, copy);
    // The subject already has its prefix, so the copy must equal the record byte for byte,
    // own_mark included. The quoted answer differs here, as it clears that mark.
    EXPECT_EQ(std::memcmp(&copy, &viewed, sizeof copy), 0);
    buildUnquotedReply(fromAlice(std::string(64, 'a').c_str()), copy);
    EXPECT_EQ(FIELDTEXT(copy.subject), "RE: " + std::string(64, 'a'));
}

TEST_F(Answering, TheQuestionDefaultsToTheLastAnswerAndRemembersTheNewOne) {
    ScriptedUi ui;
    struct Case { std::uint8_t remembered; int answer; bool yesIsDefault; std::uint8_t after; };
    // Yes stores 1 and No stores 0, while Cancel leaves the old value, so backing out does not
    // change the next default. The default button follows the value from before the call.
    const Case cases[] = {
        {1, VL_IDYES, true, 1}, {1, VL_IDNO, true, 0}, {0, VL_IDYES, false, 1},
        {0, VL_IDNO, false, 0}, {1, VL_IDCANCEL, true, 1}, {0, VL_IDCANCEL, false, 0},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        // One answer is supplied for each call, and the count of recorded boxes below shows that
        // exactly one question was asked.
        ui.answer(c.answer);
        std::uint8_t remembered = c.remembered;
        EXPECT_EQ(askIncludeMessage(nullptr, remembered), c.answer);
        EXPECT_EQ(remembered, c.after);
        ASSERT_EQ(ui.boxes.size(), 1u);
        const RecordedBox& box = ui.boxes[0];
        EXPECT_EQ(box.text, "Include Current Message in Reply?");
        EXPECT_EQ(box.caption, "Velantrix! Electronic Mail System");
        EXPECT_EQ(box.helpContext, HELP_INCLUDE_MESSAGE);
        // The low four bits of the style choose the buttons and the next four the icon, as in
        // Windows message boxes.
        EXPECT_EQ(box.style & 0x0Fu, unsigned{VL_MB_YESNOCANCEL});
        EXPECT_EQ(box.style & 0xF0u, 0u) << "no icon";
        EXPECT_EQ(DEFAULTBUTTON(box.style), c.yesIsDefault ? VL_IDYES : VL_IDNO);
    }
}

TEST_F(Answering, TheForwardedHeaderIsCutAtBlanksAndPushesTheTextDown) {
    const std::string word76(76, 'w'), word80(80, 'x');
    const std::string longHeader =
        "FORWARDED MESSAGE from Somebody With A Very Long Name Indeed (SOMEBODY.WITH.A.LONG.NAME @ "
        "HEADQUARTERS) at 3/09/26 2:05 pm";
    struct Case { std::string header; std::vector<std::string> lines; };
    // A line holds 76 characters and is broken after the last blank that fits, which stays at its
    // end. The long header breaks after 61 characters because the next word would reach 87.
    // Without a blank the cut falls at 76, so 80 x's leave four for the second line, followed by "
    // end".
    const Case cases[] = {
        {"FORWARDED MESSAGE from A (B @ C) at 1 2", {"FORWARDED MESSAGE from A (B @ C) at 1 2"}},
        {std::string(76, 'h'), {std::string(76, 'h')}},  // 76 fits one line
        {longHeader,
         {"FORWARDED MESSAGE from Somebody With A Very Long Name Indeed ",
          "(SOMEBODY.WITH.A.LONG.NAME @ HEADQUARTERS) at 3/09/26 2:05 pm"}},
        // A blank in column 75 still ends the first line there.
        {std::string(75, 'a') + " b", {std::string(75, 'a') + " ", "b"}},
        // A run longer than a line without a blank is cut as the wrap cuts a word.
        {word80 + " end", {word80.substr(0, 76), word80.substr(76) + " end"}},
        {word76 + "y", {word76, "y"}},
    };
    for (const Case& c : cases) {
        MESSAGETEXT text{};
        setText(text, 0, "First line of the text");
        setText(text, 1, "second");
        insertForwardedHeader(text, c.header);
        // The text moves down by as many lines as the header takes, so its first line is expected
        // at index n.
        const int n = static_cast<int>(c.lines.size());
        for (int i = 0; i < n; ++i) EXPECT_EQ(line(text, i), c.lines[static_cast<std::size_t>(i)]) << c.header;
        EXPECT_EQ(line(text, n), "First line of the text") << "no empty line between: " << c.header;
        EXPECT_EQ(line(text, n + 1), "second");
        EXPECT_EQ(COUNTMESSAGELINES(text), n + 2);
    }
}

TEST_F(Answering, TheNotesLineFollowsTheTextAndTakesTheLastLineOfAFullGrid) {
    const std::string notes = " NOTES from Bob Baker (BOB @ CORP) at 9.3.99 14:05";
    struct Case { const char* what; int lines; bool wrappedLast; int notesAt; };
    // The notes go to the first line after the text. A grid of 300 lines has none left, so the
    // last line, 299, is given up for them.
    const Case cases[] = {
        {"empty", 0, false, 0},
        {"three lines, the last one wrapped", 3, true, 3},
        {"299 lines", 299, false, 299},
        {"300 lines", 300, true, 299},
    };
    for (const Case& c : cases) {
        MESSAGETEXT text{};
        for (int i = 0; i < c.lines; ++i) setText(text, i, "line " + std::to_string(i));
        // Puts trailing blanks on the line that will stand above the notes. With 300 lines that is
        // 298, since 299 is overwritten. A trailing blank marks a line that continues on the next,
        // so it has to be removed or the notes would be joined to the text.
        if (c.wrappedLast) setText(text, std::min(c.lines, 299) - 1, "ends wrapped   ");
        putNotesLine(text, notes);
        EXPECT_EQ(line(text, c.notesAt), notesLine(notes)) << c.what;
        EXPECT_EQ(line(text, c.notesAt).size(), NOTES_LINE_CHARS) << c.what;
        EXPECT_EQ(COUNTMESSAGELINES(text), c.notesAt + 1) << c.what;
        if (c.notesAt > 0) {
            const std::string above = line(text, c.notesAt - 1);
            EXPECT_NE(above.back(), ' ') << c.what << ": the line above would run on into the notes";
            if (c.wrappedLast) {
                EXPECT_EQ(above, "ends wrapped") << c.what;
            }
        }
    }
    // Notes longer than the line are cut, and then no asterisk is left.
    MESSAGETEXT text{};
    // 80 characters are cut to 75, the width of the notes line.
    putNotesLine(text, std::string(80, 'n'));
    EXPECT_EQ(line(text, 0), std::string(75, 'n'));
}

TEST_F(Answering, ReplyAndForwardQuoteTheMessageEachKeepingWhatItShould) {
    struct Case {
        const char* what;
        AnswerKind kind;
        bool mailLog, own;
        const char* user;  // the viewed record's; host "CORP"
        const char* subject, *wantSubject;
        const char* wantUser, *wantFrom;  // in the copy, and in the header
        bool keepsAttachment;
    };
    // A reply is addressed to the sender with a whole address: "ALICE" becomes "ALICE @ CORP",
    // while "DAVE @ SALES" already has its server and is kept. A forward leaves the addressee
    // empty for the user to fill in and is the only kind that keeps the attachment. For the user's
    // own copy, or a record from the mail log, the user field names the addressee, so the sender
    // is taken to be BOB.
    const Case cases[] = {
        {"reply", AnswerKind::Reply, false, false, "ALICE", "Budget", "RE: Budget", "ALICE @ CORP", "Alice Archer",
         false},
        {"forward", AnswerKind::Forward, false, false, "ALICE", "Budget", "FWD: Budget", "", "Alice Archer", true},
        {"reply to a whole address", AnswerKind::Reply, false, false, "DAVE @ SALES", "Budget", "RE: Budget",
         "DAVE @ SALES", "Alice Archer", false},
        {"reply to the user's own copy", AnswerKind::Reply, false, true, "CAROL @ SALES", "RE: Budget",
         "RE: Budget", "BOB @ CORP", "Bob Baker", false},
        {"forward from the mail log", AnswerKind::Forward, true, false, "CAROL", "Budget", "FWD: Budget", "",
         "Bob Baker", true},
    };
    for (const Case& c : cases) {
        MAILMESSAGE viewed = fromAlice(c.subject);
        setFieldText(viewed.user, c.user);
        viewed.own_mark = c.own ? MARK_SET : 0;
        MESSAGETEXT text{};
        setText(text, 0, "Can we talk about the budget?");
        MAILMESSAGE copy;
        MESSAGETEXT grid;
        // Both outputs start filled with a pattern. The check that rows from 3 on are empty then
        // proves that the call clears the rest of the grid itself.
        std::memset(&copy, 0x55, sizeof copy);
        std::memset(grid.data(), 0x55, sizeof grid);
        buildQuotedAnswer(viewed, text, c.mailLog, c.kind, plainDate, copy, grid);

        EXPECT_EQ(FIELDTEXT(copy.subject), c.wantSubject) << c.what;
        EXPECT_EQ(RECORDUSERTEXT(copy), c.wantUser) << c.what;
        EXPECT_EQ(FIELDTEXT(copy.from_name), c.wantFrom) << c.what;
        EXPECT_EQ(copy.own_mark, 0) << c.what;
        EXPECT_EQ(RECORDATTACHMENTNAME(copy), c.keepsAttachment ? "AAAAAAAB" : "") << c.what;
        EXPECT_EQ(FIELDTEXT(copy.document_name), c.keepsAttachment ? "PLAN.TXT" : "") << c.what;
        // Two dates are in play: the copy gets the current one, which the notes line shows, while
        // the header keeps the date of the viewed message.
        EXPECT_NE(copy.date[DATE_YEAR], 99) << c.what << ": dated now";

        // The header names the message's sender with a whole address, and its date.
        const std::string address = c.own || c.mailLog ? "BOB @ CORP"
                                    : std::strchr(c.user, '@')    ? c.user
                                                                  : std::string(c.user) + " @ CORP";
        EXPECT_EQ(line(grid, 0), "FORWARDED MESSAGE from " + std::string(c.wantFrom) + " (" + address +
                                     ") at 9.3.99 14:05")
            << c.what;
        EXPECT_EQ(line(grid, 1), "Can we talk about the budget?") << c.what;
        EXPECT_EQ(line(grid, 2), notesLine(notesNow(copy))) << c.what;
        EXPECT_EQ(COUNTMESSAGELINES(grid), 3) << c.what;
        for (std::size_t i = 3; i < TEXT_LINES; ++i) EXPECT_EQ(grid[i][0], '\0') << c.what << " line " << i;
    }
}

TEST_F(Answering, ATextThatIsAlreadyForwardedGetsNoSecondHeaderButItsNotes) {
    struct Case { const char* first; bool header; };
    // Only the first nine characters of the first line are compared, in capitals and from column
    // 0. A leading blank or small letters therefore still get a header.
    const Case cases[] = {
        {"FORWARDED MESSAGE from Carol Cole (CAROL @ CORP) at 1.1.26 9:00", false},
        {"FORWARDEDNESS", false},   // the same nine characters begin it
        {"Forwarded by hand", true},  // letter case counts
        {" FORWARDED", true},
        {"", true},
    };
    for (const Case& c : cases) {
        MESSAGETEXT text{};
        setText(text, 0, c.first);
        setText(text, 1, "body");
        MAILMESSAGE copy;
        MESSAGETEXT grid;
        buildQuotedAnswer(fromAlice(), text, false, AnswerKind::Forward, plainDate, copy, grid);
        // A header moves the text down one line; without one it stays where it was.
        const int shift = c.header ? 1 : 0;
        if (c.header) {
            EXPECT_EQ(line(grid, 0).rfind("FORWARDED MESSAGE from Alice Archer", 0), 0u) << c.first;
        }
        EXPECT_EQ(line(grid, shift), c.first) << c.first;
        EXPECT_EQ(line(grid, shift + 1), "body") << c.first;
        EXPECT_EQ(line(grid, shift + 2), notesLine(notesNow(copy))) << c.first;
    }
}

TEST_F(Answering, AFullTextKeepsItsHeaderAndEndsInTheNotesLine) {
    struct Case { bool forwarded; };
    for (const Case c : {Case{true}, Case{false}}) {
        MESSAGETEXT text{};
        for (int i = 0; i < 300; ++i) setText(text, i, "line " + std::to_string(i));
        if (c.forwarded) setText(text, 0, "FORWARDED before");
        MAILMESSAGE copy;
        MESSAGETEXT grid;
        buildQuotedAnswer(fromAlice(), text, false, AnswerKind::Forward, plainDate, copy, grid);
        EXPECT_EQ(COUNTMESSAGELINES(grid), 300);
        EXPECT_EQ(line(grid, 299), notesLine(notesNow(copy)));
        // The header pushed the text down one line; the notes took the line after.
        EXPECT_EQ(line(grid, 298), c.forwarded ? "line 298" : "line 297");
        EXPECT_EQ(line(grid, 0).rfind("FORWARDED", 0), 0u);
    }
}

// An empty text counts as no lines, so the notes follow the header directly with no blank line
// between. A reply gets the same "FORWARDED MESSAGE" wording as a forward.
TEST_F(Answering, AnEmptyTextGetsTheHeaderAndTheNotesLineOnly) {
    const MESSAGETEXT empty{};
    MAILMESSAGE copy;
    MESSAGETEXT grid;
    buildQuotedAnswer(fromAlice(), empty, false, AnswerKind::Reply, plainDate, copy, grid);
    EXPECT_EQ(line(grid, 0), "FORWARDED MESSAGE from Alice Archer (ALICE @ CORP) at 9.3.99 14:05");
    EXPECT_EQ(line(grid, 1), notesLine(notesNow(copy)));
    EXPECT_EQ(COUNTMESSAGELINES(grid), 2);
}
