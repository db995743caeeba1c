// What the program's dialogs share: running one under its help topic, the text of a
// field or of a list line, moving the focus, and edit fields on which Enter moves
// on to the next control instead of ending the dialog.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// The whole text of control id of the dialog.
std::string dialogFieldText(HWND dialog, int id);
// The text of line index of a list box; empty for no such line.
std::string listLineText(HWND list, int index);
// Gives control id the focus as Tab would (an edit field's text then selected).
void focusDialogControl(HWND dialog, int id);
// Enter in edit field id gives the focus to control next (another field, or the
// button that ends the dialog) and never reaches the field; the field's own
// handling comes back when it is destroyed.
void enterMovesFocus(HWND dialog, int id, int next);

// Runs dialog template name with state as its parameter, with helpTopic (the
// variable that holds the program's help topic) set to topic meanwhile; the dialog
// names it again whenever it becomes active. The topic in force before comes back.
INT_PTR runDialogUnderTopic(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, void* state,
                            std::uint32_t& helpTopic, std::uint32_t topic);
