// The create window: where one message is written, with its To, From, Subject and
// body fields, its recipient list and an attached file, and from which it is sent.
#pragma once
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "addressing/recipient_entry.h"
#include "compose/create_message.h"
#include "store/mail_message.h"

// A window's outer rectangle as it was before a split moved it; top -1: not moved.
struct ORIGINRECT {
    int left = 0, top = -1, right = 0, bottom = 0;
};

// One per create window, on its extra bytes; freed when the window is destroyed.
struct COMPOSESTATE {
    int charWidth = 0;   // average character width of the system font
    int lineHeight = 0;  // its height plus external leading
    int clientWidth = 0, clientHeight = 0;
    int currentField = CREATE_TO;  // the field that last had the focus
    HWND origin = nullptr;         // the main window or the view window that opened this one
    HWND self = nullptr;
    std::array<HWND, CREATE_FIELDS> fields{};
    std::array<WNDPROC, CREATE_FIELDS> fieldProcs{};  // each field's own editor procedure
    bool changed = false;       // closing would lose changes of Subject or body
    bool registered = false;    // the send in progress is Send Registered
    RECIPIENTLIST recipients;   // the carbon-copy dialog and address window edit it in place
    std::string attachPath;     // the file to attach; empty when none
    std::string documentName;   // the attachment's name as the sender had it
    ORIGINRECT originRect;
    bool resumedDraft = false;  // opened from a draft: closing saves it back
    bool creating = false;      // the fields are being filled, not edited
    bool destroying = false;
};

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

// The compose state of a create window; null for any other window.
COMPOSESTATE* GETCOMPOSESTATE(HWND hwnd);

// The To field shows the recipient list's To entries again.
void CREATESHOWRECIPIENTS(HWND hwnd);

// A new record and text grid from the window, as sending, filing and drafts start
// from: the body's lines as the editor wraps them, converted to the OEM set and
// wrapped at 76 columns. 1; 0 when memory ran out (reported; both outputs empty).
int MESSAGESCREENTOBUFFER(HWND hwnd, std::unique_ptr<MAILMESSAGE>& record,
                          std::unique_ptr<MESSAGETEXT>& text);

// "Message will be Discarded.  CONTINUE?": IDOK, IDCANCEL or CREATE_CMD_SAVEDRAFT
// (offered only with offerDraft).
int DOMESSAGESAVEDLG(HWND owner, bool offerDraft);
INT_PTR CALLBACK MESSAGESAVEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Before the main window closes: asks each create window of this program to close,
// one after the other. 1 when none is left; 0 when one stayed open.
int CLOSECREATEWINDOWS();
