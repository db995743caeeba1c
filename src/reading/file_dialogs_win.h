// The file-name dialog ("EXPORT_FILE") in its four uses. Each runner shows it
// modally without an owner and returns 1 when the user accepted a name, 0 on
// Cancel; the buffers hold FILE_NAME_ROOM bytes (file_names.h). The dialogs work on
// the program's current drive and directory and leave it where the user went.
#pragma once
#include <windows.h>

// name in and out: starts with the suggested name; the accepted name, or empty on 0.
// A file that is accepted has been created (emptied when it was there).
int DORECEIVEFILEDLG(HINSTANCE instance, char* name);
// name out: a text file that opens for reading; empty on 0.
int DOIMPORTASCIIDLG(HINSTANCE instance, char* name);
// name out: a file created, emptied, or left to append to; empty on 0.
int DOEXPORTASCIIDLG(HINSTANCE instance, char* name);
// path in and out: starts with the current attachment; on 1 the fully qualified
// path of a readable file, or empty for no attachment; unchanged on 0.
int DOATTACHFILEDLG(HINSTANCE instance, char* path);

INT_PTR CALLBACK RECEIVEFILEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK IMPORTASCIIDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EXPORTASCIIDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ATTACHFILEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
