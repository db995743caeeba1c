// The personal address book dialogs: the list of entries "NICKNAMELIST"
// ("Personal Address Book Entries:") and the entry dialog "CREATE_NICKNAME"
// ("Add/Modify Address Book Entry:").
#pragma once
#include <windows.h>

#include <cstddef>

// Room a caller's buffer needs for any nickname a book can hold.
inline constexpr std::size_t NICKNAME_ROOM = 10;

// Opens the entry dialog. text is an address to record under a new nickname (it
// holds an '@' after its first character), or the nickname of an entry to modify;
// null or empty for a new entry. Opened from the list dialog, it shows the entry
// saved there. 1 when an entry was saved, else 0.
int DOCREATENICKNAMEDLG(HINSTANCE instance, HWND owner, const char* text);
INT_PTR CALLBACK CREATENICKNAMEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Opens the list of entries. With a nickname buffer (room bytes, NICKNAME_ROOM at
// most needed) it is in select mode and, when it ends with 1, the buffer holds the
// nickname chosen; with none (null) it is in edit mode. 1 or 0.
int DONICKNAMELISTDLG(HINSTANCE instance, HWND owner, char* nickname, std::size_t room = 0);
INT_PTR CALLBACK NICKNAMELISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
