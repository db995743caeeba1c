#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "common/logged_in_network.h"
#include "common/scripted_ui.h"
#include "common/test_env.h"
#include "harness.h"
#include "platform/dos/dos_file.h"
#include "shell/app_win.h"
#include "shell/program_win.h"
#include "shell/settings.h"

namespace {
class ProgramRun : public LoggedInNetwork {
protected:
    // Runs the program; `watch` sees the main window every 50 ms from inside the
    // program's own loop until it returns true, then the window is closed.
    int run(int show, std::function<bool(HWND)> watch) {
        watcher() = std::move(watch);
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, tick);
        const int code = RUNPROGRAM(GetModuleHandleA(nullptr), show);
        KillTimer(nullptr, timer);
        watcher() = nullptr;
        harness::pump();
        return code;
    }
    void TearDown() override {
        setTestEnv("VLSERVER", nullptr);
        LoggedInNetwork::TearDown();
    }

private:
    static std::function<bool(HWND)>& watcher() {
        static std::function<bool(HWND)> w;
        return w;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        if (HWNDMAIN && watcher() && watcher()(HWNDMAIN)) {
            watcher() = nullptr;
            PostMessageA(HWNDMAIN, WM_CLOSE, 0, 0);
        }
    }
};
}  // namespace

TEST_F(ProgramRun, MinimisedStartWithUnreadMailOpensNormallyAndTakesTheFocus) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Are you there?", 'N'));
    bool shownNormal = false, focused = false;
    EXPECT_EQ(run(SW_SHOWMINNOACTIVE,
                  [&](HWND main) {
                      shownNormal = IsWindowVisible(main) && !IsIconic(main);
                      focused = GetFocus() == main;
                      return !shownNormal || focused;
                  }),
              0);
    EXPECT_TRUE(shownNormal);
    EXPECT_TRUE(focused);
}

TEST_F(ProgramRun, MinimisedStartWithoutUnreadMailStaysMinimised) {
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
                  GetWindowRect(main, &placed);
                  return true;
              }),
              0);
    DosFile f = DOSOPEN(FOLDERPATH("") + SETTINGS_FILE_NAME, DosAccess::Read, DosShare::DenyNone);
    ASSERT_TRUE(f);
    INIPARMS_BLOCK saved{};
    EXPECT_EQ(f.read(&saved, sizeof saved + 1), 10);
    EXPECT_EQ(int{saved.version}, VERSION_HEADER);
    EXPECT_EQ(int{saved.left}, placed.left);
    EXPECT_EQ(int{saved.top}, placed.top);
    EXPECT_EQ(int{saved.right}, placed.right);
    EXPECT_EQ(int{saved.bottom}, placed.bottom);

    // The next start opens where the last one closed.
    RECT reopened{};
    run(SW_SHOWNORMAL, [&](HWND main) {
        GetWindowRect(main, &reopened);
        return true;
    });
    EXPECT_EQ(reopened.left, placed.left);
    EXPECT_EQ(reopened.bottom, placed.bottom);
}

TEST_F(ProgramRun, UnusableConfiguredServerEndsBeforeAnyWindow) {
    ASSERT_NE(attach(*NWCURRENTSHELL(), "SALES"), 0);
    SETPREFERREDCONNECTION(DEFAULTCONNECTION);
    setTestEnv("VLSERVER", "SALES");
    ScriptedUi ui;
    bool windowSeen = false;
    EXPECT_EQ(run(SW_SHOWNORMAL, [&](HWND) { return windowSeen = true; }), 0);
    EXPECT_FALSE(windowSeen);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].helpContext, 1069u);
}
