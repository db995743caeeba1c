// Drives a real modal dialog or message box from a thread timer, which keeps running
// inside the box's own message loop: each tick finds the box and hands it to a step.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {

class DialogDriver {
public:
    // Step: called with the box on each tick until it returns true (done with it).
    using Step = std::function<bool(HWND box)>;

    // Finds a visible dialog-class window of this thread with this caption and, when
    // mustHave is not 0, a control of that id.
    DialogDriver(std::string caption, int mustHave, Step step)
        : caption_(std::move(caption)), mustHave_(mustHave), step_(std::move(step)) {
        active() = this;
        timer_ = SetTimer(nullptr, 0, 20, tick);
    }
    ~DialogDriver() {
        KillTimer(nullptr, timer_);
        active() = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    bool done() const { return done_; }

private:
    static DialogDriver*& active() {
        static DialogDriver* driver = nullptr;
        return driver;
    }
    static BOOL CALLBACK match(HWND w, LPARAM found) {
        DialogDriver* d = active();
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(w) && windowText(w) == d->caption_ &&
            (d->mustHave_ == 0 || GetDlgItem(w, d->mustHave_))) {
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        DialogDriver* d = active();
        if (!d || d->done_ || d->busy_) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), match, reinterpret_cast<LPARAM>(&box));
        if (!box) return;
        d->busy_ = true;  // a step may pump messages; no second tick inside it
        d->done_ = d->step_(box);
        d->busy_ = false;
    }

    std::string caption_;
    int mustHave_;
    Step step_;
    UINT_PTR timer_ = 0;
    bool done_ = false;
    bool busy_ = false;
};

// Presses a push button of a box as a click would.
inline void press(HWND box, int id) {
    if (HWND b = GetDlgItem(box, id)) SendMessageA(b, BM_CLICK, 0, 0);
    else PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

inline std::string itemText(HWND box, int id) { return windowText(GetDlgItem(box, id)); }

// The texts of a box's static controls, in the order of its template.
inline std::vector<std::string> staticTexts(HWND box) {
    std::vector<std::string> texts;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0) texts.push_back(windowText(c));
    }
    return texts;
}

}  // namespace harness
