// Main window commands that read, delete and switch folders, and the main window's
// close sequence.
#pragma once
#include <windows.h>

// 30 Read: the selected message in a visible view window.
void MAINREAD(HWND hwnd);
// 40 Delete: the selected message after the user's confirmation; an unread message
// of the inbox is refused.
void MAINDELETE(HWND hwnd);
// 13 Purge Registered Mail Log, then the timer routine.
void MAINPURGEMAILLOG(HWND hwnd);
// 60 (Esc): back to the inbox. 70: the mail log from the inbox, else the inbox.
void MAINSHOWINBOX(HWND hwnd);
void MAINTOGGLEMAILLOG(HWND hwnd);

// False for a command whose work the program does not have yet: it stays grayed
// wherever it stands, so neither its item nor its key runs it.
bool MAINCOMMANDBUILT(int command);
// Grays the commands not built in the window's menu; at creation.
void MAINMENUSETUP(HWND hwnd);
// A pop-up of the menu bar is about to open: the File pop-up names Reply after the
// folder shown, and the Utilities pop-up (third from the end) offers Change File
// Server only while more than one file server is attached.
void MAINMENUPOPUP(HWND hwnd, HMENU popup);

// The close request: true when the main window was destroyed, which it is only
// once every create window of this program has closed.
bool MAINCLOSE(HWND hwnd);
