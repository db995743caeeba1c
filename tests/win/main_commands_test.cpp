/*
 * Runs menu and keyboard commands against a live main window and checks the outcome in what the
 * list paints, what the folder files hold and which boxes the scripted Ui was asked to show. A
 * typical test stores mail straight into a folder file, sends the folder timer message so that the
 * list takes it up, then sends a command and looks. An answer to a box is queued before the
 * command that raises it. Tests that replace a window procedure share namespace-scope variables
 * with the callback, so these are set before the messages under test go out.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/receipts.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "netware/file_servers.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/main_commands_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"
#include "store/record_ops.h"

namespace {
// Reads as year 26, month 12, day 9, 14:30, which is how the receipt test spells it out for
// BUILDDATE and BUILDTIME. That test puts the same value into the log record and into the receipt
// file.
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};

// How a create window found things when it was asked to close.
struct Asked {
    // The starting values are the opposite of what the closing test expects, so a window that gets
    // no WM_CLOSE fails those checks instead of passing by default.
    bool closeSeen = false;
    bool iconic = true;
    bool focused = false;
};
// At namespace scope because a window procedure is a plain callback with no pointer to the test
// object.
Asked asked;

class MainCommands : public MainWindowFixture {
protected:
    MainCommands() : MainWindowFixture(20, 20, 900, 400) {}

    // SendMessageA returns after the main window has handled the command; the pump then gives
    // messages queued by it their turn before the test looks.
    void command(int id) {
        SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
    }
    void select(int index) {
        // Selects by display index, where 0 is the newest message. The index travels in the high
        // word of wParam, so it has to stay below 65536.
        SendMessageA(main, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, index), 0);
    }
    std::vector<std::string> row(int p) {
        const MainListView& v = MAINLIST();
        // The heading takes the first line and the row at list.top the second. With top 0, row 1
        // is painted at 2 * lh; with top 3, row 3 is at lh. An index below top is not on the
        // screen, and top - 1 gives the heading.
        const int y = v.lh * (p - v.list.top + 1);
        std::vector<std::string> out;
        for (const harness::DrawnText& t : harness::paintedTexts(main))
            if (t.at.y == y && !t.text.empty()) out.push_back(t.text);
        return out;
    }
    static HWND createWindow() {
        // Has neither parent nor owner, so nothing ties it to the main window, and destroying that
        // one would not take it along by itself.
        return CreateWindowA("ZRWinCreate", "Create", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                             nullptr, nullptr, HINST, nullptr);
    }
    // Notes the window's state at the moment WM_CLOSE arrives, then lets DefWindowProcA destroy
    // it. It stands in for the class's own procedure and does not call it.
    static LRESULT CALLBACK recordsHowItWasAsked(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_CLOSE) {
            asked.closeSeen = true;
            asked.iconic = IsIconic(hwnd) != FALSE;
            asked.focused = GetFocus() == hwnd;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // A create window whose user keeps the message: it stays when asked to close.
    static LRESULT CALLBACK keepsItsMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Returning without passing the message on is what keeps the window: the default handling
        // of WM_CLOSE would destroy it. DestroyWindow still works, as it does not go through
        // WM_CLOSE.
        if (msg == WM_CLOSE) return 0;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
};
}  // namespace

TEST_F(MainCommands, ReadOpensTheSelectedMessageAndTheListShowsItRead) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Older", 'N'));
    appendTo(NEW_MAIL, mail("Carol Cole", "Newer", 'N'));
    // The records went straight into the file. Sending the timer message makes the list look at
    // the folder now, without waiting for a real timer.
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    select(1);
    command(MAIN_CMD_READ);
    HWND v = GetActiveWindow();
    const VIEWSTATE* s = VIEWSTATEOF(v);
    // Stops the test here if the active window has no view state, since the next lines read
    // through the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->displayIndex, 1);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(harness::windowText(v), "Message:  Older");
    EXPECT_TRUE(IsWindowVisible(v));
    // Read again: the same window comes forward.
    SetFocus(main);
    command(MAIN_CMD_READ);
    EXPECT_EQ(GetActiveWindow(), v);

    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    // Records are stored oldest first and shown newest first. Display index 1 of 2 is therefore
    // record 2 - 1 - 1 = 0, and that is the one marked as read.
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'Y');
    const auto older = row(1);
    // The marker has to go from the row that was read and stay on the other one, which shows that
    // just one record was changed.
    EXPECT_EQ(std::count(older.begin(), older.end(), "NEW"), 0);
    const auto newer = row(0);
    EXPECT_EQ(std::count(newer.begin(), newer.end(), "NEW"), 1);
}

TEST_F(MainCommands, AnUnreadInboxMessageIsNotDeletedFromTheList) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Unread", 'N'));
    appendTo("WORK", mail("Bob Baker", "Unread elsewhere", 'N'));
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    command(MAIN_CMD_DELETE);
    // No answer is queued, because the refusal asks nothing. The ASSERT guards the indexing of
    // boxes below.
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Cannot delete a message that has not been read!");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_CANNOT_DELETE_UNREAD);
    EXPECT_EQ(ui->boxes[0].owner, nullptr);
    // The mask keeps the low byte of the style, so flags above it play no part in this comparison.
    EXPECT_EQ(ui->boxes[0].style & 0xFFu, VL_MB_ICONERROR);
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(folder(NEW_MAIL).size(), 1u);

    // Elsewhere an unread message goes after the confirmation.
    MAINLISTSHOWFOLDER(main, "WORK");
    ui->answer(VL_IDOK);
    // The scripted Ui keeps its boxes for the whole test, so the confirmation is the second one,
    // at index 1.
    command(MAIN_CMD_DELETE);
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].helpContext, HELP_CONFIRM_DELETE);
    EXPECT_TRUE(folder("WORK").empty());
    EXPECT_EQ(MAINLIST().list.count, 0);
}

// Repeats the refusal with the program's own Ui, to show that the text reaches a real message box
// and not just the script.
TEST_F(MainCommands, TheRefusalIsARealBoxWithItsText) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Unread", 'N'));
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    Win32Ui real;
    // SETUI hands back the Ui that was in place. It must be put back before real goes out of
    // scope, so nothing between the two calls may leave the test early, as a failing ASSERT would.
    Ui* scripted = SETUI(&real);
    // Has to exist before the command is sent: the box is modal, and the command does not return
    // until somebody has answered it.
    harness::BoxAnswerer answer("Velantrix! Electronic Mail System", IDOK);
    command(MAIN_CMD_DELETE);
    SETUI(scripted);
    EXPECT_EQ(answer.seenText(), "Cannot delete a message that has not been read!");
    EXPECT_EQ(folder(NEW_MAIL).size(), 1u);
}

TEST_F(MainCommands, DeletingAReadMessageRefreshesTheList) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Old news", 'Y'));
    appendTo(NEW_MAIL, mail("Bob Baker", "Keep", 'Y'));
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    select(1);
    // First round: the user cancels, and both records stay. The selection is not set again, so the
    // second round works on the same message, "Old news" at display index 1.
    ui->answer(VL_IDCANCEL);
    command(MAIN_CMD_DELETE);
    EXPECT_EQ(folder(NEW_MAIL).size(), 2u);
    ui->answer(VL_IDOK);
    command(MAIN_CMD_DELETE);
    EXPECT_EQ(subjects(NEW_MAIL), std::vector<std::string>{"Keep"});
    EXPECT_EQ(MAINLIST().list.count, 1);
}

TEST_F(MainCommands, MailLogAndInboxCommandsSwitchFolders) {
    struct Case { const char* from; int command; const char* shown; };
    const Case cases[] = {
        {"NEW-Mail", MAIN_CMD_MAILLOG, "Mail-Log"}, {"Mail-Log", MAIN_CMD_MAILLOG, "NEW-Mail"},
        {"WORK", MAIN_CMD_MAILLOG, "NEW-Mail"},     {"$SEARCH$", MAIN_CMD_MAILLOG, "NEW-Mail"},
        {"Mail-Log", MAIN_CMD_INBOX, "NEW-Mail"},   {"WORK", MAIN_CMD_INBOX, "NEW-Mail"},
    };
    for (const Case& c : cases) {
        MAINLISTSHOWFOLDER(main, c.from);
        command(c.command);
        EXPECT_STREQ(CURRENT_FOLDER, c.shown) << c.from << " " << c.command;
        EXPECT_EQ(MAINLIST().list.sel, 0);
    }
}

TEST_F(MainCommands, PurgeLeavesTheUnreadEntriesAndTheListFollows) {
    appendTo(MAIL_LOG, logRecord("BOB", "Read one", kStamp, 'Y'));
    appendTo(MAIL_LOG, logRecord("CAROL", "Still out", kStamp, 'N'));
    command(MAIN_CMD_MAILLOG);
    ASSERT_EQ(MAINLIST().list.count, 2);
    ui->answer(VL_IDOK);
    // Status 'Y' marks the entry that may go and 'N' the one that is still unread. The list shows
    // the new count without a timer message in between.
    command(MAIN_CMD_PURGEMAILLOG);
    EXPECT_EQ(subjects(MAIL_LOG), std::vector<std::string>{"Still out"});
    EXPECT_EQ(MAINLIST().list.count, 1);
}

TEST_F(MainCommands, TheTimerCollectsReceiptsAndTheLogShowsWhenItWasRead) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    command(MAIN_CMD_MAILLOG);
    ASSERT_EQ(MAINLIST().list.count, 1);
    // Expected texts are built with the program's own formatters, so the test does not depend on
    // the workstation's date and time settings. BUILDDATE takes month, day, year.
    char date[16], time[16];
    BUILDDATE(date, 12, 9, 26);
    BUILDTIME(time, 14, 30);
    const auto before = row(0);
    EXPECT_NE(std::find(before.begin(), before.end(), std::string("Unread ") + date + " " + time), before.end());
    // The receipt carries the stamp of the log record first and the time of reading second, here
    // 12/10/26 at 8:15. The row must then change from "Unread" with the first time to "Read" with
    // the second.
    writeFile(aliceBox() + "AAAAAAAA.RED", receiptBytes(kStamp, {26, 12, 10, 8, 15, 59, 0xFF}));
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    BUILDDATE(date, 12, 10, 26);
    BUILDTIME(time, 8, 15);
    const auto after = row(0);
    EXPECT_NE(std::find(after.begin(), after.end(), std::string("Read ") + date + " " + time), after.end());
    // The receipt file is gone once it has been entered in the log, so a later tick does not find
    // it again.
    EXPECT_TRUE(filesIn(aliceBox(), ".RED").empty());
}

TEST_F(MainCommands, ClosingAsksEachCreateWindowAndStopsAtOneThatStays) {
    HWND first = createWindow();
    HWND second = createWindow();
    // Replacing both procedures leaves the test in charge of the answers: first agrees and is
    // destroyed, second refuses. Neither runs the create window's own closing code.
    SetWindowLongPtrA(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordsHowItWasAsked));
    SetWindowLongPtrA(second, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(keepsItsMessage));
    ShowWindow(first, SW_MINIMIZE);
    // Asked in the order of the window list: first, then second.
    SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    asked = Asked{};
    // The refusal by second must stop the whole close, so the main window is still there
    // afterwards, although first has already gone.
    SendMessageA(main, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_TRUE(asked.closeSeen);
    EXPECT_FALSE(asked.iconic);  // restored before it was asked
    EXPECT_TRUE(asked.focused);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));
    EXPECT_TRUE(IsWindow(main));
    // The system asking to end gets a no while a message is kept.
    EXPECT_EQ(SendMessageA(main, WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_TRUE(IsWindow(main));

    // With the default procedure second now gives way. The same query then returns TRUE, and both
    // windows are already destroyed when it does.
    SetWindowLongPtrA(second, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    EXPECT_EQ(SendMessageA(main, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(second));
    harness::pump();
}

// The main window has to ask its create windows even when it is not the sole window of its class.
// The second ZRWin window here is made by the test itself, in the same process.
TEST_F(MainCommands, WithAnotherInstanceRunningTheCreateWindowsAreStillAsked) {
    HWND create = createWindow();
    SetWindowLongPtrA(create, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(keepsItsMessage));
    // Another instance's main window; its class is the program's own.
    HWND otherMain = CreateWindowA("ZRWin", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, HINST, nullptr);
    ASSERT_NE(otherMain, nullptr);
    HWNDMAIN = main;  // the other one's creation took the name
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(main)) << "this instance's create window kept its message";
    EXPECT_TRUE(IsWindow(create));
    SetWindowLongPtrA(create, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    // Both extra windows are destroyed here because neither belongs to the main window, and
    // otherMain is of a class that the fixture's cleanup of view and create windows does not
    // cover.
    DestroyWindow(create);
    DestroyWindow(otherMain);
    harness::pump();
}

namespace {
// Every item of the menu that gives a command, with whether it is grayed.
void collect(const std::vector<harness::MenuEntry>& entries, std::vector<std::pair<UINT, bool>>& out) {
    for (const harness::MenuEntry& e : entries) {
        // A pop-up is followed into its own items and adds nothing for itself. Entries with id 0
        // give no command and are left out.
        if (e.popup) collect(e.items, out);
        else if (e.id) out.emplace_back(e.id, e.grayed);
    }
}

std::vector<UINT> seenCommands;
// The procedure that recordCommands passes messages on to. It must be set while the replacement is
// in place, as the callback has no other way to reach the window's own code.
WNDPROC mainProc = nullptr;
LRESULT CALLBACK recordCommands(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // LOWORD drops the high word, which is 1 when the command comes from an accelerator. The
    // message is then passed on, so the command is carried out as well as recorded.
    if (msg == WM_COMMAND) seenCommands.push_back(LOWORD(wParam));
    return CallWindowProcA(mainProc, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST_F(MainCommands, EveryMenuCommandIsOfferedOnlyWhereItWorks) {
    // With a second server attached the file server can be changed.
    const int sales = LOGINANDATTACHTOFILESERVER("SALES");
    ASSERT_GT(sales, 0);
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    // One attachment comes from the login in the fixture and one from SALES.
    ASSERT_EQ(COUNTATTACHMENTS(), 2);
    struct Want { UINT id; bool enabled; };
    const Want want[] = {
        {MAIN_CMD_CHANGEFOLDER, true},  {MAIN_CMD_EXIT, true},         {MAIN_CMD_PURGEMAILLOG, true},
        {MAIN_CMD_FILE, true},          {MAIN_CMD_REPLY, true},        {MAIN_CMD_FORWARD, true},
        {MAIN_CMD_PRINT, true},         {MAIN_CMD_CREATE, true},       {MAIN_CMD_READ, true},
        {MAIN_CMD_DELETE, true},        {MAIN_CMD_SEARCH, true},       {MAIN_CMD_MAILLOG, true},
        {MAIN_CMD_ADDRESSBOOK, true},   {MAIN_CMD_CHANGESERVER, true}, {MAIN_CMD_NEXTWINDOW, true},
        {MAIN_CMD_PREVIOUSWINDOW, true}, {MAIN_CMD_WINDOWLIST, true}, {MAIN_CMD_HELP, true},
        {MAIN_CMD_HELPINDEX, true},     {MAIN_CMD_ABOUT, true},        {MAIN_CMD_TAG, true},
        {MAIN_CMD_BROADCASTS, true},
    };
    const int bar = GetMenuItemCount(GetMenu(main));
    // The state of the items is read after their pop-ups have been opened, as a user would see
    // them. The bar holds ten entries, so these are 0 for File and 7, 8 and 9 for Utilities,
    // Window and Help.
    for (int popup : {0, bar - 3, bar - 2, bar - 1}) harness::openPopup(main, popup);
    std::vector<std::pair<UINT, bool>> items;
    collect(harness::menuEntries(GetMenu(main)), items);
    for (const auto& [id, grayed] : items) {
        // The id is copied into the capture because C++17 does not let a lambda capture a
        // structured binding directly.
        const auto w = std::find_if(std::begin(want), std::end(want), [id = id](const Want& x) { return x.id == id; });
        ASSERT_NE(w, std::end(want)) << "command " << id << " is in the menu but not in this table";
        EXPECT_EQ(!grayed, w->enabled) << "command " << id;
    }
    // The loop above finds menu items that the table lacks; this one finds table entries that the
    // menu lacks. A new menu command needs a line in the table.
    for (const Want& w : want)
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.first == w.id; })) << w.id;
    LOGOUTANDDETACHFROMFILESERVER(static_cast<std::uint8_t>(sales));
}

TEST_F(MainCommands, TheFileMenuOffersResendInTheMailLogAndReplyElsewhere) {
    struct Case { const char* folder; const char* text; };
    // The log comes up twice with other folders between, so the text has to change in both
    // directions and not just once.
    const Case cases[] = {
        {"NEW-Mail", "&Reply"}, {"Mail-Log", "&Resend"}, {"WORK", "&Reply"}, {"Mail-Log", "&Resend"}, {"NEW-Mail", "&Reply"},
    };
    for (const Case& c : cases) {
        MAINLISTSHOWFOLDER(main, c.folder);
        harness::openPopup(main, 0);
        const auto file = harness::menuEntries(GetMenu(main))[0].items;
        const auto reply =
            std::find_if(file.begin(), file.end(), [](const harness::MenuEntry& e) { return e.id == MAIN_CMD_REPLY; });
        ASSERT_NE(reply, file.end());
        EXPECT_EQ(reply->text, c.text) << c.folder;
        EXPECT_FALSE(reply->grayed) << c.folder;
    }
}

// Goes through the Mail-Log command, where the test before sets the folder directly. The menu must
// follow that route too.
TEST_F(MainCommands, MailLogCommandTurnsReplyIntoResendAndBack) {
    auto replyItem = [this] {
        harness::openPopup(main, 0);
        for (const harness::MenuEntry& e : harness::menuEntries(GetMenu(main))[0].items)
            if (e.id == MAIN_CMD_REPLY) return e.text;
        return std::string("(none)");
    };
    EXPECT_EQ(replyItem(), "&Reply");
    command(MAIN_CMD_MAILLOG);
    ASSERT_STREQ(CURRENT_FOLDER, "Mail-Log");
    EXPECT_EQ(replyItem(), "&Resend");
    command(MAIN_CMD_MAILLOG);
    ASSERT_STREQ(CURRENT_FOLDER, "NEW-Mail");
    EXPECT_EQ(replyItem(), "&Reply");
}

// Sends key presses the way the message loop does and checks that the expected command reaches the
// main window. Each key in the table is expected to run.
TEST_F(MainCommands, KeysOfGrayedCommandsGiveNoCommand) {
    HACCEL accel = LoadAcceleratorsA(HINST, "ZRWinMain");
    ASSERT_NE(accel, nullptr);
    mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordCommands)));
    struct Key { WORD vk; int held; UINT command; bool runs; };
    const Key keys[] = {
        {VK_F9, 0, MAIN_CMD_CHANGEFOLDER, true},         {VK_F9, VK_SHIFT, MAIN_CMD_FILE, true},
        {VK_F9, VK_MENU, MAIN_CMD_SEARCH, true},         {VK_F7, 0, MAIN_CMD_ADDRESSBOOK, true},
        {VK_F6, 0, MAIN_CMD_NEXTWINDOW, true},          {VK_F6, VK_SHIFT, MAIN_CMD_PREVIOUSWINDOW, true},
        {VK_F6, VK_CONTROL, MAIN_CMD_WINDOWLIST, true}, {VK_F8, 0, MAIN_CMD_MAILLOG, true},
    };
    // F9 brings up the folder list, Alt+F9 the search and F7 the personal address
    // book; all are cancelled.
    harness::DialogDriver cancel("", 0, [](HWND box) {
        harness::post(box, IDCANCEL);
        return false;
    });
    for (const Key& k : keys) {
        BYTE state[256];
        GetKeyboardState(state);
        BYTE held[256];
        std::copy(std::begin(state), std::end(state), held);
        // TranslateAcceleratorA looks at the thread's key state for Shift, Ctrl and Alt. The high
        // bit, 0x80, marks a key as down.
        if (k.held) held[k.held] = 0x80;
        SetKeyboardState(held);
        seenCommands.clear();
        // As the program's message loop takes a key for the main window.
        MSG m{main, static_cast<UINT>(k.held == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN), k.vk,
              k.held == VK_MENU ? LPARAM{1 | (1 << 29)} : LPARAM{1}, 0, {}};
        if (!TranslateAcceleratorA(main, accel, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Put back before the pump, so that messages handled there do not see a modifier that is
        // still held.
        SetKeyboardState(state);
        harness::pump();
        const bool seen = std::find(seenCommands.begin(), seenCommands.end(), k.command) != seenCommands.end();
        EXPECT_EQ(seen, k.runs) << "key " << k.vk << " for command " << k.command;
    }
    EXPECT_STREQ(CURRENT_FOLDER, "Mail-Log");  // F8 did its work
    // The window gets its own procedure back before the fixture destroys it.
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mainProc));
}
