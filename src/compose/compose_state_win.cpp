/*
 * Finds the state of a create window by checking the window class before reading its extra bytes,
 * and refreshes the To field from the stored recipients.
 */
#include "compose/compose_state_win.h"

#include "addressing/recipient_list.h"

COMPOSESTATE* GETCOMPOSESTATE(HWND hwnd) {
    char name[32] = {};
    if (!hwnd || !GetClassNameA(hwnd, name, sizeof name) || lstrcmpiA(name, CREATE_WINDOW_CLASS) != 0) return nullptr;
    return reinterpret_cast<COMPOSESTATE*>(GetWindowLongPtrA(hwnd, 0));
}

void CREATESHOWRECIPIENTS(HWND hwnd) {
    COMPOSESTATE* s = GETCOMPOSESTATE(hwnd);
    if (!s) return;
    std::string to;
    ADDRESSARRAYTOSTRING(s->recipients, to, RECIPIENT_TO);
    SetWindowTextA(s->fields[CREATE_TO], to.c_str());
}
