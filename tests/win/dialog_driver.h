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
    // One dialog of a script: its caption, a control it must have (0: any), and
    // what to do with it.
    struct Scene {
        std::string caption;
        int mustHave = 0;
        Step step;
    };

    // Finds a visible dialog-class window of this thread with this caption (any
    // caption when it is empty) and, when mustHave is not 0, a control of that id.
    DialogDriver(std::string caption, int mustHave, Step step)
        : DialogDriver(std::vector<Scene>{{std::move(caption), mustHave, std::move(step)}}) {}
    // Drives several dialogs one after the other as they come up, a dialog and those
    // it opens say. A step that opens another modal dialog must post its command,
    // so that the new dialog runs in its own loop and not inside the step.
    explicit DialogDriver(std::vector<Scene> scenes) : scenes_(std::move(scenes)) {
        active() = this;
        timer_ = SetTimer(nullptr, 0, 20, tick);
    }
    ~DialogDriver() {
        KillTimer(nullptr, timer_);
        active() = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    bool done() const { return next_ == scenes_.size(); }
    // Scenes played through so far.
    std::size_t played() const { return next_; }

private:
    static DialogDriver*& active() {
        static DialogDriver* driver = nullptr;
        return driver;
    }
    static BOOL CALLBACK match(HWND w, LPARAM found) {
        DialogDriver* d = active();
        const Scene& scene = d->scenes_[d->next_];
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(w) &&
            (scene.caption.empty() || windowText(w) == scene.caption) &&
            (scene.mustHave == 0 || GetDlgItem(w, scene.mustHave))) {
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        DialogDriver* d = active();
        if (!d || d->done() || d->busy_) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), match, reinterpret_cast<LPARAM>(&box));
        if (!box) return;
        d->busy_ = true;  // a step may pump messages; no second tick inside it
        if (d->scenes_[d->next_].step(box)) ++d->next_;
        d->busy_ = false;
    }

    std::vector<Scene> scenes_;
    std::size_t next_ = 0;
    UINT_PTR timer_ = 0;
    bool busy_ = false;
};

// Presses a push button of a box as a click would.
inline void press(HWND box, int id) {
    if (HWND b = GetDlgItem(box, id)) SendMessageA(b, BM_CLICK, 0, 0);
    else PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

inline std::string itemText(HWND box, int id) { return windowText(GetDlgItem(box, id)); }

// Gives a box a command as a click would, but later, from the box's own loop: for
// a button that opens another modal dialog.
inline void post(HWND box, int id) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// The items of a list box of a box, in the list's order.
inline std::vector<std::string> listItems(HWND box, int id) {
    HWND list = GetDlgItem(box, id);
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        out.push_back(text);
    }
    return out;
}

// The selected line of a list box of a box; empty when none is.
inline std::string selectedItem(HWND box, int id) {
    const int i = static_cast<int>(SendDlgItemMessageA(box, id, LB_GETCURSEL, 0, 0));
    return i < 0 ? std::string() : listItems(box, id)[static_cast<std::size_t>(i)];
}

// Selects the line of a list box whose text up to its first tab is name.
inline void selectItemNamed(HWND box, int id, const std::string& name) {
    const std::vector<std::string> all = listItems(box, id);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].substr(0, all[i].find('\t')) == name) SendDlgItemMessageA(box, id, LB_SETCURSEL, i, 0);
}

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
