// The message search dialog "MESSAGE_SEARCH" ("Message Search:"): a sender and a word
// criterion, and the search of every folder into the search folder.
#pragma once
#include <windows.h>

// Runs the dialog modally. 1 when the search folder now holds at least one message;
// 0 when the user cancelled or the search folder's file could not be made.
int DOMESSAGESEARCHDLG(HINSTANCE instance, HWND owner);
INT_PTR CALLBACK MESSAGESEARCHDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
