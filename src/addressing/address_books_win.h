// The address books on screen: the available list of the address window filled
// from a book, the address book dialog, and the cut of a column to its width.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "addressing/address_books.h"
#include "addressing/recipient_entry.h"

// Dialog units the first column of a line gets in full-name order.
inline constexpr int FULLNAME_COLUMN = 75;
// Tab stops of the available list in user-name and in full-name order.
inline constexpr int USERNAME_TABS = 50;
inline constexpr int FULLNAME_TABS = 80;

// Cuts text, one character at a time from its end, until it fits width dialog units
// when drawn in the window.
void TRUNCATESTRING(std::string& text, int width, HWND window);

// The cut of a line's first column in full-name order, measured in the list.
ColumnFit AVAILABLEFIT(HWND list);

// The available list's tab stops for the order in force.
void SETAVAILABLETABS(HWND list);
// The line of an entry of the book in the order in force, cut for the list.
std::string AVAILABLELISTLINE(HWND list, const std::string& name, const std::string& detail);

// Fills the list with the book's lines in the order in force, leaving out the users
// and nicknames among the recipients; a list with the focus selects its first line.
// 1; -1 when the book's server cannot be reached (reported; the list stays empty).
int BUILDAVAILRECIPLIST(HWND list, std::string_view book, const RECIPIENTLIST& recipients);

// The address book dialog "ADDRBOOKLIST": 1 when a book was chosen, its name then
// in book; 0 when cancelled, book unchanged.
int DOADDRBOOKLISTDLG(HWND owner, std::string& book, HINSTANCE instance);
INT_PTR CALLBACK ADDRBOOKLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
