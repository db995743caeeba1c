// View windows ("ZRWinView"): one message of one folder, the header painted over a
// read-only body. At most one window per view position (folder, display index,
// message count); the main window opens them for reading and to run one command.
#pragma once
#include <windows.h>

#include "reading/view_state_win.h"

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
