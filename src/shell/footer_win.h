// The footer: the status strip along the bottom of the main window with the user's
// identity and the message count of the folder shown.
#pragma once
#include <windows.h>

extern HWND HWNDFOOTER;

// Window procedure of class "ZRWinFoot". FOOTER_CMD_REPORT carries the selected
// display index and the message count (FOOTERREPORTPARAM); the footer also paints
// itself into a device context given with WM_PRINTCLIENT.
LRESULT CALLBACK FOOTERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// FOOTER_CMD_REPORT's parameter: the selected index in the low and the count in the
// high 16 bits, and above those the upper halves of both, so that a folder of more
// than 65535 messages is reported in full.
LPARAM FOOTERREPORTPARAM(long selected, long count);

// Creates the footer as an empty, visible child of the main window; the main window
// places it when it is sized. Sets HWNDFOOTER.
HWND CREATEFOOTER(HINSTANCE instance, HWND mainWindow);

// Tells the footer the selection and count, as the main window does after every change.
void REPORTTOFOOTER(long selected, long count);
