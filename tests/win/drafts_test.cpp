/*
 * Saves messages from the create window as drafts in the inbox, reads the stored records back and
 * opens them again through the main window. The fixture's helpers form that round trip: a window
 * is filled and told to save, the record is read from the folder, and the read command opens it in
 * a new window. Resuming takes the record out of the inbox, so a test must read what it needs from
 * it first. Plain message boxes are recorded in ui->boxes, while the question on closing is a real
 * dialog that a DialogDriver answers.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/create_window_win.h"
#include "compose/drafts.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
using Entries = std::vector<std::pair<std::string, int>>;
// A grid line of its own that ends a block: it follows the last recipient, and the document line
// too when there is one.
const std::string FF5 = "\xFF\xFF\xFF\xFF\xFF";
// Names are joined to this at run time. Written in one literal, "\xFFBOB" would not compile as
// meant, because B is a hex digit and would be read as part of the escape.
const std::string TO = "TO:\xFF\xFF";
const std::string DOC = "DOCUMENT:\xFF\xFF";

class Drafts : public MainWindowFixture {
protected:
    Drafts() : MainWindowFixture(40, 40, 800, 300) {}

    // Opens a create window with the recipients already in its list and types the subject and body
    // into its fields. The kinds are 0 for To, 1 for CC and 2 for BCC, as the stored header lines
    // show.
    HWND compose(const Entries& recipients, const std::string& subject, const std::string& body) {
        RECIPIENTLIST list;
        for (const auto& [text, kind] : recipients)
            list.push_back(MAKERECIPIENTENTRY(text, static_cast<std::uint8_t>(kind)));
        HWND w = CREATEMAILMESSAGE(main, nullptr, nullptr, std::move(list), {}, false);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns one.
        EXPECT_NE(w, nullptr);
        harness::pump();
        SetWindowTextA(field(w, CREATE_SUBJECT), subject.c_str());
        SetWindowTextA(field(w, CREATE_BODY), body.c_str());
        return w;
    }
    // The control id is used directly as the index into the window's field array. The state hangs
    // on the window, so w must still be open.
    static HWND field(HWND w, int id) { return GETCOMPOSESTATE(w)->fields[static_cast<std::size_t>(id)]; }
    static std::string textOf(HWND w, int id) { return harness::windowText(field(w, id)); }

    // The sent message is handled before SendMessageA returns, and the pump then works off what
    // the handler posted. A test can therefore check right afterwards whether the window is gone.
    void command(HWND w, int id) {
        SendMessageA(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
    }
    // The inbox's newest record and its grid lines as stored.
    std::pair<MAILMESSAGE, std::vector<std::string>> newest() {
        MAILMESSAGE r{};
        MESSAGETEXT t{};
        // Records are numbered from 1, so the count is also the number of the last one appended.
        const long n = GETMAILMESSAGECOUNT(mailFolderPath(NEW_MAIL));
        EXPECT_GT(n, 0);
        GETMAILMESSAGE(mailFolderPath(NEW_MAIL), r, &t, 0, n);
        std::vector<std::string> lines;
        // The lines are copied into strings because t ends with this call.
        for (int i = 0; i < COUNTMESSAGELINES(t); ++i) lines.emplace_back(lineText(t[static_cast<std::size_t>(i)]));
        return {r, lines};
    }
    // Main command 30 on the newest message: the create window it opened, or null.
    HWND resumeNewest() {
        // The folder timer's message is sent by hand, so that the test need not wait for the timer
        // before the list knows the new record.
        SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
        SendMessageA(main, WM_VSCROLL, MAINLISTTHUMBREQUEST(0), 0);
        // The new window is told from those already open by comparing the lists before and after
        // the command.
        const std::vector<HWND> before = programWindows("ZRWinCreate");
        command(main, MAIN_CMD_READ);
        const std::vector<HWND> after = programWindows("ZRWinCreate");
        for (HWND w : after)
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
        return nullptr;
    }
    // Gives the recipients in the form compose() takes them, so that a round trip can be checked
    // with a plain comparison.
    static Entries entries(HWND w) {
        Entries out;
        for (const RECIPIENTENTRY& e : GETCOMPOSESTATE(w)->recipients)
            out.emplace_back(std::string(RECIPIENTTEXT(e)), e.kind);
        return out;
    }
    long inboxCount() { return GETMAILMESSAGECOUNT(mailFolderPath(NEW_MAIL)); }
    // A draft as another workstation could have appended it.
    void appendDraft(const std::vector<std::string>& lines, const char* subject = "Planted") {
        // Writes straight into the folder without a create window, so a test can plant header
        // lines of its own choosing. Grid lines beyond those given stay zeroed.
        MAILMESSAGE r = mail("", subject, STATUS_DRAFT);
        MESSAGETEXT t{};
        for (std::size_t i = 0; i < lines.size(); ++i) setLine(t[i], lines[i]);
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(NEW_MAIL), r, t), 1);
    }
};
}  // namespace

TEST_F(Drafts, SavedWithTheHeaderLinesOfEachKindAndResumedWithThem) {
    struct Case {
        const char* name;
        Entries recipients;
        std::vector<std::string> header;
    };
    // The first recipient shares the line with TO:, and the others are indented by five spaces,
    // the width of "TO:" and its two FF bytes. For a user of this server the kind stands before
    // the server, CAROL(CC)/CORP, but for one of another server it stands after it,
    // DAVE/SALES(CC).
    const Case cases[] = {
        {"three users of this server",
         {{"BOB", 0}, {"CAROL", 1}, {"ALICE", 2}},
         {TO + "BOB/CORP", "     CAROL(CC)/CORP", "     ALICE(BCC)/CORP", FF5}},
        {"a CC on another server", {{"BOB", 0}, {"DAVE @ SALES", 1}}, {TO + "BOB/CORP", "     DAVE/SALES(CC)", FF5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->boxes.clear();
        HWND w = compose(c.recipients, "Quarterly plan", "Dear Bob,\r\nthe plan.");
        EXPECT_EQ(textOf(w, CREATE_TO), "BOB");
        command(w, CREATE_CMD_SAVEDRAFT);
        EXPECT_FALSE(IsWindow(w)) << "saved and closed";
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "Message Draft Saved");
        EXPECT_EQ(ui->boxes[0].helpContext, HELP_DRAFT_SAVED);

        // One record holds for the second case as well, because resuming the first draft removed
        // it and its window was destroyed without saving.
        ASSERT_EQ(inboxCount(), 1);
        const auto [record, lines] = newest();
        EXPECT_EQ(record.status, STATUS_DRAFT);
        EXPECT_EQ(record.own_mark, MARK_SET);
        EXPECT_EQ(record.registered, 0);
        EXPECT_EQ(FIELDTEXT(record.from_name), "");
        EXPECT_EQ(FIELDTEXT(record.user), "BOB");
        std::vector<std::string> expected = c.header;
        expected.insert(expected.end(), {"Dear Bob,", "the plan."});
        EXPECT_EQ(lines, expected);

        HWND resumed = resumeNewest();
        ASSERT_NE(resumed, nullptr);
        EXPECT_EQ(entries(resumed), c.recipients);
        EXPECT_EQ(textOf(resumed, CREATE_TO), "BOB");
        EXPECT_EQ(textOf(resumed, CREATE_SUBJECT), "Quarterly plan");
        // Resuming ends every stored line with a line break, so the body gains one after its last
        // line.
        EXPECT_EQ(textOf(resumed, CREATE_BODY), "Dear Bob,\r\nthe plan.\r\n");
        EXPECT_TRUE(GETCOMPOSESTATE(resumed)->resumedDraft);
        EXPECT_EQ(inboxCount(), 0) << "the draft lives in its window now";
        // DestroyWindow sends no WM_CLOSE, so the resumed draft is not saved back into the inbox.
        DestroyWindow(resumed);
        harness::pump();
    }
}

TEST_F(Drafts, ABodyOf299LinesLeavesNoRoomForRecipients) {
    std::string body;
    // The last line gets no break, which makes exactly 299 lines. The two recipients would need
    // three more: BOB's, CAROL's and the closing FF line.
    for (int i = 0; i < 299; ++i) body += "line " + std::to_string(i) + (i < 298 ? "\r\n" : "");
    HWND w = compose({{"BOB", 0}, {"CAROL", 1}}, "Long one", body);
    command(w, CREATE_CMD_SAVEDRAFT);
    ASSERT_EQ(inboxCount(), 1);
    const auto [record, lines] = newest();
    ASSERT_EQ(lines.size(), 299u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 298");
    // The record itself still names the first recipient, and so does the resumed To.
    HWND resumed = resumeNewest();
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(textOf(resumed, CREATE_TO), "BOB");
    // CAROL stood in the header lines alone and is lost, while BOB comes back from the record's
    // user field.
    EXPECT_EQ(entries(resumed), (Entries{{"BOB", 0}}));
}

TEST_F(Drafts, ClosingAResumedDraftSavesItAgainWithoutAQuestion) {
    HWND w = compose({{"BOB", 0}, {"CAROL", 1}}, "Again", "Body text.");
    command(w, CREATE_CMD_SAVEDRAFT);
    // Taken before resuming, which removes this record from the inbox.
    const TIMESTAMP first = newest().first.stamp;
    HWND resumed = resumeNewest();
    ASSERT_NE(resumed, nullptr);
    SetWindowTextA(field(resumed, CREATE_BODY), "Body text, longer.");
    ui->boxes.clear();
    bool asked = false;
    // Must be running before WM_CLOSE is sent, since the send would not return while a question is
    // up. If one does appear, the step cancels it, and the test fails on asked instead of hanging.
    harness::DialogDriver driver("Velantrix! Electronic Mail", CREATE_CMD_SAVEDRAFT, [&](HWND box) {
        asked = true;
        harness::press(box, IDCANCEL);
        return true;
    });
    SendMessageA(resumed, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(IsWindow(resumed));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Message Draft Saved");
    ASSERT_EQ(inboxCount(), 1) << "the old record replaced by the new one";
    const auto [record, lines] = newest();
    EXPECT_NE(record.stamp, first);
    EXPECT_EQ(lines, (std::vector<std::string>{TO + "BOB/CORP", "     CAROL(CC)/CORP", FF5, "Body text, longer."}));
}

TEST_F(Drafts, TheSaveDialogsSaveDraftButtonSavesAndCloses) {
    HWND w = compose({{"BOB", 0}}, "From the question", "Keep me.");
    harness::DialogDriver driver("Velantrix! Electronic Mail", CREATE_CMD_SAVEDRAFT, [&](HWND box) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(box, CREATE_CMD_SAVEDRAFT)));
        harness::press(box, CREATE_CMD_SAVEDRAFT);
        return true;
    });
    SendMessageA(w, WM_CLOSE, 0, 0);
    harness::pump();
    // Shows that the question really came up, and that the window did not close without it.
    EXPECT_TRUE(driver.done());
    EXPECT_FALSE(IsWindow(w));
    ASSERT_EQ(inboxCount(), 1);
    EXPECT_EQ(newest().second, (std::vector<std::string>{TO + "BOB/CORP", FF5, "Keep me."}));
}

// Any workstation may append a draft to this inbox: the file it names goes along
// only when it is there and the user says so, never a mailbox copy the record names.
TEST_F(Drafts, AResumedDraftsFileGoesAlongOnlyWhenThereAndAgreedTo) {
    // The same file under two names: this one for the test to write it, dosFile as the draft
    // spells it for the program.
    const std::string file = aliceBox() + "NOTES.TXT";
    writeFile(file, "notes");
    const std::string dosFile = mailFolderPath("") + "NOTES.TXT";
    struct Case {
        const char* name;
        std::string path;
        // 0 where the box asks nothing: no answer is then queued, and the expected text ends with
        // the draft opening without the file.
        int answer;
        std::string attached;
        std::string box;  // the box's text up to the path
        std::uint32_t help;
    };
    // COM1.TXT is refused as a device although it has an extension, and the box differs from the
    // one for a missing file.
    const Case cases[] = {
        {"there, and agreed to", dosFile, VL_IDYES, dosFile, "This draft attaches the file:  ", HELP_DRAFT_ATTACH_AGAIN},
        {"there, and refused", dosFile, VL_IDNO, "", "This draft attaches the file:  ", HELP_DRAFT_ATTACH_AGAIN},
        {"gone", dosFile + ".OLD", 0, "", "The file attached to this draft is no longer there:  ",
         HELP_DRAFT_ATTACHMENT_GONE},
        {"a device", "C:\\DOCS\\COM1.TXT", 0, "", "This draft names a file that cannot be attached:  ",
         HELP_DRAFT_ATTACHMENT_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyViewAndCreateWindows();
        ui->boxes.clear();
        // Queued before the draft is resumed, because the box comes up during that call.
        if (c.answer) ui->answer(c.answer);
        appendDraft({TO + "BOB/CORP", FF5, DOC + c.path, FF5, "See the file."});
        HWND w = resumeNewest();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(GETCOMPOSESTATE(w)->attachPath, c.attached);
        EXPECT_EQ(textOf(w, CREATE_BODY), "See the file.\r\n");
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, c.box + c.path + (c.answer ? "\rAttach it to the message again?"
                                                                  : "\rThe draft opens without it."));
        EXPECT_EQ(ui->boxes[0].helpContext, c.help);
    }

    // A copy in the mailbox that the record names is not carried along either.
    destroyViewAndCreateWindows();
    ui->boxes.clear();
    writeFile(aliceBox() + "NOTES", "notes");
    MAILMESSAGE r = mail("", "Planted", STATUS_DRAFT);
    setFieldText(r.attachment_name, "NOTES");
    setLine(*reinterpret_cast<TEXTLINE*>(r.inline_text.data()), "Text.");
    // The raw record is appended in binary mode, since text mode would turn any 0A byte in it into
    // two. The temporary stream closes at the end of the statement, so the record is in the file
    // before the main window looks for it.
    std::ofstream(host(mailFolderPath(NEW_MAIL)), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&r), sizeof r);
    HWND w = resumeNewest();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GETCOMPOSESTATE(w)->attachPath, "");
    // Unlike a file named in a document line, this one is dropped without any box.
    EXPECT_TRUE(ui->boxes.empty());
}
