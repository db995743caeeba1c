/*
 * Checks tag mode of the main list window by sending it real window messages and then reading back
 * what it paints, its menu, its caption, the folder files and the boxes it raised. A fixture
 * builds the window on a fresh mail network with a scripted UI, so every question is answered in
 * advance and recorded. Helpers select, tag and click rows, and one starts a second process that
 * changes a folder as another workstation would. Rows count from the newest message at 0, while
 * folder files hold the oldest first, so most expectations need the order turned round. Tag mode
 * has to be on before the tagging helper is used, and answers have to be queued before the command
 * that asks.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/retry_pauses.h"
#include "common/scripted_ui.h"
#include "dialog_driver.h"
#include "harness.h"
#include "native/child_process.h"
#include "platform/help/help_contexts.h"
#include "platform/nwshell/nw_shell.h"
#include "reading/message_status.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/app_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/startup.h"
#include "shell/tag_mode_win.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/record_ops.h"

namespace {
// The line that the "GENERIC" progress box of this thread shows, or empty while
// there is none.
std::string progressLine() {
    // The enumeration callback captures nothing, since it must convert to a plain function
    // pointer, so the result travels through the LPARAM as a pointer to this struct.
    struct Found { std::string line; } found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            char cls[32] = {};
            GetClassNameA(w, cls, sizeof cls);
            // "#32770" is the window class of all standard dialogs, so the presence of the
            // GENERIC_LINE1 control tells the progress box from the others. TRUE goes on to the
            // next window; FALSE stops at the first match.
            if (std::string(cls) != "#32770" || !IsWindowVisible(w) || !GetDlgItem(w, GENERIC_LINE1)) return TRUE;
            reinterpret_cast<Found*>(p)->line = harness::itemText(w, GENERIC_LINE1);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.line;
}

// The scripted answers, and for each box the progress line that was up with it.
class ProgressWatchingUi final : public Ui {
public:
    // Members are built before this body runs, so previous_ receives the UI that was current once
    // the script existed. The destructor body likewise runs before the script is destroyed.
    ProgressWatchingUi() { previous_ = SETUI(this); }
    ~ProgressWatchingUi() override { SETUI(previous_); }
    // SETUI holds this object's own address, and a copy's destructor would put previous_ back a
    // second time, so copies are forbidden.
    ProgressWatchingUi(const ProgressWatchingUi&) = delete;
    ProgressWatchingUi& operator=(const ProgressWatchingUi&) = delete;

    int messageBox(UiWindow owner, std::string_view text, std::string_view caption, unsigned style) override {
        // The line is read before whileUp can alter anything. progress[i] belongs to
        // script.boxes[i] only as long as whileUp raises no box of its own, because a nested box
        // would reach the script before the outer one.
        progress.push_back(progressLine());
        if (whileUp) whileUp();
        return script.messageBox(owner, text, caption, style);
    }
    // The rest is passed straight on, so the script behaves as if it were installed itself.
    void beep() override { script.beep(); }
    void* beginWait() override { return script.beginWait(); }
    void endWait(void* previous) override { script.endWait(previous); }
    void timerTick() override { script.timerTick(); }

    ScriptedUi script;  // installed first, so it is the one put back last
    std::vector<std::string> progress;
    // What happens while a box is up, as a real box's message loop lets it.
    std::function<void()> whileUp;

private:
    Ui* previous_;
};

// Each test gets its own window, UI and network. The helpers below are void or return plain
// values, so a fatal assertion inside one ends that helper but not the test that called it.
class TagMode : public ReadingNetwork {
protected:
    HWND main = nullptr;
    std::unique_ptr<ScriptedUi> ui;
    bool elsewhere = false;  // TEST-B is logged in as ALICE

    void SetUp() override {
        ReadingNetwork::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be looked for here before a window is made on a half-built network.
        if (HasFatalFailure()) return;
        // The scripted UI comes before the window so that a box raised during creation is already
        // caught.
        ui = std::make_unique<ScriptedUi>();
        main = CREATEMAINWINDOW(20, 20, 900, 400);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWNORMAL);
        SetFocus(main);
        harness::pump();
    }
    void TearDown() override {
        // The window goes while the scripted UI and the network still exist, since its destruction
        // may use both. IsWindow also covers a SetUp that stopped before main was set.
        if (IsWindow(main)) DestroyWindow(main);
        harness::pump();
        ui.reset();
        ReadingNetwork::TearDown();
    }
    // Folder "name" with read messages "M0" (oldest) .. "M<n-1>" (newest), shown.
    void show(const char* name, int n) {
        // Messages are appended, never replaced: a second show() of the same folder adds to it,
        // which is why the looping tests remove the file first. After show("WORK", 4), row 0 is M3
        // and row 3 is M0.
        for (int i = 0; i < n; ++i) appendTo(name, mail("Bob Baker", ("M" + std::to_string(i)).c_str(), 'Y'));
        MAINLISTSHOWFOLDER(main, name);
        harness::pump();
    }
    static std::vector<std::string> names(std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int i : numbers) out.push_back("M" + std::to_string(i));
        return out;
    }
    void command(int id) {
        // SendMessage returns after the window has handled the command; the pump then takes care
        // of whatever was posted meanwhile, including repainting.
        SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
    }
    void key(WPARAM vk) {
        SendMessageA(main, WM_KEYDOWN, vk, 0);
        harness::pump();
    }
    void click(int p, WPARAM keys = 0, UINT message = WM_LBUTTONDOWN) {
        const MainListView& v = MAINLIST();
        // Row p starts lh * (p - top + 1) down, the 1 being the line above the first row, and half
        // a line more hits its middle. With lh 16 and top 0, row 2 gives 16 * 3 + 8 = 56.
        SendMessageA(main, message, keys, MAKELPARAM(10, v.lh * (p - v.list.top + 1) + v.lh / 2));
        harness::pump();
    }
    // Goes through the scroll bar instead of the mouse, so the selection moves without a click
    // that could change a tag.
    void select(int p) { SendMessageA(main, WM_VSCROLL, MAINLISTTHUMBREQUEST(p), 0); }
    void tag(std::initializer_list<int> indexes) {
        for (int p : indexes) {
            // MAIN_CMD_TAGONE works on the selected row, hence the selection first. A refused row
            // raises its box and the loop goes on to the next.
            select(p);
            command(MAIN_CMD_TAGONE);
        }
    }
    std::vector<std::string> row(int p) {
        const MainListView& v = MAINLIST();
        const int y = v.lh * (p - v.list.top + 1);
        std::vector<std::string> out;
        // Reads what the window really paints, not the list's own state. Texts of a row share its
        // exact top y, unlike click(), which aims at the middle.
        for (const harness::DrawnText& t : harness::paintedTexts(main))
            if (t.at.y == y && !t.text.empty()) out.push_back(t.text);
        return out;
    }
    static bool has(const std::vector<std::string>& texts, const std::string& want) {
        return std::find(texts.begin(), texts.end(), want) != texts.end();
    }
    // What the list shows in the status column, row by row: "T" for TAG, "." else.
    std::string marks() {
        std::string s;
        // Only a cell whose whole text is "TAG" counts. Each row is painted afresh, and all rows
        // have to fit in the window for the string to be complete.
        for (int p = 0; p < MAINLIST().list.count; ++p) s += has(row(p), "TAG") ? 'T' : '.';
        return s;
    }
    // Another workstation of ALICE's, a process of its own, removes a message.
    void removeElsewhere(const char* folderName, int index, int count) {
        // Logging in once per test is enough; a looping test that comes back here goes straight to
        // the child. The child does no login itself and relies on this one. The shell object b is
        // released at the end of the block, before the child starts as TEST-B.
        if (!elsewhere) {
            std::unique_ptr<NwShell> b = NwShell::open(root.path, "TEST-B");
            ASSERT_TRUE(b);
            ASSERT_NE(attachAndLogin(*b, "CORP", "ALICE", "s3cret pw"), 0);
            elsewhere = true;
        }
        // The child is this same test program running one disabled test, and its environment
        // carries the station and the message to remove. Here index counts display rows and count
        // is the folder size before the removal.
        ChildProcess other("TagModeChild.DISABLED_RemoveMessage",
                           {{"NWROOT", root.path}, {"NWSTATION", "TEST-B"}, {"VL_TAG_FOLDER", folderName},
                            {"VL_TAG_INDEX", std::to_string(index)}, {"VL_TAG_COUNT", std::to_string(count)}});
        // Waiting makes the removal complete before the caller goes on; exit code 0 means that the
        // child's own expectations held.
        ASSERT_EQ(other.wait(), 0);
    }
    std::vector<std::string> barTexts() {
        std::vector<std::string> out;
        for (const harness::MenuEntry& e : harness::menuEntries(GetMenu(main))) out.push_back(e.text);
        return out;
    }
    // Every item of the menu that gives the command is enabled.
    bool enabled(UINT command) {
        // Walks the menu tree with an explicit stack, so submenus of any depth are searched. A
        // command that stands in several places must be enabled in all of them, and one that
        // stands nowhere counts as not enabled.
        bool found = false, on = true;
        std::vector<harness::MenuEntry> todo = harness::menuEntries(GetMenu(main));
        while (!todo.empty()) {
            const harness::MenuEntry e = todo.back();
            todo.pop_back();
            if (e.popup) todo.insert(todo.end(), e.items.begin(), e.items.end());
            else if (e.id == command) {
                found = true;
                on = on && !e.grayed;
            }
        }
        return found && on;
    }
    void expectNormalMode(const std::string& folder, const char* how) {
        EXPECT_FALSE(MAINLIST().tagMode) << how;
        EXPECT_EQ(harness::windowText(main), "Velantrix! E-Mail:  " + folder + " Folder") << how;
        EXPECT_EQ(HELPCAT, HELP_MAIN_WINDOW) << how;
        const auto bar = barTexts();
        // Fatal, because bar[1] below would otherwise read past the end of a short menu bar.
        ASSERT_GE(bar.size(), 2u) << how;
        EXPECT_EQ(bar[1], "&Create") << how;
        EXPECT_TRUE(enabled(MAIN_CMD_TAG)) << how;
        EXPECT_EQ(marks().find('T'), std::string::npos) << how;
    }
};
}  // namespace

TEST_F(TagMode, TheTagMenuCaptionAndHelpComeAndGoWithTagMode) {
    show("WORK", 2);
    ASSERT_TRUE(enabled(MAIN_CMD_TAG));
    struct Way { const char* how; std::function<void()> leave; };
    // Each way starts from normal mode and must lead back to it, so the second round also shows
    // that tag mode can be entered again after being left.
    const Way ways[] = {
        {"End Tag Mode", [this] { command(MAIN_CMD_TAG); }},
        {"Esc", [this] { key(VK_ESCAPE); }},
    };
    for (const Way& w : ways) {
        command(MAIN_CMD_TAG);
        ASSERT_TRUE(MAINLIST().tagMode) << w.how;
        EXPECT_EQ(harness::windowText(main), "Tag Messages:  WORK Folder");
        EXPECT_EQ(HELPCAT, HELP_TAG_MODE);
        EXPECT_EQ(barTexts(), (std::vector<std::string>{"&File", "&Delete", "Tag &All", "End &Tag Mode", "&Window",
                                                        "&Help"}));
        struct State { UINT command; bool on; };
        const State states[] = {
            {MAIN_CMD_FILE, true},       {MAIN_CMD_DELETE, true},          {MAIN_CMD_TAG, true},
            {MAIN_CMD_TAGALL, true},     {MAIN_CMD_PRINT, true},           {MAIN_CMD_NEXTWINDOW, true},
            {MAIN_CMD_WINDOWLIST, true}, {MAIN_CMD_PREVIOUSWINDOW, true}, {MAIN_CMD_HELP, true},
            {MAIN_CMD_HELPINDEX, true},  {MAIN_CMD_ABOUT, true},
        };
        // As enabled() is false for a missing command, this proves as well that each of these
        // commands has an item in the tag menu.
        for (const State& s : states) EXPECT_EQ(enabled(s.command), s.on) << "command " << s.command;
        // Becoming active again keeps the tag mode's help.
        HELPCAT = 0;
        // HELPCAT was set to 0 just before, so the tag mode value can only come from the handling
        // of WM_ACTIVATE.
        SendMessageA(main, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(HELPCAT, HELP_TAG_MODE);
        // Commands of the normal mode are ignored.
        command(MAIN_CMD_MAILLOG);
        command(MAIN_CMD_READ);
        // Had either command been carried out, another folder would be current or a view window
        // would exist.
        EXPECT_STREQ(CURRENT_FOLDER, "WORK");
        EXPECT_EQ(FindWindowA("ZRWinView", nullptr), nullptr);
        ASSERT_TRUE(MAINLIST().tagMode);

        w.leave();
        expectNormalMode("WORK", w.how);
        // The normal menu is back as the folder wants it: away from the inbox it
        // offers the way back.
        EXPECT_EQ(barTexts()[4], "&New Mail") << w.how;
    }
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(TagMode, CtrlAndShiftClicksToggleTagsAndAPlainClickOnlySelects) {
    show("WORK", 4);
    struct Step { const char* what; int row; WPARAM keys; UINT message; const char* marks; int sel; };
    // Every step builds on the marks left by the one before: the Ctrl-clicks on row 2 cancel each
    // other, so the Shift-click starts from no tags, and the double click on row 1 adds to the tag
    // on row 0.
    const Step steps[] = {
        {"Ctrl-click starts tag mode and tags", 2, MK_CONTROL, WM_LBUTTONDOWN, "..T.", 2},
        {"Ctrl-click again untags", 2, MK_CONTROL, WM_LBUTTONDOWN, "....", 2},
        {"Shift-click tags", 0, MK_SHIFT, WM_LBUTTONDOWN, "T...", 0},
        {"a plain click selects", 3, 0, WM_LBUTTONDOWN, "T...", 3},
        {"a double click tags", 1, 0, WM_LBUTTONDBLCLK, "TT..", 1},
    };
    for (const Step& s : steps) {
        click(s.row, s.keys, s.message);
        ASSERT_TRUE(MAINLIST().tagMode) << s.what;
        EXPECT_EQ(marks(), s.marks) << s.what;
        EXPECT_EQ(MAINLIST().list.sel, s.sel) << s.what;
    }
    // Row 1 is still selected from the double click, so Return takes its tag away and Space sets
    // it again.
    key(VK_RETURN);
    EXPECT_EQ(marks(), "T...");
    key(VK_SPACE);
    EXPECT_EQ(marks(), "TT..");
    // A tagged row shows TAG instead of its status, and its other columns as before.
    const auto tagged = row(0);
    EXPECT_TRUE(has(tagged, "M3"));
    EXPECT_TRUE(has(tagged, "Bob Baker"));
    // Shift-click starts tag mode too.
    key(VK_ESCAPE);
    expectNormalMode("WORK", "Esc");
    // Only row 3 is marked afterwards: the tags on rows 0 and 1 did not survive leaving tag mode.
    click(3, MK_SHIFT);
    EXPECT_TRUE(MAINLIST().tagMode);
    EXPECT_EQ(marks(), "...T");
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(TagMode, DraftsAndUnreadInboxMailAreNotTaggedOneByOneButTagAllTakesThemAndDeleteToo) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Unread", 'N'));
    appendTo(NEW_MAIL, mail("", "Draft", 'F'));
    appendTo(NEW_MAIL, mail("Bob Baker", "Read", 'Y'));
    appendTo("WORK", mail("Bob Baker", "Unread elsewhere", 'N'));
    // The messages were written to the file behind the window's back; the folder tick makes the
    // list pick them up. Newest first, they show as Read, Draft, Unread.
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    command(MAIN_CMD_TAG);
    tag({0, 1, 2});  // read, draft, unread
    EXPECT_EQ(marks(), "T..");
    // One refusal each for the draft and the unread message; tagging the read one asks and says
    // nothing.
    ASSERT_EQ(ui->boxes.size(), 2u);
    for (const RecordedBox& b : ui->boxes) {
        EXPECT_EQ(b.text, "Selected function is not supported for 'DRAFT' or 'NEW' messages!");
        EXPECT_EQ(b.helpContext, HELP_DRAFT_OR_NEW);
        EXPECT_EQ(b.owner, main);
        // Equality over the whole low byte means the error icon and no other bit there, so a box
        // offering a choice of buttons would fail too.
        EXPECT_EQ(b.style & 0xFFu, VL_MB_ICONERROR);
    }
    // Outside the inbox an unread message is tagged like any other.
    command(MAIN_CMD_TAG);
    // Tag mode was left before the folder changes and is entered again after it, so no tag of the
    // inbox is carried over.
    MAINLISTSHOWFOLDER(main, "WORK");
    command(MAIN_CMD_TAG);
    tag({0});
    EXPECT_EQ(marks(), "T");
    EXPECT_EQ(ui->boxes.size(), 2u);
    command(MAIN_CMD_TAG);

    MAINLISTSHOWFOLDER(main, NEW_MAIL);
    command(MAIN_CMD_TAG);
    // Tag All goes past the refusal: all three rows are marked and, as the count of 3 below shows,
    // no box is added before the delete question.
    command(MAIN_CMD_TAGALL);
    EXPECT_EQ(marks(), "TTT");
    // TAG stands where NEW and DRAFT stood.
    EXPECT_FALSE(has(row(1), "DRAFT"));
    EXPECT_FALSE(has(row(2), "NEW"));
    ui->answer(VL_IDCANCEL);
    command(MAIN_CMD_DELETE);
    ASSERT_EQ(ui->boxes.size(), 3u);
    EXPECT_EQ(ui->boxes[2].text, "3 Tagged Messages Will Be Deleted.");
    EXPECT_EQ(ui->boxes[2].helpContext, HELP_DELETE_TAGGED);
    EXPECT_EQ(ui->boxes[2].owner, main);
    // The wider mask also takes in bits 8 to 11, so a question with any of those set would fail.
    EXPECT_EQ(ui->boxes[2].style & 0xFFFu, VL_MB_OKCANCEL | VL_MB_ICONQUESTION);
    EXPECT_EQ(folder(NEW_MAIL).size(), 3u);  // cancelled: all there, still tagged
    EXPECT_TRUE(MAINLIST().tagMode);
    EXPECT_EQ(marks(), "TTT");

    ui->answer(VL_IDOK);
    command(MAIN_CMD_DELETE);
    EXPECT_TRUE(folder(NEW_MAIL).empty());
    EXPECT_EQ(MAINLIST().list.count, 0);
    expectNormalMode("NEW-Mail", "deleted");
    // The second question is the only new box: a delete that succeeds reports nothing afterwards.
    EXPECT_EQ(ui->boxes.size(), 4u);
}

TEST_F(TagMode, FilingTheTaggedMessagesMovesThemAndSaysHowMany) {
    show(NEW_MAIL, 6);
    command(MAIN_CMD_TAG);
    // Rows 0 to 5 are M5 to M0, so this tags M5, M3 and M1.
    tag({0, 2, 4});
    ASSERT_EQ(marks(), "T.T.T.");
    // Called directly with the folder name, which leaves out the folder dialog that MAIN_CMD_FILE
    // opens.
    MAINFILETAGGEDINTO(main, "ARCHIVE");
    harness::pump();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "3 Messages Filed in Mail Folder ARCHIVE.");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_TAGGED_FILED);
    EXPECT_EQ(ui->boxes[0].owner, main);
    EXPECT_EQ(ui->boxes[0].style & 0xFFu, VL_MB_ICONINFORMATION);
    expectNormalMode("NEW-Mail", "filed");
    // Those formerly at 1, 3 and 5 remain, in their order.
    EXPECT_EQ(MAINLIST().list.count, 3);
    EXPECT_TRUE(has(row(0), "M4"));
    EXPECT_TRUE(has(row(1), "M2"));
    EXPECT_TRUE(has(row(2), "M0"));
    // The copies stand oldest first, as they did in the inbox, although the tags were set from the
    // newest down.
    EXPECT_EQ(subjects("ARCHIVE"), names({1, 3, 5}));
    for (const MAILMESSAGE& r : folder("ARCHIVE")) {
        EXPECT_EQ(r.status, 'Y');
        EXPECT_EQ(r.registered, 'N');
    }
}

TEST_F(TagMode, WhileTheTaggedMessagesGoTheProgressBoxSaysSoAndWhatCannotGoStays) {
    // archive is what ARCHIVE must hold at the end, and said is the closing box, null where the
    // action has none.
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string progress;
        std::vector<std::string> archive;
        const char* said;
    };
    const Case cases[] = {
        {"delete", [this] { command(MAIN_CMD_DELETE); }, "Deleting Tagged Messages.", {}, nullptr},
        // Filed but not removed: the messages are in both folders, never in neither.
        {"file", [this] { MAINFILETAGGEDINTO(main, "ARCHIVE"); }, "Filing Tagged Messages.", names({0, 2}),
         "2 Messages Filed in Mail Folder ARCHIVE."},
    };
    for (const Case& c : cases) {
        // show() appends, so the files of the previous round must go. Removing a file that does
        // not exist, as with ARCHIVE in the first round, is no error.
        std::filesystem::remove(host(mailFolderPath("WORK")));
        std::filesystem::remove(host(mailFolderPath("ARCHIVE")));
        show("WORK", 3);
        command(MAIN_CMD_TAG);
        tag({0, 2});
        // Takes over from the fixture's UI for this round only, so the boxes are in watch.script
        // and not in ui.
        ProgressWatchingUi watch;
        watch.script.answer(VL_IDOK);  // the question of the delete
        CountedRetryPauses pauses;
        {
            // Another workstation reads the folder and lets nobody change it.
            DosFile held = DOSOPEN(mailFolderPath("WORK"), DosAccess::Read, DosShare::DenyWrite);
            ASSERT_TRUE(held) << c.what;
            c.run();
        }
        harness::pump();
        EXPECT_EQ(subjects("WORK"), names({0, 1, 2})) << c.what;
        EXPECT_EQ(subjects("ARCHIVE"), c.archive) << c.what;
        std::vector<std::string> cannot;
        for (std::size_t i = 0; i < watch.script.boxes.size(); ++i) {
            const RecordedBox& b = watch.script.boxes[i];
            // The delete question and the final count are recorded too, but only the access errors
            // are raised while the progress box is up.
            if (b.helpContext != HELP_CANNOT_ACCESS_FILE) continue;
            cannot.push_back(b.text);
            EXPECT_EQ(watch.progress[i], c.progress) << c.what;
        }
        // One error for each of the two tagged messages: failing on the first does not keep the
        // second from being tried.
        EXPECT_EQ(cannot.size(), 2u) << c.what;
        EXPECT_EQ(progressLine(), "") << c.what;  // gone at the end
        // The count is of messages copied, so it says 2 although neither of them left WORK.
        if (c.said) {
            ASSERT_FALSE(watch.script.boxes.empty());
            EXPECT_EQ(watch.script.boxes.back().text, c.said);
            EXPECT_EQ(watch.progress.back(), "") << "the progress box is gone before the count is shown";
        }
        expectNormalMode("WORK", c.what);
    }
}

TEST_F(TagMode, ATickWhileABoxIsUpInTheMiddleOfFilingFindsNoTagError) {
    appendTo("WORK", mail("Bob Baker", "M0", 'Y'));
    appendTo("WORK", mail("Bob Baker", "M1", 'Y'));
    MESSAGETEXT longText{};
    // Twelve lines make this a long text, whose copying creates a file and so sets off the hook
    // below. The other two messages have none.
    for (int i = 0; i < 12; ++i) std::snprintf(longText[i].data(), longText[i].size(), "line %d", i);
    MAILMESSAGE m2 = mail("Bob Baker", "M2", 'Y');
    ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath("WORK"), m2, longText), 1);
    // ARCHIVE has to exist already. If filing M0 had to create it, the hook would take the folder
    // too early and M0 could not be removed.
    writeFile(host(mailFolderPath("ARCHIVE")), "");
    MAINLISTSHOWFOLDER(main, "WORK");
    command(MAIN_CMD_TAG);
    // Rows 0 and 2 are M2 and M0.
    tag({0, 2});

    // M0 goes first and leaves the folder one shorter. While M2's long text is
    // copied, another workstation takes the folder, so M2 cannot be removed; the
    // box that says so is up when the timer ticks.
    DosFile held;
    // The check on held makes only the first file creation take the folder; later ones find it
    // taken and do nothing.
    DOSSETCREATEHOOK([&held](const std::string&) {
        if (!held) held = DOSOPEN(mailFolderPath("WORK"), DosAccess::Read, DosShare::DenyWrite);
    });
    CountedRetryPauses pauses;
    ProgressWatchingUi watch;
    watch.whileUp = [&] {
        // Acts once, on the box that comes up while the folder is held. The tick must come before
        // the close so that it happens in the middle of filing, and the later box with the count
        // finds held closed and skips both.
        if (!held) return;
        SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
        held.close();
    };
    MAINFILETAGGEDINTO(main, "ARCHIVE");
    // The hook refers to the local variable held, so it must be gone before this function ends.
    DOSSETCREATEHOOK({});
    harness::pump();

    // At the tick the folder held two messages while the tags had been set on three, a difference
    // that filing itself had made and that must not pass for a change from elsewhere.
    for (const RecordedBox& b : watch.script.boxes) EXPECT_NE(b.helpContext, HELP_TAG_ERROR) << b.text;
    ASSERT_FALSE(watch.script.boxes.empty());
    EXPECT_EQ(watch.script.boxes.back().text, "2 Messages Filed in Mail Folder ARCHIVE.");
    EXPECT_EQ(subjects("ARCHIVE"), names({0, 2}));
    // M0 moved, M1 was never tagged, and M2 was copied but could not be removed, so it is in both
    // folders.
    EXPECT_EQ(subjects("WORK"), names({1, 2}));
    expectNormalMode("WORK", "filed");
}

TEST_F(TagMode, TagsMoveWithTheirMessagesWhenMailArrives) {
    show(NEW_MAIL, 3);
    command(MAIN_CMD_TAG);
    tag({0, 2});
    ASSERT_EQ(marks(), "T.T");

    // The tool runs as a separate program outside the DOS paths used here, so it needs the host's
    // name for the file.
    std::string hostPath;
    ASSERT_TRUE(DOSHOSTPATH(mailFolderPath(NEW_MAIL), hostPath));
    nwtest::Process other({nwtest::toolPath("vlmail"), "append", hostPath, "--subject", "Fresh news", "--from-user",
                           "CAROL", "--from-server", "CORP"},
                          {});
    ASSERT_EQ(other.wait().exitCode, 0);
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    harness::pump();

    ASSERT_EQ(MAINLIST().list.count, 4);
    EXPECT_TRUE(MAINLIST().tagMode);
    // The new message takes row 0 without a tag and pushes the others down by one: the tags of
    // rows 0 and 2 are now on 1 and 3, still M2 and M0.
    EXPECT_EQ(marks(), ".T.T");
    EXPECT_TRUE(has(row(0), "Fresh news"));
    EXPECT_TRUE(has(row(0), "NEW"));
    EXPECT_TRUE(has(row(1), "M2"));
    EXPECT_EQ(harness::windowText(main), "Tag Messages:  NEW-Mail Folder");
    EXPECT_TRUE(ui->boxes.empty());
}

// Another workstation of ALICE's removes the message at display index
// VL_TAG_INDEX of the VL_TAG_COUNT in her folder VL_TAG_FOLDER.
TEST(TagModeChild, DISABLED_RemoveMessage) {
    // The station and network root come from the environment set by removeElsewhere(), as does the
    // message to delete. Being disabled, this is skipped in a normal run.
    ASSERT_EQ(NWLOADSHELL(), 1);
    ASSERT_TRUE(CHOOSEMAILSERVER());
    LOADIDENTITY();
    // Keeps any box from waiting for a user; each one recorded is turned into a failure below,
    // which gives the parent a nonzero exit code.
    ScriptedUi ui;
    EXPECT_EQ(DELETEMAILMESSAGE(ChildProcess::getEnv("VL_TAG_FOLDER"),
                                std::atol(ChildProcess::getEnv("VL_TAG_INDEX").c_str()),
                                std::atol(ChildProcess::getEnv("VL_TAG_COUNT").c_str()), true),
              1);
    for (const RecordedBox& b : ui.boxes) ADD_FAILURE() << b.text;
    NWSTOPSHELL();
}

TEST_F(TagMode, AMessageRemovedElsewhereGivesTheTagErrorAndEndsTagMode) {
    show("WORK", 3);
    command(MAIN_CMD_TAG);
    tag({1});
    // Display row 0 is M2, so M0 and M1 remain while the tag was set on a list of three.
    removeElsewhere("WORK", 0, 3);
    ASSERT_EQ(subjects("WORK"), names({0, 1}));

    // While the user reads the error, the timer ticks on the changed folder again.
    ProgressWatchingUi watch;
    int ticks = 0;
    watch.whileUp = [&] {
        // Only the first box sends a tick. Should that tick raise a second error, its own call
        // ends here, so the test fails on the count of boxes and does not recurse without end.
        if (ticks++) return;
        // Clearing the stamp makes the nested tick look at the folder again and not pass it over
        // as already seen.
        NEWMAILUPDATESTAMP = 0;
        SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    };
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    harness::pump();
    const std::vector<RecordedBox>& boxes = watch.script.boxes;
    ASSERT_EQ(boxes.size(), 1u) << "one error, however often the folder is looked at";
    EXPECT_EQ(boxes[0].text, "TAG ERROR!\rCurrent folder has been updated from another window or workstation!");
    EXPECT_EQ(boxes[0].helpContext, HELP_TAG_ERROR);
    EXPECT_EQ(boxes[0].owner, main);
    EXPECT_EQ(boxes[0].style & 0xFFu, VL_MB_ICONERROR);
    expectNormalMode("WORK", "tag error");
    EXPECT_EQ(MAINLIST().list.count, 2);
    // Nothing was touched by the tags that no longer fit.
    EXPECT_EQ(subjects("WORK"), names({0, 1}));
}

TEST_F(TagMode, TagsThatNoLongerFitAreNeverFiledOrDeleted) {
    // Before the timer has seen it, another workstation removes the oldest message:
    // the tagged display index 1 would now be M2.
    for (int command : {MAIN_CMD_DELETE, MAIN_CMD_FILE}) {
        std::filesystem::remove(host(mailFolderPath("WORK")));
        show("WORK", 3);
        // The loop variable hides the method of the same name, hence this->.
        this->command(MAIN_CMD_TAG);
        tag({1});
        // Display row 2 is M0. No tick is sent afterwards, so the command itself has to notice the
        // change.
        removeElsewhere("WORK", 2, 3);
        // Drops the boxes of the previous round, so that boxes[0] is the first one this command
        // raises.
        ui->boxes.clear();
        // An OK is ready on purpose: if the delete did ask, it would be confirmed, and the folder
        // check below would show the loss.
        ui->answer(VL_IDOK);
        this->command(command);
        ASSERT_FALSE(ui->boxes.empty()) << command;
        EXPECT_EQ(ui->boxes[0].helpContext, HELP_TAG_ERROR) << command;
        // The tag error is the only box, so neither a delete question nor a count of filed
        // messages came with it.
        EXPECT_EQ(ui->boxes.size(), 1u) << command;
        EXPECT_EQ(subjects("WORK"), names({1, 2})) << command;
        expectNormalMode("WORK", "no longer fit");
    }
}

namespace {
// A window procedure has no place for captured state, so the record and the replaced procedure are
// kept at namespace level.
std::vector<UINT> seenCommands;
WNDPROC mainProc = nullptr;
LRESULT CALLBACK recordCommands(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The high word of wParam is 1 when the command comes from an accelerator, so only the low
    // word is compared with command numbers.
    if (msg == WM_COMMAND) seenCommands.push_back(LOWORD(wParam));
    return CallWindowProcA(mainProc, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST_F(TagMode, TheKeysOfTheTagCommandsWorkInTagMode) {
    show("WORK", 2);
    command(MAIN_CMD_TAG);
    tag({1});
    HACCEL accel = LoadAcceleratorsA(HINST, "ZRWinMain");
    ASSERT_NE(accel, nullptr);
    // The replaced procedure is kept because recordCommands passes every message on to it, and
    // because it is put back after the loop.
    mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordCommands)));
    struct Key { WORD vk; int held; UINT command; };
    const Key keys[] = {{VK_F9, VK_SHIFT, MAIN_CMD_FILE}, {VK_DELETE, 0, MAIN_CMD_DELETE}};
    // Meant for the delete question; cancelling it leaves the tag in place for the last check.
    ui->answer(VL_IDCANCEL);
    // Shift+F9 asks for the folder to file into; no folder is chosen.
    int folderLists = 0;
    harness::DialogDriver cancel("Select Mail Folder:", 0, [&](HWND box) {
        ++folderLists;
        harness::post(box, IDCANCEL);
        return false;
    });
    for (const Key& k : keys) {
        BYTE state[256];
        GetKeyboardState(state);
        BYTE held[256];
        std::copy(std::begin(state), std::end(state), held);
        // TranslateAccelerator looks up Shift in the thread's keyboard state, where the high bit
        // 0x80 means held down. Delete needs no second key, so held stays as it was read.
        if (k.held) held[k.held] = 0x80;
        SetKeyboardState(held);
        seenCommands.clear();
        MSG m{main, WM_KEYDOWN, k.vk, 1, 0, {}};
        // The message is made by hand and never queued. The call returns only after the window has
        // dealt with the command, so the dialog or question it opened is over when the keyboard
        // state is put back.
        EXPECT_TRUE(TranslateAcceleratorA(main, accel, &m));
        SetKeyboardState(state);
        harness::pump();
        // Searches the record, since other commands may have passed through the window as well.
        EXPECT_NE(std::find(seenCommands.begin(), seenCommands.end(), k.command), seenCommands.end()) << k.vk;
    }
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mainProc));
    // Del asked about the tagged message; Shift+F9 found no folder chosen.
    EXPECT_EQ(folderLists, 1);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "1 Tagged Messages Will Be Deleted.");
    EXPECT_TRUE(MAINLIST().tagMode);
    // Both actions were given up halfway, and neither cost the message its tag.
    EXPECT_EQ(marks(), ".T");
}

TEST_F(TagMode, InAnEmptyFolderACommandEndsTagMode) {
    MAINLISTSHOWFOLDER(main, "WORK");
    command(MAIN_CMD_TAG);
    ASSERT_TRUE(MAINLIST().tagMode);
    command(MAIN_CMD_REFRESH);  // acts as outside tag mode
    EXPECT_TRUE(MAINLIST().tagMode);
    // With no row to put a tag on, Space ends tag mode, and it does so without a box.
    key(VK_SPACE);
    expectNormalMode("WORK", "empty");
    EXPECT_TRUE(ui->boxes.empty());
}

// The main window in tag mode for docs/tag-mode.png: scripts/tag_mode_shot.sh runs
// it and takes the picture between the signal files "ready" and "taken" of
// VL_SHOT_DIR.
TEST_F(TagMode, DISABLED_Picture) {
    const char* dir = std::getenv("VL_SHOT_DIR");
    // Guards the case where disabled tests are run without the script: with no signal directory
    // there is nobody to take the picture.
    if (!dir) GTEST_SKIP() << "run by scripts/tag_mode_shot.sh";
    std::string signals = dir;
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
    struct Mail { const char* from; const char* subject; char status; int day, hour; const char* attach; };
    // Oldest first, so the last entry shows on row 0.
    const Mail mails[] = {
        {"Bob Baker", "Budget figures for Q1", 'Y', 18, 9, nullptr},
        {"Carol Cole", "Minutes of the Monday meeting", 'Y', 19, 11, "MINUTES.TXT"},
        {"Heidi Hall", "Customer visit on Monday", 'N', 20, 10, nullptr},
        {"Bob Baker", "Team lunch", 'Y', 21, 12, nullptr},
        {"Carol Cole", "Holiday rota", 'N', 21, 15, nullptr},
        {"Heidi Hall", "New price list", 'Y', 22, 8, "PRICES.TXT"},
        {"Bob Baker", "Parking at the new office", 'Y', 22, 14, nullptr},
    };
    for (const Mail& m : mails) {
        MAILMESSAGE r = mail(m.from, m.subject, m.status, m.day, m.hour);
        MESSAGETEXT text{};
        std::snprintf(text[0].data(), text[0].size(), "%s", "Hello.");
        std::string attach;
        if (m.attach) {
            attach = root.path + "/" + m.attach;
            // The first letter picks the attachment's size: 2311 bytes for PRICES.TXT, 874 for
            // MINUTES.TXT.
            writeFile(attach, std::string(m.attach[0] == 'P' ? 2311 : 874, 'x'));
            std::snprintf(r.document_name.data(), r.document_name.size(), "%s", m.attach);
        }
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(NEW_MAIL), r, text, attach), 1);
    }
    MoveWindow(main, 0, 0, 768, 576, TRUE);
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    // Rows 1, 3 and 5 are the price list, the lunch and the minutes, all read, since unread inbox
    // mail is not tagged one by one. The plain click then moves the selection to row 0 without
    // changing a tag.
    click(1, MK_CONTROL);
    click(3, MK_CONTROL);
    click(5, MK_SHIFT);
    click(0);
    SetForegroundWindow(main);
    SetFocus(main);
    // A longer pump than usual lets the window finish painting before "ready" is written.
    harness::pump(500);
    ASSERT_EQ(marks(), ".T.T.T.");
    { std::FILE* f = std::fopen((signals + "/ready").c_str(), "w"); if (f) std::fclose(f); }
    bool taken = false;
    // Pumping between the checks keeps the window painted while the picture is taken. After 1200
    // rounds the wait ends and the test fails, so a script that never answers cannot hang it.
    for (int i = 0; i < 1200 && !taken; ++i) {
        taken = std::filesystem::exists(signals + "/taken");
        harness::pump(100);
    }
    EXPECT_TRUE(taken);
}
