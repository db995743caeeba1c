/*
 * Compares the program's fixed parts with tables of what they should be: the menus, the
 * accelerator keys, the string table and the registered window classes. The window tests use a
 * plain main window without a logged-in network and also cover the caption, the exit command and
 * the message loop. Menus are read into a tree of entries and compared level by level by
 * expectMenu. The last test puts the program's real Ui in place for a moment and answers its
 * message box from outside.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "shell/program_globals.h"
#include "resources/string_table.h"
#include "shell/app_win.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"

using harness::MenuEntry;

namespace {
// One entry of an expected menu. A pop-up has id 0 and its own entries in items; a command has an
// id and leaves items empty.
struct Item {
    const char* text;
    UINT id;  // 0 for a pop-up
    std::vector<Item> items;
};

// Compares a menu with what a user must see, separators aside.
void expectMenu(const std::vector<MenuEntry>& got, const std::vector<Item>& want,
                const std::string& where) {
    std::vector<MenuEntry> items;
    for (const MenuEntry& e : got)
        if (!e.separator) items.push_back(e);
    // Ends the comparison of this level when the counts differ, so the loop below cannot index
    // past the end of either list.
    ASSERT_EQ(items.size(), want.size()) << where;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Grows with the depth, so a failure names its place, such as "ZRWinMain / &File / E&xit".
        const std::string at = where + " / " + want[i].text;
        EXPECT_EQ(items[i].text, want[i].text) << at;
        EXPECT_EQ(items[i].popup, want[i].id == 0) << at;
        if (want[i].id) EXPECT_EQ(items[i].id, want[i].id) << at;
        else expectMenu(items[i].items, want[i].items, at);
    }
}

// Shared by the main menu and the tag menu, which both end with these two pop-ups. The tab in a
// text separates the label from the key shown at the right.
const std::vector<Item> kWindowAndHelp = {
    {"&Window", 0, {{"&List\tCtrl+F6", MAIN_CMD_WINDOWLIST, {}}, {"&Next\tF6", MAIN_CMD_NEXTWINDOW, {}},
                    {"&Previous\tShift+F6", MAIN_CMD_PREVIOUSWINDOW, {}}}},
    {"&Help", 0, {{"&Help for Main Menu", MAIN_CMD_HELP, {}}, {"Help &Index", MAIN_CMD_HELPINDEX, {}},
                  {"&About Velantrix! ...", MAIN_CMD_ABOUT, {}}}},
};

class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        hwnd = CREATEMAINWINDOW(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        harness::pump();
    }
    void TearDown() override {
        // The exit test has already destroyed the window by the time this runs.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        harness::pump();
    }
    HWND hwnd = nullptr;
};
}  // namespace

TEST_F(MainWindow, CaptionNamesTheFolderShownAndShortensWhenMinimised) {
    EXPECT_EQ(harness::windowText(hwnd), "Velantrix! E-Mail:  NEW-Mail Folder");
    EXPECT_EQ(HWNDMAIN, hwnd);
    // The caption is checked again after restoring, since the short form must not stay behind.
    ShowWindow(hwnd, SW_MINIMIZE);
    harness::pump();
    EXPECT_EQ(harness::windowText(hwnd), "Velantrix!: NEW-Mail");
    ShowWindow(hwnd, SW_RESTORE);
    harness::pump();
    EXPECT_EQ(harness::windowText(hwnd), "Velantrix! E-Mail:  NEW-Mail Folder");
}

TEST_F(MainWindow, MenuBarHasEveryItemWithItsCommand) {
    std::vector<Item> want = {
        {"&File", 0, {{"&File Message in Folder\tShift+F9", MAIN_CMD_FILE, {}}, {"&Delete\tDel", MAIN_CMD_DELETE, {}},
                      {"&Print", MAIN_CMD_PRINT, {}}, {"&Reply", MAIN_CMD_REPLY, {}},
                      {"F&orward", MAIN_CMD_FORWARD, {}}, {"&Change Folder\tF9", MAIN_CMD_CHANGEFOLDER, {}},
                      {"P&urge Registered Mail Log", MAIN_CMD_PURGEMAILLOG, {}}, {"E&xit", MAIN_CMD_EXIT, {}}}},
        {"&Create", MAIN_CMD_CREATE, {}}, {"&Read", MAIN_CMD_READ, {}}, {"&Delete", MAIN_CMD_DELETE, {}},
        {"Mail &Log", MAIN_CMD_MAILLOG, {}}, {"&Search", MAIN_CMD_SEARCH, {}}, {"&Tag", MAIN_CMD_TAG, {}},
        {"&Utilities", 0, {{"Personal &Address Book\tF7", MAIN_CMD_ADDRESSBOOK, {}},
                           {"&Change File Server", MAIN_CMD_CHANGESERVER, {}},
                           {"&Broadcast Notices", MAIN_CMD_BROADCASTS, {}}}},
    };
    // Order counts in the comparison, so Window and Help go in after the entries of the bar's own.
    want.insert(want.end(), kWindowAndHelp.begin(), kWindowAndHelp.end());
    expectMenu(harness::menuEntries(GetMenu(hwnd)), want, "ZRWinMain");
}

TEST(Resources, TagMenuHasEveryItemWithItsCommand) {
    HMENU menu = LoadMenuA(HINST, "ZRWinTag");
    ASSERT_NE(menu, nullptr);
    // The tag menu reuses the main window's command ids. MAIN_CMD_TAG, which the main menu offers
    // as "&Tag", is here the way out and appears twice.
    std::vector<Item> want = {
        {"&File", 0, {{"&File Message in Folder\tShift+F9", MAIN_CMD_FILE, {}}, {"&Delete\tDel", MAIN_CMD_DELETE, {}},
                      {"&Print", MAIN_CMD_PRINT, {}}, {"E&xit Tag Mode", MAIN_CMD_TAG, {}}}},
        {"&Delete", MAIN_CMD_DELETE, {}}, {"Tag &All", MAIN_CMD_TAGALL, {}}, {"End &Tag Mode", MAIN_CMD_TAG, {}},
    };
    want.insert(want.end(), kWindowAndHelp.begin(), kWindowAndHelp.end());
    expectMenu(harness::menuEntries(menu), want, "ZRWinTag");
    // A loaded menu that is not attached to a window is not freed with one, so the test destroys
    // it.
    DestroyMenu(menu);
}

TEST_F(MainWindow, ExitClosesTheWindowAndEndsTheLoop) {
    // Posted, not sent: the command has to wait in the queue until the loop is running. If it did
    // not end the loop, the call below would not return.
    PostMessageA(hwnd, WM_COMMAND, MAIN_CMD_EXIT, 0);
    // The loop of the program itself: it must end with the window gone.
    HACCEL accel = LoadAcceleratorsA(HINST, "ZRWinMain");
    EXPECT_EQ(RUNMESSAGELOOP(hwnd, accel), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // The global has to be cleared along with the window, so that no code goes on using a dead
    // handle.
    EXPECT_EQ(HWNDMAIN, nullptr);
}

TEST(Resources, AcceleratorTableGivesTheMainWindowCommands) {
    HACCEL accel = LoadAcceleratorsA(HINST, "ZRWinMain");
    ASSERT_NE(accel, nullptr);
    ACCEL entries[32];
    const int n = CopyAcceleratorTableA(accel, entries, 32);
    struct Key { WORD vk; BYTE mods; WORD cmd; };
    const Key want[] = {
        {VK_F9, FSHIFT, MAIN_CMD_FILE},          {VK_F9, FALT, MAIN_CMD_SEARCH},
        {VK_F9, 0, MAIN_CMD_CHANGEFOLDER},       {VK_DELETE, 0, MAIN_CMD_DELETE},
        {VK_F2, 0, MAIN_CMD_CREATE},             {VK_F8, 0, MAIN_CMD_MAILLOG},
        {VK_F7, 0, MAIN_CMD_ADDRESSBOOK},        {VK_F4, 0, MAIN_CMD_F4},
        {VK_F6, 0, MAIN_CMD_NEXTWINDOW},         {VK_F6, FSHIFT, MAIN_CMD_PREVIOUSWINDOW},
        {VK_F6, FCONTROL, MAIN_CMD_WINDOWLIST},
    };
    // Equal counts, together with finding each wanted key below, leave no room for an extra
    // accelerator. A new one needs a line in the table.
    ASSERT_EQ(n, static_cast<int>(std::size(want)));
    for (const Key& k : want) {
        bool found = false;
        for (int i = 0; i < n; ++i) {
            // fVirt holds other flags beside the modifiers, so these are masked out before
            // comparing. FVIRTKEY is tested separately, as without it the key would be a character
            // code.
            const BYTE mods = entries[i].fVirt & (FSHIFT | FALT | FCONTROL);
            if (entries[i].key == k.vk && mods == k.mods && (entries[i].fVirt & FVIRTKEY)) {
                EXPECT_EQ(entries[i].cmd, k.cmd) << "key " << k.vk;
                found = true;
            }
        }
        EXPECT_TRUE(found) << "key " << k.vk << " mods " << int(k.mods);
    }
}

TEST(Resources, ProgramStringTableMatchesThePortableTable) {
    int compared = 0;
    for (unsigned n = 1; n < 2000; ++n) {
        const std::string_view core = STRINGTABLETEXT(n);
        char buf[4096] = {};
        // Returns 0 for a number that has no string. The comparison then expects the portable
        // table to give an empty text for that number as well.
        const int len = LoadStringA(HINST, n, buf, sizeof(buf));
        ASSERT_EQ(std::string(buf, static_cast<std::size_t>(len)), core) << "string " << n;
        if (len) ++compared;
    }
    // Two empty tables would match at each number, so a minimum of real strings is asked for.
    EXPECT_GT(compared, 100);
}

TEST(Resources, WindowClassesAreRegisteredAsTheProgramUsesThem) {
    // extra is the number of bytes each window of the class keeps for itself, counted in
    // pointer-sized slots. ZRWinAttach has four of them: 32 bytes in a 64-bit build, 16 in a
    // 32-bit one.
    struct Cls { const char* name; int extra; bool icon; bool menu; };
    const Cls want[] = {
        {"ZRWin", 0, true, true},
        {"ZRWinView", static_cast<int>(sizeof(LONG_PTR)), true, true},
        {"ZRWinCreate", static_cast<int>(sizeof(LONG_PTR)), true, true},
        {"ZRWinFoot", 0, false, false},
        {"ZRWinAddress", static_cast<int>(sizeof(LONG_PTR)), false, true},
        {"ZRWinAttach", static_cast<int>(4 * sizeof(LONG_PTR)), true, true},
    };
    for (const Cls& c : want) {
        WNDCLASSA wc{};
        ASSERT_TRUE(GetClassInfoA(HINST, c.name, &wc)) << c.name;
        EXPECT_EQ(wc.cbWndExtra, c.extra) << c.name;
        EXPECT_EQ(wc.cbClsExtra, 0) << c.name;
        EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS)) << c.name;
        EXPECT_EQ(wc.hIcon != nullptr, c.icon) << c.name;
        EXPECT_EQ(wc.lpszMenuName != nullptr, c.menu) << c.name;
        if (c.menu) {
            // The class holds just the name of its menu. Loading it shows that a resource of that
            // name exists.
            HMENU m = LoadMenuA(HINST, wc.lpszMenuName);
            EXPECT_NE(m, nullptr) << c.name << " menu " << wc.lpszMenuName;
            if (m) DestroyMenu(m);
        }
    }
}

// The seam is honest: the program's own Ui shows a real, task-modal box.
TEST(UiSeam, RealMessageBoxCarriesTextCaptionAndAnswer) {
    Win32Ui ui;
    Ui* previous = SETUI(&ui);
    // Set up before the call, because the box blocks this thread until it has been answered.
    harness::BoxAnswerer answer("Velantrix! Electronic Mail System", IDCANCEL);
    // The box is given a different help context. HELPCAT must read HELP_MAIN_WINDOW again once the
    // box has closed, which the last check verifies.
    HELPCAT = HELP_MAIN_WINDOW;
    const int button = MESSAGEERRORBOX(nullptr, "Is this box real?", PROGRAM_NAME_HEADER,
                                       VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_DELETE_TAGGED);
    // Put back before the checks and before ui goes out of scope, so the program is not left
    // pointing at a destroyed object.
    SETUI(previous);
    EXPECT_EQ(button, IDCANCEL);
    EXPECT_NE(answer.seenText().find("Is this box real?"), std::string::npos);
    EXPECT_EQ(HELPCAT, HELP_MAIN_WINDOW);
}
