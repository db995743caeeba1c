// The state block a window of the program keeps in its first extra slot (made when
// the window is created, looked up on every message, freed when it is destroyed),
// and the frame every window procedure runs in.
#pragma once
#include <windows.h>

#include <memory>
#include <new>

#include "netware/netware_call.h"
#include "shell/ui_services.h"

// The state of a window of class cls; null for a window of any other class (or a
// handle that is no window any more) and for one whose state is gone.
template <class State>
State* WINDOWSTATE(HWND hwnd, const char* cls) {
    char name[32] = {};
    if (!hwnd || !GetClassNameA(hwnd, name, sizeof name) || lstrcmpiA(name, cls) != 0) return nullptr;
    return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, 0));
}

// A new state, value-initialised, on the window; the window frees it when it is
// destroyed. Without the memory for it the window is asked to close, and null.
template <class State>
State* NEWWINDOWSTATE(HWND hwnd) {
    try {
        auto owned = std::make_unique<State>();
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(owned.get()));
        return owned.release();
    } catch (const std::bad_alloc&) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return nullptr;
    }
}

// A window whose state could not be made closes at the first request and otherwise
// does what any window does.
inline LRESULT STATELESSWINDOW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Runs a window or dialog procedure's body: first the shell's preferred connection
// is the mail server's again (another program may have moved it meanwhile), and
// memory that ran out inside is reported instead of leaving the procedure; the
// procedure then answers failed (a dialog procedure says it handled the message).
template <class Body>
auto WINDOWPROCFRAME(Body&& body, decltype(body()) failed = 0) -> decltype(body()) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return failed;
    }
}
