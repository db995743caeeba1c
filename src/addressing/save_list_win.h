// The save-list dialog "SAVE_LIST": the recipients of a message kept as a personal
// mailing list.
#pragma once
#include <windows.h>

#include <string_view>

#include "addressing/recipient_entry.h"

// Proposes lastList ("##NAME", the list the address window expanded last; may be
// empty) with its description, and saves the recipients under the name typed.
// 1 when a list was saved; 0 otherwise.
int DOMAILLISTDLG(HINSTANCE instance, HWND owner, std::string_view lastList, const RECIPIENTLIST& recipients);
INT_PTR CALLBACK MAILLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
