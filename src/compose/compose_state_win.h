// The state of a create window, which the windows that edit its recipients (the
// address window, the carbon-copy dialog) reach through the create window's handle.
#pragma once
#include <windows.h>

#include <array>
#include <string>

#include "addressing/recipient_entry.h"
#include "addressing/recipient_list.h"
#include "compose/create_message.h"
#include "shell/window_state_win.h"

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
    HWND addressWindow = nullptr;  // its address window while one is open
};

// The compose state of a create window; null for any other window, and for a
// create window that is gone.
inline COMPOSESTATE* GETCOMPOSESTATE(HWND hwnd) { return WINDOWSTATE<COMPOSESTATE>(hwnd, CREATE_WINDOW_CLASS); }

// The To field shows the recipient list's To entries again.
inline void CREATESHOWRECIPIENTS(HWND hwnd) {
    COMPOSESTATE* s = GETCOMPOSESTATE(hwnd);
    if (!s) return;
    std::string to;
    ADDRESSARRAYTOSTRING(s->recipients, to, RECIPIENT_TO);
    SetWindowTextA(s->fields[CREATE_TO], to.c_str());
}
