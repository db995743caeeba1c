// The create window: where one message is written, with its To, From, Subject and
// body fields, its recipient list and an attached file, and from which it is sent.
#pragma once
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "addressing/recipient_entry.h"
#include "compose/compose_state_win.h"
#include "compose/create_message.h"
#include "store/mail_message.h"

// Everything a new create window starts from. record and text are read during
// creation only; the recipient list becomes the window's.
struct CREATEPARAMS {
    const MAILMESSAGE* record = nullptr;
    const MESSAGETEXT* text = nullptr;
    RECIPIENTLIST recipients;
    HWND origin = nullptr;
    ORIGINRECT originRect;
    std::string attachPath;
};

// Set when the body or the Subject field ran out of space.
extern int EDITERRORFLAG;

// Opens a create window and returns it. record and text may be null. With split the
// origin window moves to the top half of the screen until this window closes, and
// a record's attached file is not carried along; without it, a record's attached
// file goes with the new message. A non-empty attachPath is attached instead.
HWND CREATEMAILMESSAGE(HWND origin, const MAILMESSAGE* record, const MESSAGETEXT* text,
                       RECIPIENTLIST recipients, std::string_view attachPath, bool split);

LRESULT CALLBACK CREATEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The four fields' subclass: keys, focus, and the To field's normalisation.
LRESULT CALLBACK EDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A new record and text grid from the window, as sending, filing and drafts start
// from: the body's lines as the editor wraps them, converted to the OEM set and
// wrapped at 76 columns. 1; 0 when memory ran out (reported; both outputs empty).
int MESSAGESCREENTOBUFFER(HWND hwnd, std::unique_ptr<MAILMESSAGE>& record,
                          std::unique_ptr<MESSAGETEXT>& text);

// "&Import from ASCII File": a text file the user names goes into the body at the
// caret, at most its first 6143 bytes (asked first when it is longer).
void IMPORTCREATEMESSAGE(HWND hwnd);

// "Message will be Discarded.  CONTINUE?": IDOK, IDCANCEL or CREATE_CMD_SAVEDRAFT
// (offered only with offerDraft).
int DOMESSAGESAVEDLG(HWND owner, bool offerDraft);
INT_PTR CALLBACK MESSAGESAVEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Before the main window closes: asks each create window of this program to close,
// one after the other. 1 when none is left; 0 when one stayed open.
int CLOSECREATEWINDOWS();
