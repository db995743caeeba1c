// The address window: the recipients chosen for a create window's message on the
// left, one address book on the right, and the buttons that move entries across.
#pragma once
#include <windows.h>

#include <array>
#include <string>

// The five buttons, in the order of their control ids.
inline constexpr int ADDRESS_BUTTONS = 5;

// One per address window, on its extra bytes; freed when the window is destroyed.
struct ADDRESSSTATE {
    int charWidth = 0;   // average character width of the system font (c)
    int lineHeight = 0;  // its height plus external leading (h)
    int clientWidth = 0, clientHeight = 0;
    HWND available = nullptr;  // the address book on display (right)
    HWND selected = nullptr;   // the recipients chosen (left)
    std::array<HWND, ADDRESS_BUTTONS> buttons{};  // "&OK", "&To", "&CC", "&BCC", "&Delete"
    HWND lastFocus = nullptr;  // the list that had the focus last
    // The create window whose recipient list this edits. Its state is looked up
    // through it on every use, so a create window that is gone is never reached.
    HWND createWindow = nullptr;
    std::string book;      // the book on display: "PUBLIC", "PERSONAL", "LISTS" or a server
    std::string lastList;  // the personal list last expanded, "##NAME"
    WNDPROC availableProc = nullptr;  // the lists' own procedures
    WNDPROC selectedProc = nullptr;
    int availableSaved = 0;  // each list's selection while it lacks the focus (-1 none)
    int selectedSaved = 0;
    bool changed = false;    // recipients added, removed or changed in kind since OK
};

// Opens the address window of a create window (or brings its open one forward).
HWND CREATEADDRESSWINDOW(HWND createWindow);

LRESULT CALLBACK ADDRESSWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The subclass procedures of the available and the selected list.
LRESULT CALLBACK LISTAVAILWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK LISTSELECTWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The state of an address window; null for any other window.
ADDRESSSTATE* GETADDRESSSTATE(HWND hwnd);
