// The folder list dialog "FOLDERLIST" ("Select Mail Folder:") and its create/modify
// dialog "CREATE_FOLDER".
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Runs "FOLDERLIST" with name (a buffer of room bytes) as the starting name. A
// non-empty starting name also offers "NEW-Mail" and "Mail-Log" and preselects the
// entry that begins with it; an empty one offers the user's own folders only.
// Non-zero when a folder was selected, its name then in name; 0 on Cancel, name
// unchanged.
int DOFOLDERLISTDLG(HINSTANCE instance, HWND owner, char* name, std::size_t room);
INT_PTR CALLBACK FOLDERLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs "CREATE_FOLDER": with an empty name it creates a folder, with a folder's
// name it modifies that folder (its name and description). Non-zero on success,
// the folder's new name then in name (room bytes); 0 on Cancel.
int DOCREATEFOLDERDLG(HINSTANCE instance, HWND owner, char* name, std::size_t room);
INT_PTR CALLBACK CREATEFOLDERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// What the folder dialogs need of the program around them: its message boxes,
// which carry the program's caption and a help context for as long as they are up,
// its beep and wait cursor, and its help topic (HELPCAT), which each dialog names
// while it is active. The store lies below the program's user-interface services,
// so the program lends them before a dialog runs; until it does, the boxes are
// plain task-modal system boxes and the help topic is kept here alone.
struct FolderDialogServices {
    int (*messageBox)(HWND owner, const char* text, unsigned style, std::uint32_t helpContext) = nullptr;
    void (*beep)() = nullptr;
    void* (*beginWait)() = nullptr;
    void (*endWait)(void* previous) = nullptr;
    std::uint32_t* helpTopic = nullptr;
};
void setFolderDialogServices(const FolderDialogServices& services);
