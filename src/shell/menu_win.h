// Menu item states and texts set by command number. A number may stand in more
// than one place of a menu (Save Draft in two pop-ups, Delete on the bar and in
// File), and every one of its items must follow: the system's own by-command calls
// reach only the first.
#pragma once
#include <windows.h>

#include <span>

// What Reply reads in the mail log, where it sends the logged message again.
inline constexpr char MENU_RESEND_TEXT[] = "&Resend";
inline constexpr char MENU_REPLY_TEXT[] = "&Reply";

// Enables or grays every item of the menu and its pop-ups that gives the command.
void MENUENABLECOMMAND(HMENU menu, UINT command, bool enabled);
// Sets the text of every item that gives the command, keeping its state.
void MENUSETCOMMANDTEXT(HMENU menu, UINT command, const char* text);
