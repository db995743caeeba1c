// Window tests on a logged-in network with the program's main window up and every
// box answered by a script. The view and create windows a test opens go with it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "harness.h"
#include "shell/app_win.h"

// The windows of class cls that belong to this process, in the order of the window
// list (another instance's windows are not the test's).
inline std::vector<HWND> programWindows(const char* cls) {
    std::vector<HWND> out;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[32] = {};
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId() && GetClassNameA(w, name, sizeof name) && lstrcmpiA(name, cls) == 0)
            out.push_back(w);
    }
    return out;
}

// Destroyed, not closed: a changed message would ask whether to discard it.
inline void destroyViewAndCreateWindows() {
    for (const char* cls : {"ZRWinCreate", "ZRWinView"})
        for (HWND w : programWindows(cls)) DestroyWindow(w);
    harness::pump();
}

class MainWindowFixture : public ReadingNetwork {
protected:
    MainWindowFixture(int x, int y, int width, int height) : place_{x, y, x + width, y + height} {}

    HWND main = nullptr;
    std::unique_ptr<ScriptedUi> ui;

    void SetUp() override {
        ReadingNetwork::SetUp();
        if (HasFatalFailure()) return;
        ui = std::make_unique<ScriptedUi>();
        main = CREATEMAINWINDOW(place_.left, place_.top, place_.right - place_.left, place_.bottom - place_.top);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWNORMAL);
        SetFocus(main);
        harness::pump();
    }
    void TearDown() override {
        destroyViewAndCreateWindows();
        if (IsWindow(main)) DestroyWindow(main);
        harness::pump();
        ui.reset();
        ReadingNetwork::TearDown();
    }

private:
    RECT place_;
};
