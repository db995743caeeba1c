#include "shell/window_list_win.h"

#include <initializer_list>

#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"

namespace {
// The windows Previous activated last and the time before; Next forgets both.
HWND previousNewer = nullptr;
HWND previousOlder = nullptr;

constexpr int kCaptionRoom = 100;     // a caption of at most 99 characters
constexpr int kListTabStop = 500;     // far past the list's width: only captions show
constexpr UINT kOtherThreadWaitMs = 500;

// The window OK chose, for the runner to activate once the list is gone: while the
// list is up, closing it would hand the activation back to its owner.
HWND chosen = nullptr;

HWND topmostWindow() { return GetWindow(GetDesktopWindow(), GW_CHILD); }
HWND bottomWindow() {
    HWND top = topmostWindow();
    return top ? GetWindow(top, GW_HWNDLAST) : nullptr;
}

bool ownThread(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

// The first program window from `start` on (itself included) in direction `step`
// that `skip` is not.
HWND firstProgramWindow(HWND start, UINT step, HWND skip = nullptr) {
    for (HWND w = start; w; w = GetWindow(w, step))
        if (w != skip && ISPROGRAMWINDOW(w)) return w;
    return nullptr;
}

// A window's caption without waiting long on a thread that does not answer: another
// instance's window may be hung.
void captionOf(HWND hwnd, char (&text)[kCaptionRoom]) {
    text[0] = '\0';
    if (ownThread(hwnd)) {
        GetWindowTextA(hwnd, text, kCaptionRoom);
        return;
    }
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, kCaptionRoom, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kOtherThreadWaitMs, &copied))
        text[0] = '\0';
    text[kCaptionRoom - 1] = '\0';
}

void addEntry(HWND list, HWND window) {
    char caption[kCaptionRoom];
    captionOf(window, caption);
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption));
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(window));
}

void fillList(HWND dialog, HWND from) {
    HWND list = GetDlgItem(dialog, WINDOWLIST_LIST);
    int stop = kListTabStop;
    SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    addEntry(list, from);
    for (HWND w = topmostWindow(); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w != from && ISPROGRAMWINDOW(w)) addEntry(list, w);
    SendMessageA(list, LB_SETCURSEL, 0, 0);
}

// The window of the selected entry, when it is still a program window: it may have
// closed while the list was up, and its handle since gone to another window.
HWND chosenWindow(HWND dialog) {
    HWND list = GetDlgItem(dialog, WINDOWLIST_LIST);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at < 0) return nullptr;
    HWND w = reinterpret_cast<HWND>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    return IsWindow(w) && ISPROGRAMWINDOW(w) ? w : nullptr;
}
}  // namespace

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
    for (HWND w = topmostWindow(); w; w = GetWindow(w, GW_HWNDNEXT))
        if (ISPROGRAMWINDOW(w)) ++n;
    (void)anyWindow;
    return n;
}

void ACTIVATEPROGRAMWINDOW(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return;
    if (ownThread(hwnd)) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
        // Activation alone does not always raise a window that was active before;
        // cycling relies on the activated window being on top.
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        return;
    }
    // Another thread's window cannot take the focus from here; it is restored and
    // brought to the front without waiting for it to answer.
    if (IsIconic(hwnd)) ShowWindowAsync(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
}

void NEXTWINDOW(HWND from) {
    previousNewer = previousOlder = nullptr;
    HWND w = from ? firstProgramWindow(GetWindow(from, GW_HWNDPREV), GW_HWNDPREV) : nullptr;
    if (!w) w = firstProgramWindow(bottomWindow(), GW_HWNDPREV);
    if (w) ACTIVATEPROGRAMWINDOW(w);
}

void PREVIOUSWINDOW(HWND from) {
    if (COUNTWINDOWS(from) < 3) previousNewer = previousOlder = nullptr;
    HWND w = from ? firstProgramWindow(GetWindow(from, GW_HWNDNEXT), GW_HWNDNEXT, previousOlder) : nullptr;
    if (!w) w = firstProgramWindow(topmostWindow(), GW_HWNDNEXT, previousOlder);
    if (!w) return;
    previousOlder = previousNewer;
    previousNewer = w;
    ACTIVATEPROGRAMWINDOW(w);
}

INT_PTR CALLBACK WINDOWLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_INITDIALOG:
        fillList(dialog, reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_WINDOW_LIST;
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case WINDOWLIST_LIST:
            if (HIWORD(wParam) != LBN_DBLCLK) return FALSE;
            [[fallthrough]];
        case IDOK:
            chosen = chosenWindow(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void DOWINDOWLISTDLG(HINSTANCE instance, HWND from) {
    chosen = nullptr;
    if (DialogBoxParamA(instance, "WINDOWLIST", from, WINDOWLISTDLGPROC, reinterpret_cast<LPARAM>(from)) == 1 &&
        chosen && IsWindow(chosen))
        ACTIVATEPROGRAMWINDOW(chosen);
    chosen = nullptr;
}
