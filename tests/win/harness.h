// Window test harness: the program's windows created in-process, messages pumped
// until idle, and what a user would see read back.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace harness {

class DialogDriver;

// Dispatches waiting messages (with the program's accelerator rules) until none is
// left, then keeps going for at least settleMs so posted work and timers land.
void pump(DWORD settleMs = 0);

std::string windowText(HWND hwnd);

struct MenuEntry {
    std::string text;      // as in the resource, with & and \t
    UINT id = 0;           // command number; 0 for separators and pop-ups
    bool popup = false;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuEntry> items;  // a pop-up's items
};

// The items of a menu, pop-ups expanded.
std::vector<MenuEntry> menuEntries(HMENU menu);

// Sends WM_INITMENUPOPUP for pop-up `index` of the window's menu bar, as opening it
// would, so the window sets its item states.
void openPopup(HWND hwnd, int index);

// Presses `button` in the first real message box (class #32770) whose caption is
// `caption`, from a thread timer, for code that shows a real box.
class BoxAnswerer {
public:
    BoxAnswerer(std::string caption, int button);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    // Text of the box that was answered; empty while none was seen.
    const std::string& seenText() const;

private:
    std::string seen_;
    std::unique_ptr<DialogDriver> driver_;
};

// One text as a window drew it: where, and how it was aligned to that point.
struct DrawnText {
    std::string text;
    POINT at;
    UINT align;
};

// Everything a window paints (through WM_PRINTCLIENT), recorded in a metafile.
std::vector<DrawnText> paintedTexts(HWND hwnd);

}  // namespace harness
