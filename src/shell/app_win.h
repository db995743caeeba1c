// The program's window classes, main window and message loop.
#pragma once
#include <windows.h>

#include "shell/ui_services_win.h"

extern HINSTANCE HINST;
extern HWND HWNDMAIN;
extern HBRUSH HBRUSHGRAY;
extern COLORREF GRAYCOLOR;

// The six classes, registered by the first instance only.
bool REGISTERWINDOWCLASSES(HINSTANCE instance);
// Display colours: gray on a colour display, else white.
void SETDISPLAYCOLOURS();
// True on a display that shows more than two colours (asked of dc when given, else
// of the display). Win16 displays kept colour in planes; Win32 displays have one
// plane and keep it in the bits of a pixel.
bool COLOURDISPLAY(HDC dc = nullptr);

LRESULT CALLBACK MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Creates the main window at the given outer rectangle (CW_USEDEFAULT allowed),
// and its footer.
HWND CREATEMAINWINDOW(int x, int y, int width, int height);

// Runs the message loop until the quit message: messages for the main window go to
// its accelerator table first. Returns the quit message's code.
int RUNMESSAGELOOP(HWND mainWindow, HACCEL accelerators);
