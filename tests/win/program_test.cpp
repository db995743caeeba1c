/*
 * Checks how the program starts and ends, once as a pure decision and once as whole runs. The
 * table test calls STARTSHOW directly with made-up start-up information. The ProgramRun tests call
 * RUNPROGRAM on the test's own thread, where it blocks in its message loop, so a timer looks at
 * HWNDMAIN from inside that loop and posts the close that lets the call return. Starts that must
 * fail return by themselves, and the test then checks that no window was ever seen.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "common/logged_in_network.h"
#include "common/scripted_ui.h"
#include "common/test_env.h"
#include "harness.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "shell/program_win.h"
#include "shell/settings.h"
#include "shell/window_globals_win.h"

namespace {
// The watch function has to be in place before the timer starts and has to return true in the end,
// since only that closes the window. It may capture the test's locals by reference, because run()
// drops it before returning.
class ProgramRun : public LoggedInNetwork {
protected:
    // Runs the program; `watch` sees the main window every 50 ms from inside the
    // program's own loop until it returns true, then the window is closed.
    int run(int show, std::function<bool(HWND)> watch) {
        watcher() = std::move(watch);
        // A timer without a window belongs to the thread, so whichever loop on this thread
        // dispatches messages calls tick. Windows chooses the id, which KillTimer needs
        // afterwards.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, tick);
        const int code = RUNPROGRAM(GetModuleHandleA(nullptr), show);
        KillTimer(nullptr, timer);
        // If the program ended before opening a window, the watcher is still set here and would
        // keep references to locals of the test.
        watcher() = nullptr;
        harness::pump();
        return code;
    }
    // Done here so that VLSERVER is reset even when a failed ASSERT has left the test early.
    void TearDown() override {
        setTestEnv("VLSERVER", nullptr);
        LoggedInNetwork::TearDown();
    }

private:
    // A timer procedure gets no pointer of the caller's, so the function lives in a static that
    // run() and tick() share.
    static std::function<bool(HWND)>& watcher() {
        static std::function<bool(HWND)> w;
        return w;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        // Ticks that come before the main window exists do nothing.
        if (HWNDMAIN && watcher() && watcher()(HWNDMAIN)) {
            // Cleared before the close is posted, so later ticks find no watcher and only one
            // WM_CLOSE is sent. Posting lets this tick return before the window goes.
            watcher() = nullptr;
            PostMessageA(HWNDMAIN, WM_CLOSE, 0, 0);
        }
    }
};
}  // namespace

// The show state a start asks for, and when the unread scan runs: only a start that
// is not normal asks it, and only unread mail turns such a start into a normal one
// that takes the focus. SW_SHOWDEFAULT (Explorer, Wine) stands for the launcher's
// start-up information.
TEST(StartShow, StateFromTheStartAndTheStartUpInformation) {
    // show, flags and startupShow are what the start supplies, and unread is the scan's answer if
    // it is asked. The last three are expected: the state to show, whether the scan ran, and
    // whether the window takes the focus.
    struct Case {
        int show;
        DWORD flags;
        WORD startupShow;
        bool unread;
        int shown;
        bool scanned;
        bool takeFocus;
    };
    // wShowWindow counts only when show is SW_SHOWDEFAULT and STARTF_USESHOWWINDOW is set. Row
    // three names a minimised state without the flag and so opens normally, unscanned. Row six has
    // the flag: the scan runs, finds unread mail and turns the start into a normal one with focus.
    // Row seven is the same start without unread mail and stays minimised.
    const Case cases[] = {
        {SW_SHOWNORMAL, 0, 0, true, SW_SHOWNORMAL, false, false},
        {SW_SHOWDEFAULT, 0, 0, true, SW_SHOWNORMAL, false, false},
        {SW_SHOWDEFAULT, 0, SW_SHOWMINNOACTIVE, true, SW_SHOWNORMAL, false, false},
        {SW_SHOWDEFAULT, STARTF_USESHOWWINDOW, SW_SHOWNORMAL, true, SW_SHOWNORMAL, false, false},
        {SW_SHOWDEFAULT, STARTF_USESHOWWINDOW, SW_SHOWDEFAULT, true, SW_SHOWNORMAL, false, false},
        {SW_SHOWDEFAULT, STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE, true, SW_SHOWNORMAL, true, true},
        {SW_SHOWDEFAULT, STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE, false, SW_SHOWMINNOACTIVE, true, false},
        {SW_SHOWDEFAULT, STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED, false, SW_SHOWMAXIMIZED, true, false},
        // A new window shown as it is comes up at its normal size.
        {SW_SHOW, 0, 0, true, SW_SHOW, false, false},
        {SW_SHOWNOACTIVATE, 0, 0, true, SW_SHOWNOACTIVATE, false, false},
        {SW_RESTORE, 0, 0, true, SW_RESTORE, false, false},
        {SW_SHOWMINNOACTIVE, 0, 0, true, SW_SHOWNORMAL, true, true},
        {SW_SHOWMINIMIZED, 0, 0, false, SW_SHOWMINIMIZED, true, false},
        {SW_SHOWMAXIMIZED, 0, 0, true, SW_SHOWNORMAL, true, true},
    };
    for (const Case& c : cases) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = c.flags;
        startup.wShowWindow = c.startupShow;
        bool scanned = false;
        // The lambda records that it was called, which tells a skipped scan from one that found
        // nothing.
        const StartShow s = STARTSHOW(c.show, startup, [&] {
            scanned = true;
            return c.unread;
        });
        const std::string what = "show " + std::to_string(c.show) + ", flags " + std::to_string(c.flags) +
                                 ", start-up " + std::to_string(c.startupShow) + (c.unread ? ", unread" : "");
        EXPECT_EQ(s.show, c.shown) << what;
        EXPECT_EQ(scanned, c.scanned) << what;
        EXPECT_EQ(s.takeFocus, c.takeFocus) << what;
    }
}

TEST_F(ProgramRun, MinimisedStartWithUnreadMailOpensNormallyAndTakesTheFocus) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Are you there?", 'N'));
    bool shownNormal = false, focused = false;
    EXPECT_EQ(run(SW_SHOWMINNOACTIVE,
                  [&](HWND main) {
                      shownNormal = IsWindowVisible(main) && !IsIconic(main);
                      // GetFocus sees only the calling thread's focus, which works because the
                      // timer runs on the program's thread.
                      focused = GetFocus() == main;
                      // Stops at once if the window is not normal, otherwise waits through further
                      // ticks until the focus arrives.
                      return !shownNormal || focused;
                  }),
              0);
    EXPECT_TRUE(shownNormal);
    EXPECT_TRUE(focused);
}

TEST_F(ProgramRun, MinimisedStartWithoutUnreadMailStaysMinimised) {
    // The folder is not empty: a message already read must not count as unread.
    appendTo(NEW_MAIL, mail("Bob Baker", "Old news", 'Y'));
    bool minimised = false;
    EXPECT_EQ(run(SW_SHOWMINNOACTIVE, [&](HWND main) {
                  minimised = IsIconic(main) != FALSE;
                  return true;
              }),
              0);
    EXPECT_TRUE(minimised);
}

TEST_F(ProgramRun, ClosingWritesTheWindowRectangleToTheSettingsFile) {
    RECT placed{};
    EXPECT_EQ(run(SW_SHOWNORMAL, [&](HWND main) {
                  MoveWindow(main, 30, 40, 600, 420, TRUE);
                  // Windows may adjust the requested size, so the rectangle it really gave is the
                  // one compared with the file.
                  GetWindowRect(main, &placed);
                  return true;
              }),
              0);
    DosFile f = DOSOPEN(mailFolderPath("") + SETTINGS_FILE_NAME, DosAccess::Read, DosShare::DenyNone);
    ASSERT_TRUE(f);
    INIPARMS_BLOCK saved{};
    // The read asks for one byte more than the block holds, so that a file longer than the block
    // shows in the count.
    EXPECT_EQ(f.read(&saved, sizeof saved + 1), 10);
    EXPECT_EQ(int{saved.version}, VERSION_HEADER);
    EXPECT_EQ(int{saved.left}, placed.left);
    EXPECT_EQ(int{saved.top}, placed.top);
    EXPECT_EQ(int{saved.right}, placed.right);
    EXPECT_EQ(int{saved.bottom}, placed.bottom);

    // The next start opens where the last one closed.
    RECT reopened{};
    // The second run starts from the file the first one wrote, in the same network root.
    run(SW_SHOWNORMAL, [&](HWND main) {
        GetWindowRect(main, &reopened);
        return true;
    });
    EXPECT_EQ(reopened.left, placed.left);
    EXPECT_EQ(reopened.bottom, placed.bottom);
}

TEST_F(ProgramRun, UnusableConfiguredServerEndsBeforeAnyWindow) {
    // Confirms the starting point: ALICE cannot attach to SALES, so naming it as the mail server
    // has to fail.
    ASSERT_NE(attach(*NWCURRENTSHELL(), "SALES"), 0);
    SETPREFERREDCONNECTION(DEFAULTCONNECTION);
    setTestEnv("VLSERVER", "SALES");
    // Has to exist before the run, because the error box comes up inside it and is recorded here.
    ScriptedUi ui;
    bool windowSeen = false;
    // Assigns and returns true, so if a window did open it would be closed and the test would fail
    // instead of hanging.
    EXPECT_EQ(run(SW_SHOWNORMAL, [&](HWND) { return windowSeen = true; }), 0);
    EXPECT_FALSE(windowSeen);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_MAIL_SERVER_INVALID);
}

TEST_F(ProgramRun, WorkstationWithoutALoginEndsBeforeAnyWindow) {
    ASSERT_EQ(NWSTARTSHELL(root.path, "NOSUCH"), 1);  // a workstation nobody logged in
    ScriptedUi ui;
    bool windowSeen = false;
    EXPECT_EQ(run(SW_SHOWDEFAULT, [&](HWND) { return windowSeen = true; }), 0);
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(HWNDMAIN, nullptr);
    ASSERT_EQ(ui.boxes.size(), 1u);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(ui.boxes[0].text.rfind("Workstation NOSUCH\ris not logged in", 0), 0u) << ui.boxes[0].text;
    EXPECT_NE(ui.boxes[0].text.find("NWSTATION=NOSUCH"), std::string::npos) << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_NOT_LOGGED_IN);
}
