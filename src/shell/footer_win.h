// The footer: the status strip along the bottom of the main window with the user's
// identity and the message count of the folder shown.
#pragma once
#include <windows.h>

extern HWND HWNDFOOTER;

// Window procedure of class "ZRWinFoot". Command 10 carries the selected display
// index (low 16 bits of the parameter) and the message count (high 16 bits); the
// footer also paints itself into a device context given with WM_PRINTCLIENT.
LRESULT CALLBACK FOOTERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Creates the footer as an empty, visible child of the main window; the main window
// places it when it is sized. Sets HWNDFOOTER.
HWND CREATEFOOTER(HINSTANCE instance, HWND mainWindow);

// Tells the footer the selection and count, as the main window does after every change.
void REPORTTOFOOTER(int selected, int count);
