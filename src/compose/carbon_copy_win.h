// The carbon-copy dialog "CARBON_COPY" ("Carbon Copy Recipients:"): the To, CC and
// BCC recipients of a create window side by side, written back on OK or Lists.
#pragma once
#include <windows.h>

// 1 while a carbon-copy dialog is the active window: the Insert key is the Lists
// button only then.
extern int CARBONCOPYDLGACTIVE;

// The Insert filter's own hook handle while it is in (Win32 passes messages on to
// the hooks installed before it through this handle); null otherwise.
extern HHOOK LPFNOLDFILTERFUNCINS;

// Runs the dialog modally on the recipients of createWindow. OK and Lists replace
// the window's To, CC and BCC entries with the fields and show the To entries in
// its To field; Lists then gives the window its Address Lists command. Cancel and
// closing leave the window as it was. The first open carbon-copy dialog puts the
// Insert filter in, the last one to close takes it out. Returns the button that
// ended it (CARBONCOPY_OK, CARBONCOPY_LISTS or IDCANCEL); 0 when createWindow is
// not a create window, -1 when the dialog could not be made.
int DOCARBONCOPYDLG(HINSTANCE instance, HWND createWindow);
INT_PTR CALLBACK CARBONCOPYDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The message filter of the carbon-copy dialogs: Insert without Ctrl or Shift,
// pressed in the active carbon-copy dialog, posts the dialog its Lists button and
// goes no further. Everything else is passed on.
LRESULT CALLBACK FILTERINSFUNCTION(int code, WPARAM wParam, LPARAM lParam);
