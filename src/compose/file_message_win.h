// The File command of the view and create windows: the message goes into one of
// the user's own folders, chosen in the folder list.
#pragma once
#include <windows.h>

#include "reading/view_position.h"
#include "store/mail_message.h"

// Both ask for one of the user's own folders (the folder list without "NEW-Mail"
// and "Mail-Log"), file the window's message there and then say "Message filed in
// Mail Folder %s.". 1 when the message was filed; 0 when the user chose no folder
// or it could not be filed, which is not reported and changes nothing.
//
// A create window's record and grid, as MESSAGESCREENTOBUFFER built them, are
// copied there (FILECOMPOSEDMESSAGE).
int FILEMAILMESSAGE(HWND createWindow, MAILMESSAGE& record, const MESSAGETEXT& text);
// A view window's message, shown at `at` as `shown`, moves there (MOVEMAILMESSAGE).
int FILEMAILMESSAGE(HWND viewWindow, const VIEWPOSITION& at, const MAILMESSAGE& shown);
