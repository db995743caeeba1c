// Main window commands that read, delete and switch folders, and the main window's
// close sequence.
#pragma once
#include <windows.h>

// MAIN_CMD_READ: the selected message in a visible view window.
void MAINREAD(HWND hwnd);
// The guard of the commands that take the selected message elsewhere (file, reply,
// forward, print, tag): false for an empty folder, and, after telling the user,
// for a draft or an unread message of the inbox.
bool MAINSTATUSGUARD(HWND hwnd);
// MAIN_CMD_DELETE: the selected message after the user's confirmation; an unread message
// of the inbox is refused.
void MAINDELETE(HWND hwnd);
// MAIN_CMD_REPLY: the view window's Reply (in the mail log, Resend) on the selected
// message; the view window closes afterwards unless it shares the screen with an
// answer written without the message.
void MAINREPLY(HWND hwnd);
// MAIN_CMD_FORWARD: the view window's Forward from a hidden view window.
void MAINFORWARD(HWND hwnd);
// MAIN_CMD_PRINT outside tag mode: the view window's Print from a hidden view window.
void MAINPRINT(HWND hwnd);
// MAIN_CMD_FILE outside tag mode: the selected message in a visible view window,
// which files it; the window is closed again if it is still there.
void MAINFILE(HWND hwnd);
// MAIN_CMD_CHANGEFOLDER: the search folder goes when it is shown; the folder list,
// started from the folder shown; the folder chosen is shown from its first message.
void MAINCHANGEFOLDER(HWND hwnd);
// MAIN_CMD_ADDRESSBOOK: the personal address book, to edit.
void MAINADDRESSBOOK(HWND hwnd);
// MAIN_CMD_PURGEMAILLOG, then the timer routine.
void MAINPURGEMAILLOG(HWND hwnd);
// The search folder is deleted when it is the folder shown (true then): what every
// command that leaves it does first.
bool MAINLEAVESEARCHFOLDER();
// MAIN_CMD_SEARCH: any search folder goes; the search dialog; the search folder is
// shown when it found something.
void MAINSEARCH(HWND hwnd);
// MAIN_CMD_INBOX (Esc): back to the inbox. MAIN_CMD_MAILLOG: the mail log from
// the inbox, else the inbox. Both leave the search folder.
void MAINSHOWINBOX(HWND hwnd);
// "&Change File Server": back to the inbox, then the connection list; a chosen
// connection becomes the mail server with its user's identity and mailbox.
void MAINCHANGESERVER(HWND hwnd);
void MAINTOGGLEMAILLOG(HWND hwnd);

// Draws the window's menu bar again, Broadcast Notices checked as they stand; at
// creation and whenever the window takes the menu of the other mode.
void MAINMENUSETUP(HWND hwnd);
// A pop-up of the menu bar is about to open: the File pop-up names Reply after the
// folder shown, and the Utilities pop-up (third from the end) offers Change File
// Server only while more than one file server is attached and checks Broadcast
// Notices while they are on.
void MAINMENUPOPUP(HWND hwnd, HMENU popup);

// The close request: true when the main window was destroyed, which it is only
// once every create window of this program has closed.
bool MAINCLOSE(HWND hwnd);
