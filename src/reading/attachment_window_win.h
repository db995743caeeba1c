// Viewing the attached file of a view window's message: in the program the
// workstation associates with the document's extension, else in an attachment
// window ("ZRWinAttach"), which shows up to 30 KB of the file read-only in the
// fixed DOS font. The attachment window's Receive, Delete and Print are carried
// out by the view window that opened it, while that is still there.
#pragma once
#include <windows.h>

#include <string>

// Room of each name the attachment window is created with: 12 characters and NUL.
inline constexpr std::size_t ATTACH_NAME_ROOM = 13;

struct ATTACHPARAMS {
    char stored[ATTACH_NAME_ROOM];
    char document[ATTACH_NAME_ROOM];
    HWND view;
};

// Largest part of a file the attachment window shows.
inline constexpr unsigned long ATTACH_SHOW_LIMIT = 30720;

// View command 80: hands the attached file to its program, after giving it a name
// with the document's extension, or shows it in an attachment window. The
// attachment window, or null when none was opened.
HWND VIEWMAILMESSAGEATTACHMENT(HWND view);
// View command 81: copies the attached file to a file the user names.
void RECEIVEMAILMESSAGEATTACHMENT(HWND view);
// View command 83: prints the attached file as it is, asking first for one that is
// not text.
void PRINTMAILMESSAGEATTACHMENT(HWND view);
// View command 82: deletes the attached file and clears the message's attachment.
void DELETEMAILMESSAGEATTACHMENT(HWND view);

LRESULT CALLBACK ATTACHMENTWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The text control's subclass: moving, selecting and copying only.
LRESULT CALLBACK ATTACHEDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The command the workstation opens files of an extension with ("" when none):
// the extension's file type's open command in the registry's class table.
std::string ASSOCIATEDCOMMAND(const std::string& extension);
