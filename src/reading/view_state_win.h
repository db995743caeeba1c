// The state a view window ("ZRWinView") keeps for its whole life, and how the
// windows that work for a view window (its attachment windows) reach it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "store/mail_message.h"

inline constexpr std::size_t VIEW_FOLDER_ROOM = 20;

// What a view window is created with. Index and count take a whole folder: one
// may hold more messages than 16 bits count.
struct VIEWCREATEPARAMS {
    char folder[VIEW_FOLDER_ROOM];
    long displayIndex;
    long count;
};

// One per view window, hung on its extra window bytes for its whole life.
struct VIEWSTATE {
    char folder[VIEW_FOLDER_ROOM] = {};
    long displayIndex = 0;
    long count = 0;  // what displayIndex refers to; re-read on Next, Previous, Delete
    std::unique_ptr<MAILMESSAGE> record;  // the message shown; subject in the ANSI set
    std::unique_ptr<MESSAGETEXT> text;    // its text grid as stored (OEM)
    int cw = 0;      // average character width
    int lh = 0;      // line height
    int width = 0;   // client area
    int height = 0;
    HWND edit = nullptr;  // the body
    WNDPROC subclass = nullptr;
    WNDPROC control = nullptr;  // the body's own procedure
    HWND handBack = nullptr;    // a create-window field Tab returns to
    HWND lastCreate = nullptr;  // gets the focus when this window goes
};

inline constexpr char VIEW_WINDOW_CLASS[] = "ZRWinView";

// The state of a view window of this program; null for any other window, also for
// another instance's, whose windows carry pointers into another address space.
inline VIEWSTATE* VIEWSTATEOF(HWND view) {
    char name[32];
    if (!view || !GetClassNameA(view, name, sizeof name) || lstrcmpiA(name, VIEW_WINDOW_CLASS) != 0) return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(view, &process);
    if (process != GetCurrentProcessId()) return nullptr;
    return reinterpret_cast<VIEWSTATE*>(GetWindowLongPtrA(view, 0));
}
