// The connection list ("CONNECTIONLIST"): the workstation's attached servers with
// the user logged in on each; choosing one makes it the mail server.
#pragma once
#include <windows.h>

// 1 when a connection was chosen: it is then the shell's preferred connection, for
// the caller to take over as PREFERREDCONNECTION. 0 when cancelled.
int DOCONNECTIONLISTDLG(HINSTANCE instance, HWND owner);
INT_PTR CALLBACK CONNECTIONLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
