// Saving a create window's message as a draft in the inbox, and resuming a draft
// from the list into a new create window.
#pragma once
#include <windows.h>

#include <string_view>

// Appends the window's message, with its recipients and attached file's path in
// header lines, to the user's inbox as a draft and says so. 1 when it was saved;
// 0 when it could not be built or appended (reported).
int SAVEDRAFTMESSAGE(HWND createWindow);

// Opens the draft at the view position in a create window and removes it from its
// folder. A file the draft names goes along only when it is still there and the
// user agrees; otherwise the user is told it stays behind. The create window, or
// null when the record is no draft (any more) or could not be taken off.
HWND RESUMEDRAFTMESSAGE(HWND mainWindow, std::string_view folder, long displayIndex, long count);
