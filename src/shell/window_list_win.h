// The program's top-level windows: main, view, create and attachment windows of
// this and any other running instance. Any of them moves among the others through
// NEXTWINDOW, PREVIOUSWINDOW and DOWINDOWLISTDLG, called with itself.
#pragma once
#include <windows.h>

bool ISPROGRAMWINDOW(HWND hwnd);
int COUNTWINDOWS(HWND anyWindow);

// Activates the program window above `from` in the stacking order, else the lowest
// one (possibly `from` itself).
void NEXTWINDOW(HWND from);
// Activates the program window below `from`, skipping the one Previous left before.
void PREVIOUSWINDOW(HWND from);
// The "WINDOWLIST" dialog, owned by `from`: the program windows, `from` first; the
// chosen one is activated.
void DOWINDOWLISTDLG(HINSTANCE instance, HWND from);
INT_PTR CALLBACK WINDOWLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Restores a minimised program window and gives it the focus. A window of another
// thread or instance is only asked to, so that a hung one cannot hang this one.
void ACTIVATEPROGRAMWINDOW(HWND hwnd);
