/*
 * Checks what Reply and Forward put into a new create window, started from an open view window or
 * from the main list. Each test appends messages to a folder file, queues the answer to the
 * question a reply asks, sends the command and reads the create window's fields and state. The
 * answer is remembered in the global INIPARMS.replyDefault, so the fixture saves and restores that
 * block. Create windows have to be destroyed between cases, because the helper accepts only a
 * single open one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/create_window_win.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "platform/help/help_contexts.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/window_globals_win.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
const char kIncludeMessage[] = "Include Current Message in Reply?";

class Answering : public MainWindowFixture {
protected:
    // The block is copied before the body clears the remembered answer, so each test starts from
    // No and the destructor gives back the settings as they were.
    Answering() : MainWindowFixture(40, 40, 800, 300), saved_(INIPARMS) { INIPARMS.replyDefault = 0; }
    ~Answering() override { INIPARMS = saved_; }

    HWND view(const char* folderName, int index, int count, bool visible = true) {
        HWND v = VIEWMAILMESSAGE(main, folderName, index, count, 0, visible ? HIWORD(WS_VISIBLE) : 0);
        harness::pump();
        return v;
    }
    // Command id to the view window; the create window it opened, or null.
    HWND answer(HWND v, int id) {
        SendMessageA(v, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
        // Counts every create window of the program, not just the new one. With an older one still
        // open the result would be null, which is why the loops clean up after each case.
        const std::vector<HWND> made = programWindows("ZRWinCreate");
        return made.size() == 1 ? made[0] : nullptr;
    }
    static std::string field(HWND create, int id) {
        return harness::windowText(GETCOMPOSESTATE(create)->fields[static_cast<std::size_t>(id)]);
    }
    static std::vector<std::string> bodyLines(HWND create) {
        const std::string body = field(create, CREATE_BODY);
        std::vector<std::string> out;
        std::size_t at = 0;
        // A final "\r\n" adds no empty line: "a\r\nb\r\n" gives "a" and "b", since `at` reaches 6,
        // the size, and the loop ends. A last line without a line end is kept, running to the end
        // of the text.
        while (at < body.size()) {
            std::size_t end = body.find("\r\n", at);
            if (end == std::string::npos) end = body.size();
            out.push_back(body.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    // ALICE's notes line; its date is the minute the answer was made, which the
    // core's own tests check.
    static bool isNotesLine(const std::string& line) {
        const std::string notes = " NOTES from Alice Archer (ALICE @ CORP) at ";
        const std::size_t at = line.find(notes);
        // The line is exactly 75 characters and starts with at least one asterisk. The first
        // character that is not one must be the space where the notes text begins, so nothing else
        // can stand before it.
        return line.size() == 75 && at != std::string::npos && at > 0 &&
               line.find_first_not_of('*') == at;
    }
    static std::string sentAt(const MAILMESSAGE& r) { return RECORDDATETEXT(r.date) + " " + RECORDTIMETEXT(r.date); }
    // A message BOB sent ALICE, read.
    static MAILMESSAGE fromBob(const std::string& subject) {
        // The server is left as mail() sets it, and quoted headers show it as CORP.
        MAILMESSAGE r = mail("Bob Baker", "", 'Y');
        setFieldText(r.subject, subject);
        setFieldText(r.user, "BOB");
        return r;
    }
    static void append(const char* folderName, const MAILMESSAGE& r, const MESSAGETEXT& text,
                       const std::string& attach = {}) {
        // The record is handed over as a copy, so the caller's stays as it was built. A test that
        // needs the stored form, such as the attachment's name, reads it back from the folder.
        MAILMESSAGE copy = r;
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(folderName), copy, text, attach), 1);
    }

private:
    INIPARMS_BLOCK saved_;
};
}  // namespace

TEST_F(Answering, ReplyPrefixesTheSubjectOnceAndTo68CharactersWithOrWithoutTheMessage) {
    const std::string s64(64, 'x');
    struct Case { std::string subject, want; };
    // A prefix already there in any case is kept and not doubled. 64 characters plus "RE: " fill
    // the 68 exactly; of 68 characters only the first 64 remain, so the last four are lost to the
    // prefix.
    const Case cases[] = {
        {"Budget", "RE: Budget"},
        {"RE: Budget", "RE: Budget"},
        {"re: budget", "re: budget"},
        {s64, "RE: " + s64},
        {std::string(68, 'y'), "RE: " + std::string(64, 'y')},
    };
    for (int answerGiven : {VL_IDYES, VL_IDNO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.subject + (answerGiven == VL_IDYES ? " quoted" : " unquoted"));
            // The folder file is deleted so that this case's message is the only one and index 0
            // is sure to open it.
            std::filesystem::remove(host(mailFolderPath("WORK")));
            MESSAGETEXT text{};
            setLine(text[0], "Can we talk?");
            append("WORK", fromBob(c.subject), text);
            HWND v = view("WORK", 0, 1);
            // Queued first, because the question is asked while the reply command is being sent.
            ui->answer(answerGiven);
            HWND create = answer(v, VIEW_CMD_REPLY);
            ASSERT_NE(create, nullptr);
            EXPECT_EQ(field(create, CREATE_SUBJECT), c.want);
            EXPECT_LE(field(create, CREATE_SUBJECT).size(), 68u);
            EXPECT_EQ(field(create, CREATE_TO), "BOB");
            EXPECT_EQ(VIEWSTATEOF(v)->lastCreate, create);
            destroyViewAndCreateWindows();
        }
    }
    // The boxes are never cleared in the loops: five subjects with two answers each make ten
    // questions, one for each reply.
    EXPECT_EQ(ui->boxes.size(), 10u);
}

TEST_F(Answering, TheQuotedReplyCarriesHeaderTextAndNotesButNoAttachment) {
    MESSAGETEXT text{};
    // The line ends in a space and not in a line end, so it is a wrapped line: the quoted text has
    // to join it with the next into one.
    setLine(text[0], "Can we talk about the ");
    setLine(text[1], "budget?");
    const std::string attach = root.path + "/plan.txt";
    writeFile(attach, "plan");
    MAILMESSAGE r = fromBob("Budget");
    // The message is given a real attachment and a document name, so that an empty attachPath
    // below shows the reply left it out.
    setFieldText(r.document_name, "PLAN.TXT");
    append("WORK", r, text, attach);
    HWND v = view("WORK", 0, 1);
    ui->answer(VL_IDYES);
    HWND create = answer(v, VIEW_CMD_REPLY);
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kIncludeMessage);
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_INCLUDE_MESSAGE);
    // Yes is remembered as 1; the fixture started it at 0.
    EXPECT_EQ(INIPARMS.replyDefault, 1);

    const std::vector<std::string> lines = bodyLines(create);
    // Header, text and notes line: the two stored lines count as one here.
    ASSERT_EQ(lines.size(), 3u) << field(create, CREATE_BODY);
    EXPECT_EQ(lines[0], "FORWARDED MESSAGE from Bob Baker (BOB @ CORP) at " + sentAt(r));
    EXPECT_EQ(lines[1], "Can we talk about the budget?");
    EXPECT_TRUE(isNotesLine(lines[2])) << lines[2];
    const COMPOSESTATE& s = *GETCOMPOSESTATE(create);
    EXPECT_EQ(s.attachPath, "") << "a reply carries no attachment";
    // With the text quoted, the origin is the view's edit control. The unquoted reply has the view
    // window itself instead.
    EXPECT_EQ(s.origin, VIEWSTATEOF(v)->edit);
    // A top of -1 means that no rectangle was saved, so closing the create window has none to
    // restore.
    EXPECT_EQ(s.originRect.top, -1) << "no split";
    DWORD start = 0, end = 0;
    SendMessageA(s.fields[CREATE_BODY], EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // EM_GETSEL counts characters with both halves of each line end, as the text length does, so
    // equality puts the caret at the very end.
    EXPECT_EQ(start, field(create, CREATE_BODY).size()) << "the caret below the notes line";
}

TEST_F(Answering, TheUnquotedReplySharesTheScreenWithTheMessageAndTabGoesBetweenThem) {
    MESSAGETEXT text{};
    setLine(text[0], "Can we talk?");
    append("WORK", fromBob("Budget"), text);
    // Set to the opposite of the coming answer, so the 0 checked below can only come from the No.
    INIPARMS.replyDefault = 1;
    HWND v = view("WORK", 0, 1);
    // Taken before the reply moves the window, to compare with its place after the create window
    // closes.
    RECT before;
    GetWindowRect(v, &before);
    ui->answer(VL_IDNO);
    HWND create = answer(v, VIEW_CMD_REPLY);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(INIPARMS.replyDefault, 0);
    EXPECT_EQ(field(create, CREATE_BODY), "");
    const COMPOSESTATE& s = *GETCOMPOSESTATE(create);
    EXPECT_EQ(s.origin, v);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    RECT top, bottom;
    GetWindowRect(v, &top);
    GetWindowRect(create, &bottom);
    EXPECT_EQ(top.top, 0);
    // The message takes the upper half and the answer the lower: on a screen 1080 high the view
    // ends at 540 and the create window starts there.
    EXPECT_EQ(top.bottom, sh / 2);
    EXPECT_EQ(bottom.top, sh / 2);

    // Tab from the text leads into the message, Tab there back to To.
    HWND body = s.fields[CREATE_BODY];
    // Tab is sent straight to the control, so the focus has to be there first for its move to
    // show.
    SetFocus(body);
    SendMessageA(body, WM_KEYDOWN, VK_TAB, 1);
    harness::pump();
    EXPECT_EQ(GetFocus(), VIEWSTATEOF(v)->edit);
    SendMessageA(VIEWSTATEOF(v)->edit, WM_KEYDOWN, VK_TAB, 1);
    harness::pump();
    EXPECT_EQ(GetFocus(), s.fields[CREATE_TO]);

    // Cancel writes nothing and leaves the remembered answer.
    ui->answer(VL_IDCANCEL);
    // Sent directly and not through answer(), since the first create window is still open and
    // answer() would return that one as if it were new.
    SendMessageA(v, WM_COMMAND, VIEW_CMD_REPLY, 0);
    harness::pump();
    // The one window counted is the earlier reply; the cancelled one added none.
    EXPECT_EQ(programWindows("ZRWinCreate").size(), 1u);
    EXPECT_EQ(INIPARMS.replyDefault, 0);

    // Closing the answer ends the split, and the view goes back to the rectangle it had before.
    DestroyWindow(create);
    harness::pump();
    RECT after;
    GetWindowRect(v, &after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.bottom, before.bottom);
}

TEST_F(Answering, ForwardOfA300LineTextEndsInTheNotesLineAndCarriesTheAttachment) {
    struct Case { bool alreadyForwarded; const char* secondLast; };
    for (const Case c : {Case{true, "line 298"}, Case{false, "line 297"}}) {
        SCOPED_TRACE(c.alreadyForwarded ? "already forwarded" : "first forward");
        std::filesystem::remove(host(mailFolderPath("WORK")));
        MESSAGETEXT text{};
        for (int i = 0; i < 300; ++i) setLine(text[static_cast<std::size_t>(i)], "line " + std::to_string(i));
        if (c.alreadyForwarded) setLine(text[0], "FORWARDED MESSAGE from Carol Cole (CAROL @ CORP) at 1/01/26");
        const std::string attach = root.path + "/plan.txt";
        writeFile(attach, "plan");
        MAILMESSAGE r = fromBob("Budget");
        setFieldText(r.document_name, "PLAN.TXT");
        append("WORK", r, text, attach);
        // Read back from the folder because the attachment path checked below is built from the
        // stored record, not from the one the test made.
        const MAILMESSAGE stored = folder("WORK")[0];

        HWND v = view("WORK", 0, 1);
        HWND create = answer(v, VIEW_CMD_FORWARD);
        ASSERT_NE(create, nullptr);
        EXPECT_TRUE(ui->boxes.empty()) << "a forward asks nothing";
        const std::vector<std::string> lines = bodyLines(create);
        ASSERT_EQ(lines.size(), 300u);
        EXPECT_TRUE(isNotesLine(lines[299])) << lines[299];
        EXPECT_EQ(lines[298], c.secondLast);
        EXPECT_EQ(lines[0].rfind("FORWARDED MESSAGE from ", 0), 0u);
        EXPECT_EQ(field(create, CREATE_TO), "") << "a forward starts without an addressee";
        EXPECT_EQ(field(create, CREATE_SUBJECT), "FWD: Budget");
        // Unlike a reply, a forward keeps the attachment: it points to the mailbox's own file,
        // while the document name stays the one the sender gave.
        EXPECT_EQ(GETCOMPOSESTATE(create)->attachPath, MAILBOXFILEPATH(RECORDATTACHMENTNAME(stored)));
        EXPECT_EQ(GETCOMPOSESTATE(create)->documentName, "PLAN.TXT");
        destroyViewAndCreateWindows();
    }
}

// In the log the Reply command sends again: the recipient, subject and text come back without a
// prefix, header, notes line or question.
TEST_F(Answering, ResendInTheMailLogHandsTheLoggedMessageOverUnchanged) {
    MAILMESSAGE logged = logRecord("CAROL @ SALES", "Budget", {26, 1, 2, 3, 4, 5, 6, 0});
    MESSAGETEXT text{};
    setLine(text[0], "The figures, again.");
    append(MAIL_LOG, logged, text);
    HWND v = view(MAIL_LOG, 0, 1);
    HWND create = answer(v, VIEW_CMD_REPLY);
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(ui->boxes.empty()) << "a resend asks nothing";
    EXPECT_EQ(field(create, CREATE_TO), "CAROL @ SALES");
    EXPECT_EQ(field(create, CREATE_SUBJECT), "Budget");
    // The text is not quoted, but its single line comes with a line end.
    EXPECT_EQ(field(create, CREATE_BODY), "The figures, again.\r\n");
    EXPECT_EQ(GETCOMPOSESTATE(create)->origin, VIEWSTATEOF(v)->edit);

    // Forward from the log answers as the user, whoever the logged copy went to.
    destroyViewAndCreateWindows();
    // The view is opened again because the cleanup has destroyed the first one.
    v = view(MAIL_LOG, 0, 1);
    create = answer(v, VIEW_CMD_FORWARD);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(bodyLines(create)[0].rfind("FORWARDED MESSAGE from Alice Archer (ALICE @ CORP) at ", 0), 0u);
}

TEST_F(Answering, MainReplyAndForwardRefuseDraftsAndUnreadMailAndCloseTheirViewWindows) {
    MESSAGETEXT text{};
    setLine(text[0], "Hello.");
    // Appended oldest first, so the list shows the draft at 0, the unread message at 1 and the
    // read one at 2.
    append(NEW_MAIL, fromBob("Read one"), text);
    append(NEW_MAIL, mail("Bob Baker", "Unread one", 'N'), text);
    append(NEW_MAIL, mail("Alice Archer", "My draft", STATUS_DRAFT), text);
    // The folder timer's message is sent by hand, so the list picks up the appended messages
    // without waiting.
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    auto select = [this](int index) { SendMessageA(main, WM_VSCROLL, MAINLISTTHUMBREQUEST(index), 0); };
    auto command = [this](int id) {
        SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
    };

    for (int refused : {0, 1}) {  // the draft, the unread message
        for (int id : {MAIN_CMD_REPLY, MAIN_CMD_FORWARD}) {
            ui->boxes.clear();
            select(refused);
            command(id);
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].text, "Selected function is not supported for 'DRAFT' or 'NEW' messages!");
            EXPECT_EQ(ui->boxes[0].helpContext, HELP_DRAFT_OR_NEW);
            EXPECT_EQ(ui->boxes[0].owner, main);
            // The refusal comes before any window is made, so there is no view window to clean up.
            EXPECT_TRUE(programWindows("ZRWinView").empty());
            EXPECT_TRUE(programWindows("ZRWinCreate").empty());
        }
    }

    // An answer of 0 means that no question is expected. viewStays tells whether the view window
    // opened for the command is still there afterwards.
    struct Case { int id; int answer; bool viewStays; const char* subject; };
    const Case cases[] = {
        {MAIN_CMD_REPLY, VL_IDYES, false, "RE: Read one"},
        {MAIN_CMD_REPLY, VL_IDNO, true, "RE: Read one"},  // the message stays above the answer
        {MAIN_CMD_FORWARD, 0, false, "FWD: Read one"},
    };
    for (const Case& c : cases) {
        ui->boxes.clear();
        // Selected afresh for each case, so no case depends on what the windows of the last one
        // did to the list.
        select(2);
        if (c.answer) ui->answer(c.answer);
        command(c.id);
        EXPECT_EQ(ui->boxes.size(), c.answer ? 1u : 0u);
        const std::vector<HWND> made = programWindows("ZRWinCreate");
        ASSERT_EQ(made.size(), 1u) << c.subject;
        EXPECT_EQ(field(made[0], CREATE_SUBJECT), c.subject);
        EXPECT_EQ(programWindows("ZRWinView").size(), c.viewStays ? 1u : 0u) << c.subject;
        destroyViewAndCreateWindows();
    }
    // The last answer was No: a cancelled question leaves the view window open too.
    select(2);
    // Cancel makes no create window, and the message stays open to read.
    ui->answer(VL_IDCANCEL);
    command(MAIN_CMD_REPLY);
    EXPECT_EQ(programWindows("ZRWinView").size(), 1u);
    EXPECT_TRUE(programWindows("ZRWinCreate").empty());
}

TEST_F(Answering, InTheMailLogReplyResendsAndClosesItsViewWindow) {
    MESSAGETEXT text{};
    setLine(text[0], "Again.");
    append(MAIL_LOG, logRecord("BOB", "Logged", {26, 1, 2, 3, 4, 5, 6, 0}), text);
    SendMessageA(main, WM_COMMAND, MAIN_CMD_MAILLOG, 0);
    INIPARMS.replyDefault = 0;
    // The list has one entry, so no selection is needed before the command.
    SendMessageA(main, WM_COMMAND, MAIN_CMD_REPLY, 0);
    harness::pump();
    EXPECT_TRUE(ui->boxes.empty());
    ASSERT_EQ(programWindows("ZRWinCreate").size(), 1u);
    EXPECT_EQ(field(programWindows("ZRWinCreate")[0], CREATE_SUBJECT), "Logged");
    // A resend carries the whole text itself, so the message does not stay on screen beside it.
    EXPECT_TRUE(programWindows("ZRWinView").empty());
}

TEST_F(Answering, TheLastAnswerIsTheDefaultAlsoInTheNextRun) {
    MESSAGETEXT text{};
    setLine(text[0], "Hello.");
    append("WORK", fromBob("Budget"), text);
    for (int given : {VL_IDYES, VL_IDNO}) {
        SCOPED_TRACE(given == VL_IDYES ? "Yes" : "No");
        HWND v = view("WORK", 0, 1);
        ui->answer(given);
        answer(v, VIEW_CMD_REPLY);
        destroyViewAndCreateWindows();
        // The program ends, saving its settings, and starts again.
        DestroyWindow(main);
        harness::pump();
        // The block in memory is wiped, so the answer checked below has to come from the settings
        // file.
        INIPARMS = INIPARMS_BLOCK{};
        LOADSETTINGSFILE(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        // The fixture's `main` is replaced, because view() and the rest of the fixture go on using
        // it.
        main = CREATEMAINWINDOW(40, 40, 800, 300);
        ASSERT_NE(main, nullptr);
        ui->boxes.clear();
        v = view("WORK", 0, 1);
        // Cancel leaves the remembered answer alone, so this look at the question does not disturb
        // what is being tested.
        ui->answer(VL_IDCANCEL);
        SendMessageA(v, WM_COMMAND, VIEW_CMD_REPLY, 0);
        ASSERT_EQ(ui->boxes.size(), 1u);
        // The default button is compared as the id it would return, so pressing Enter would repeat
        // the last answer.
        EXPECT_EQ(DEFAULTBUTTON(ui->boxes[0].style), given);
        destroyViewAndCreateWindows();
    }
}
