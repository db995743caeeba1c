// View windows ("ZRWinView"): one message of one folder, the header painted over a
// read-only body. At most one window per view position (folder, display index,
// message count); the main window opens them for reading and to run one command.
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

// View windows created so far in this run; places each new one a caption lower,
// starting again at the top every tenth.
extern int VIEWWINDOWCOUNTER;

// Shows the message at the view position: an open window already showing it is
// restored and focused, else a new window is made with the style words added
// (high word 1000h: visible). The window, or null when none could be made.
HWND VIEWMAILMESSAGE(HWND main, const char* folder, long displayIndex, long count, WORD styleLow,
                     WORD styleHigh);

LRESULT CALLBACK VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The body's subclass: moving and copying only; the message's keys become commands.
LRESULT CALLBACK NOEDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The state of a view window of this program; null for any other window.
VIEWSTATE* VIEWSTATEOF(HWND view);
