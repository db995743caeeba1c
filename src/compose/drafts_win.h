// Resuming a draft from the list into a new create window (the create window
// saves its drafts itself, SAVEDRAFTMESSAGE).
#pragma once
#include <windows.h>

#include <string_view>

// Opens the draft at the view position in a create window and removes it from its
// folder. A file the draft names goes along only when it is still there and the
// user agrees; otherwise the user is told it stays behind. The create window, or
// null when the record is no draft (any more) or could not be taken off.
HWND RESUMEDRAFTMESSAGE(HWND mainWindow, std::string_view folder, long displayIndex, long count);
