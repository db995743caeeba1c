// The compose state of a create window: what the window owns, and what the windows
// that edit its recipients in place (the carbon-copy dialog, the address window)
// reach through the window's handle.
#pragma once
#include <windows.h>

#include <array>
#include <string>

#include "addressing/recipient_entry.h"
#include "compose/create_message.h"

inline constexpr char CREATE_WINDOW_CLASS[] = "ZRWinCreate";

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

// The compose state of a create window; null for any other window.
COMPOSESTATE* GETCOMPOSESTATE(HWND hwnd);

// The To field shows the recipient list's To entries again.
void CREATESHOWRECIPIENTS(HWND hwnd);
