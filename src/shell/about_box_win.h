// The about box and the start-up box that shares its look: a blue title band with
// the product name and version, a gray panel with the maker's notice and the motto.
#pragma once
#include <windows.h>

// Runs "ABOUT_BOX" modally; returns 1 when it is closed (-1 when it cannot be made).
int DOABOUTBOXDLG2(HINSTANCE instance, HWND owner);
INT_PTR CALLBACK ABOUTBOXDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The start-up box "NEW_MAIL_CHECK": shown without owner and painted at once, since
// start-up runs no message loop while it is up. Null when it cannot be made.
HWND SHOWNEWMAILCHECK(HINSTANCE instance);
// Puts "Checking for New Electronic Mail..." into its line ABOUT_MAKERS_MOTTO and
// shows it at once.
void SETNEWMAILCHECKTEXT(HWND box);
void CLOSENEWMAILCHECK(HWND box);
