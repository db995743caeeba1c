// Moving among the program's windows: Next and Previous over the main, a view and a
// create window, the window list, and changing the mail server through the
// connection list.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "addressing/address_window_win.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "main_window_fixture.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/footer_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"
#include "store/mail_folders.h"

namespace {
constexpr char kWindowList[] = "Velantrix! Open Windows:";
constexpr char kConnections[] = "NetWare Connections:";

HWND active() { return GetActiveWindow(); }

class WindowList : public MainWindowFixture {
protected:
    WindowList() : MainWindowFixture(20, 20, 500, 300) {}

    HWND view = nullptr, create = nullptr;

    // The main window, a view window and a create window, the create window active
    // and on top.
    void openThree() {
        appendTo(NEW_MAIL, mail("Bob Baker", "Hello", 'Y'));
        MAINLISTREFRESH(main);
        view = VIEWMAILMESSAGE(main, NEW_MAIL, 0, 1, 0, HIWORD(WS_VISIBLE));
        ASSERT_NE(view, nullptr);
        create = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
        ASSERT_NE(create, nullptr);
        ACTIVATEPROGRAMWINDOW(create);
        harness::pump();
        ASSERT_EQ(active(), create);
    }
    // The windows activated by `count` commands, each given to the active window.
    std::vector<HWND> walk(int command, int count) {
        std::vector<HWND> seen;
        for (int i = 0; i < count; ++i) {
            SendMessageA(active(), WM_COMMAND, static_cast<WPARAM>(command), 0);
            harness::pump();
            seen.push_back(active());
        }
        return seen;
    }
    // The captions the list showed, and the window list run from `from` with a step.
    std::vector<std::string> runList(HWND from, const std::function<void(HWND)>& step) {
        std::vector<std::string> shown;
        harness::DialogDriver driver(kWindowList, WINDOWLIST_LIST, [&](HWND box) {
            shown = harness::listItems(box, WINDOWLIST_LIST);
            step(box);
            return true;
        });
        SendMessageA(from, WM_COMMAND, static_cast<WPARAM>(MAIN_CMD_WINDOWLIST), 0);
        harness::pump();
        EXPECT_TRUE(driver.done());
        return shown;
    }
    static std::string caption(HWND w) { return harness::windowText(w); }
};
}  // namespace

TEST_F(WindowList, NextVisitsEveryWindowOnceAndPreviousGoesBackTheWayItCame) {
    openThree();
    // Next takes the lowest window each time: the main window, the view, then back
    // to the create window.
    EXPECT_EQ(walk(CREATE_CMD_NEXTWINDOW, 3), (std::vector<HWND>{main, view, create}));
    EXPECT_EQ(COUNTWINDOWS(main), 3);
    // Stacked create, view, main: Previous goes one down, then back and further.
    EXPECT_EQ(walk(CREATE_CMD_PREVIOUSWINDOW, 6), (std::vector<HWND>{view, create, main, view, create, main}));
}

TEST_F(WindowList, KeysOfEveryWindowCycle) {
    openThree();
    // F6 in the create window's To field, in the view window's text, in the main list.
    const auto key = [this](HWND target, WORD vk, bool shift) {
        BYTE state[256];
        GetKeyboardState(state);
        BYTE held[256];
        std::copy(std::begin(state), std::end(state), held);
        if (shift) held[VK_SHIFT] = 0x80;
        SetKeyboardState(held);
        HACCEL accel = LoadAcceleratorsA(HINST, "ZRWinMain");
        MSG m{target, WM_KEYDOWN, vk, 1, 0, {}};
        if (!(GetAncestor(target, GA_ROOT) == main && TranslateAcceleratorA(main, accel, &m))) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        SetKeyboardState(state);
        harness::pump();
    };
    key(GetFocus(), VK_F6, false);
    EXPECT_EQ(active(), main);
    key(GetFocus(), VK_F6, false);
    EXPECT_EQ(active(), view);
    key(GetFocus(), VK_F6, false);
    EXPECT_EQ(active(), create);
    key(GetFocus(), VK_F6, true);
    EXPECT_EQ(active(), view);
}

TEST_F(WindowList, OnlyTheMainWindowCountsAndNextStaysThere) {
    EXPECT_EQ(COUNTWINDOWS(main), 1);
    EXPECT_EQ(walk(MAIN_CMD_NEXTWINDOW, 2), (std::vector<HWND>{main, main}));
}

TEST_F(WindowList, TheListShowsProgramWindowsOnlyAndActivatesTheChosenOneRestored) {
    openThree();
    HWND address = CREATEADDRESSWINDOW(create);
    ASSERT_NE(address, nullptr);
    harness::pump();
    ShowWindow(view, SW_MINIMIZE);
    ACTIVATEPROGRAMWINDOW(main);
    harness::pump();
    const std::string viewCaption = caption(view);  // the minimised window's caption
    std::uint32_t help = 0;
    std::string selected;
    const auto shown = runList(main, [&](HWND box) {
        help = HELPCAT;
        selected = harness::selectedItem(box, WINDOWLIST_LIST);
        harness::selectItemNamed(box, WINDOWLIST_LIST, viewCaption);
        harness::press(box, IDOK);
    });
    // The calling window first, then the others from the top; no address window, no
    // footer, and the captions alone.
    EXPECT_EQ(shown, (std::vector<std::string>{caption(main), caption(create), viewCaption}));
    EXPECT_EQ(selected, caption(main));
    EXPECT_EQ(help, HELP_WINDOW_LIST);
    EXPECT_FALSE(IsIconic(view));
    EXPECT_EQ(active(), view);
    // Next and Previous pass the address window by as well.
    for (int command : {VIEW_CMD_NEXTWINDOW, VIEW_CMD_PREVIOUSWINDOW})
        for (HWND w : walk(command, 4)) EXPECT_NE(w, address) << command;
}

TEST_F(WindowList, CancelLeavesTheCallingWindowActive) {
    openThree();
    runList(create, [](HWND box) {
        harness::selectItemNamed(box, WINDOWLIST_LIST, harness::listItems(box, WINDOWLIST_LIST).back());
        harness::press(box, IDCANCEL);
    });
    EXPECT_EQ(active(), create);
}

namespace {
// ALICE on CORP is connection 1; LAB took connection 2 and was let go again, so
// DAVE's connection on SALES is 3.
class ChangeServer : public WindowList {
protected:
    void SetUp() override {
        WindowList::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(net.createServer("LAB"), 0);
        nwbind::Bindery sales(net.serverDir("SALES"));
        ASSERT_TRUE(sales.open());
        setText(sales, dave, "IDENTIFICATION", "Dave Dunn");
        NwShell& shell = *NWCURRENTSHELL();
        ASSERT_EQ(attach(shell, "LAB"), 2);
        ASSERT_EQ(attachAndLogin(shell, "SALES", "DAVE"), 3);
        LOGOUTANDDETACHFROMFILESERVER(2);
        SETPREFERREDCONNECTION(PREFERREDCONNECTION);
        ASSERT_EQ(COUNTATTACHMENTS(), 2);
        MAILMESSAGE r = mail("Heidi Hall", "For Dave");
        std::snprintf(r.user.data(), r.user.size(), "%s", "DAVE");
        MESSAGETEXT text{};
        ASSERT_EQ(APPENDMAILMESSAGE(mailboxDir("SALES", dave) + "MAIL.DAT", r, text), 1);
    }
    std::string mailboxDir(const char* server, std::uint32_t id) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", id);
        return net.serverDir(server) + "/SYS/MAIL/" + hex + "/";
    }
    bool footerDue = false;  // the footer was left to be painted again
    // Runs command 84 with a step for the connection list.
    std::vector<std::string> change(const std::function<void(HWND)>& step, std::string* selected = nullptr) {
        std::vector<std::string> shown;
        harness::DialogDriver driver(kConnections, CONNECTIONLIST_LIST, [&](HWND box) {
            // Clear of the main window: closing the list uncovers nothing there.
            SetWindowPos(box, HWND_TOP, 560, 360, 0, 0, SWP_NOSIZE);
            shown = harness::listItems(box, CONNECTIONLIST_LIST);
            if (selected) *selected = harness::selectedItem(box, CONNECTIONLIST_LIST);
            step(box);
            return true;
        });
        harness::pump();
        ValidateRect(HWNDFOOTER, nullptr);
        SendMessageA(main, WM_COMMAND, MAIN_CMD_CHANGESERVER, 0);
        footerDue = GetUpdateRect(HWNDFOOTER, nullptr, FALSE) != FALSE;
        harness::pump();
        EXPECT_TRUE(driver.done());
        return shown;
    }
};
}  // namespace

TEST_F(ChangeServer, TheListShowsConnectionsOneAndThreeWithTheMailServerSelected) {
    std::string selected;
    std::uint32_t help = 0;
    const auto shown = change([&](HWND box) {
        help = HELPCAT;
        harness::press(box, IDCANCEL);
    }, &selected);
    EXPECT_EQ(shown, (std::vector<std::string>{"ALICE @ CORP\tAlice Archer\t1", "DAVE @ SALES\tDave Dunn\t3"}));
    EXPECT_EQ(selected, shown.front());
    EXPECT_EQ(help, HELP_CONNECTION_LIST);
    // Cancelled: still ALICE on CORP.
    EXPECT_EQ(PREFERREDCONNECTION, 1);
    EXPECT_STREQ(CURRENT_USER, "ALICE");
}

TEST_F(ChangeServer, ChoosingAnotherServerReadsTheIdentityAndMailboxThere) {
    MAINLISTSHOWFOLDER(main, MAIL_LOG);
    change([](HWND box) {
        harness::selectItemNamed(box, CONNECTIONLIST_LIST, "DAVE @ SALES");
        harness::press(box, IDOK);
    });
    EXPECT_EQ(PREFERREDCONNECTION, 3);
    EXPECT_EQ(GETPREFERREDCONNECTION(), 3);
    EXPECT_STREQ(CURRENT_USER, "DAVE");
    EXPECT_STREQ(CURRENT_SERVER, "SALES");
    EXPECT_STREQ(CURRENT_FULLNAME, "Dave Dunn");
    EXPECT_TRUE(footerDue) << "the footer would still name ALICE @ CORP";
    const auto footer = harness::paintedTexts(HWNDFOOTER);
    ASSERT_FALSE(footer.empty());
    EXPECT_EQ(footer[0].text, "Dave Dunn (DAVE @ SALES)");
    EXPECT_STREQ(CURRENT_FOLDER, NEW_MAIL);
    // DAVE's inbox is the one listed now.
    EXPECT_EQ(MAINLIST().list.count, 1);
    char path[40];
    std::snprintf(path, sizeof path, "SYS:MAIL\\%X\\MAIL.DAT", static_cast<unsigned>(dave));
    EXPECT_EQ(mailFolderPath(NEW_MAIL), path);
}

TEST_F(ChangeServer, ChoosingTheMailServerItselfStillReadsTheIdentityAgain) {
    CURRENT_FULLNAME[0] = '\0';  // as if the name had changed since start-up
    change([](HWND box) { harness::press(box, IDOK); });
    EXPECT_EQ(PREFERREDCONNECTION, 1);
    EXPECT_STREQ(CURRENT_USER, "ALICE");
    EXPECT_STREQ(CURRENT_FULLNAME, "Alice Archer");
}

// A connection nobody is logged in on is let go by the guest lookup of its full
// name; choosing its line then must not switch to whatever server the shell serves
// in its place.
TEST_F(ChangeServer, ALineWhoseConnectionIsGoneIsNotChosen) {
    ASSERT_EQ(attach(*NWCURRENTSHELL(), "LAB"), 2);
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    bool stayedUp = false;
    const auto shown = change([&](HWND box) {
        harness::selectItemNamed(box, CONNECTIONLIST_LIST, " @ LAB");
        harness::press(box, IDOK);
        stayedUp = IsWindowVisible(box) != FALSE;
        harness::press(box, IDCANCEL);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"ALICE @ CORP\tAlice Archer\t1", " @ LAB\t\t2",
                                               "DAVE @ SALES\tDave Dunn\t3"}));
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(PREFERREDCONNECTION, 1);
    EXPECT_STREQ(CURRENT_USER, "ALICE");
    EXPECT_STREQ(CURRENT_SERVER, "CORP");
}

// Not a test: the picture of the window list for the README, taken by
// scripts/window_list_shot.sh.
TEST_F(WindowList, DISABLED_Picture) {
    const char* dir = std::getenv("VL_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "run by scripts/window_list_shot.sh";
    std::string signals = dir;
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
    openThree();
    MoveWindow(create, 0, 0, 640, 480, TRUE);
    harness::pump(100);
    bool taken = false;
    harness::DialogDriver driver(kWindowList, WINDOWLIST_LIST, [&](HWND box) {
        SetWindowPos(box, HWND_TOP, 300, 160, 0, 0, SWP_NOSIZE);
        harness::pump(200);
        std::FILE* f = std::fopen((signals + "/ready").c_str(), "w");
        if (f) std::fclose(f);
        // The script's word, looked for every 20 ms for at most 3000 looks.
        for (int looks = 0; !(taken = std::filesystem::exists(signals + "/taken")) && looks < 3000; ++looks)
            harness::pump(20);
        harness::press(box, IDCANCEL);
        return true;
    });
    DOWINDOWLISTDLG(HINST, create);
    EXPECT_TRUE(taken);
}
