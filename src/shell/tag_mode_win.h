// Tag mode of the main window: the user marks several messages of the folder shown
// and files or deletes them in one go. Entered by MAIN_CMD_TAG, Ctrl-click or
// Shift-click; the window then has the menu "ZRWinTag", the caption "Tag Messages"
// and the help context HELP_TAG_MODE.
#pragma once
#include <windows.h>

// MAIN_CMD_TAG outside tag mode.
void MAINENTERTAGMODE(HWND hwnd);

// A command that arrives in tag mode. True when tag mode took it, doing its own
// work or none; false for the commands that act as outside it (window list, help,
// about, refresh).
bool MAINTAGMODECOMMAND(HWND hwnd, int command);

// The filing half of MAIN_CMD_FILE once the folder is chosen: moves the tagged
// messages into target behind the progress box, ends tag mode and says how many
// were filed.
void MAINFILETAGGEDINTO(HWND hwnd, const char* target);
