// The program's window classes, main window and message loop.
#pragma once
#include <windows.h>


// The six classes, registered by the first instance only.
bool REGISTERWINDOWCLASSES(HINSTANCE instance);

LRESULT CALLBACK MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Creates the main window at the given outer rectangle (CW_USEDEFAULT allowed),
// and its footer.
HWND CREATEMAINWINDOW(int x, int y, int width, int height);

// Runs the message loop until the quit message: messages for the main window go to
// its accelerator table first. Returns the quit message's code.
int RUNMESSAGELOOP(HWND mainWindow, HACCEL accelerators);
