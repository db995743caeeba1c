#include "shell/window_list_win.h"

#include <initializer_list>

bool ISPROGRAMWINDOW(HWND hwnd) {
    char name[32];
    if (!GetClassNameA(hwnd, name, sizeof name)) return false;
    for (const char* c : {"ZRWin", "ZRWinView", "ZRWinCreate", "ZRWinAttach"})
        if (lstrcmpiA(name, c) == 0) return true;
    return false;
}

int COUNTWINDOWS(HWND anyWindow) {
    int n = 0;
    // The first top-level window in stacking order, walked to the last.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (ISPROGRAMWINDOW(w)) ++n;
    (void)anyWindow;
    return n;
}
