// The folder list dialog "FOLDERLIST" ("Select Mail Folder:") and its create/modify
// dialog "CREATE_FOLDER".
#pragma once
#include <windows.h>

#include <cstddef>

// Runs "FOLDERLIST" with name (a buffer of room bytes) as the starting name. A
// non-empty starting name also offers "NEW-Mail" and "Mail-Log" and preselects the
// entry that begins with it; an empty one offers the user's own folders only.
// Non-zero when a folder was selected, its name then in name; 0 on Cancel, name
// unchanged.
int DOFOLDERLISTDLG(HINSTANCE instance, HWND owner, char* name, std::size_t room);
