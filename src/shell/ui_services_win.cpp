/*
 * Implements the Ui calls with Win32 and runs the dialogs, progress box and F1 hook built around
 * them. A box with an owner first disables the thread's other windows and enables them again once
 * it is answered. F1 pressed in a modal loop is caught by a thread hook and posted to the main
 * window as a help command, while HELPCAT holds the topic of the box that is up.
 */
#include "shell/ui_services_win.h"
#include "netware/netware_call.h"

#include <string>
#include <vector>

#include "resources/commands.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/folder_list_win.h"

HHOOK LPFNOLDFILTERFUNC = nullptr;

namespace {
// Every other enabled top-level window of this thread is disabled for as long as a
// box is up, so a box with an owner is as task-modal as one without: MessageBox
// disables only the owner itself in that case.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(HWND owner)
        : keep_(owner ? GetAncestor(owner, GA_ROOT) : nullptr) {
        if (keep_) EnumThreadWindows(GetCurrentThreadId(), disable, reinterpret_cast<LPARAM>(this));
    }
    ~OtherWindowsDisabled() {
        // Only windows this object disabled are enabled again, so one that was disabled before
        // stays so. A window may have been destroyed while the box was up, hence the check.
        for (HWND w : disabled_)
            if (IsWindow(w)) EnableWindow(w, TRUE);
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    static BOOL CALLBACK disable(HWND w, LPARAM self) {
        auto* me = reinterpret_cast<OtherWindowsDisabled*>(self);
        if (w != me->keep_ && IsWindowEnabled(w)) {
            EnableWindow(w, FALSE);
            me->disabled_.push_back(w);
        }
        // TRUE keeps the enumeration going; FALSE would leave the remaining windows enabled.
        return TRUE;
    }
    HWND keep_;
    std::vector<HWND> disabled_;
};
}  // namespace

int Win32Ui::messageBox(UiWindow owner, std::string_view text, std::string_view caption,
                        unsigned style) {
    const std::string t(text), c(caption);
    HWND ownerWindow = static_cast<HWND>(owner);
    // Must stay a named local: its destructor enables the windows only after MessageBoxA has
    // returned.
    OtherWindowsDisabled modal((style & MB_TASKMODAL) ? ownerWindow : nullptr);
    return MessageBoxA(ownerWindow, t.c_str(), c.c_str(), style);
}

void Win32Ui::beep() { MessageBeep(0); }

void* Win32Ui::beginWait() {
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // ShowCursor keeps a counter, so each beginWait needs its endWait, or the count drifts and the
    // cursor may stay shown or hidden.
    ShowCursor(TRUE);
    return previous;
}

void Win32Ui::endWait(void* previous) {
    ShowCursor(FALSE);
    SetCursor(static_cast<HCURSOR>(previous));
}

void Win32Ui::timerTick() {
    // Posted, not sent: the caller goes on and the check runs when the main window next takes
    // messages.
    if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_TIMER, MAIN_TIMER_TICK, 0);
}

int DOGENERICDLG(HINSTANCE instance, HWND owner, const char* name, const char* text,
                 std::uint32_t helpContext) {
    const std::uint32_t saved = HELPCAT;
    HELPCAT = helpContext;
    // The text travels as the parameter of WM_INITDIALOG; the call blocks until the dialog ends,
    // so the caller's buffer lasts long enough.
    const INT_PTR result = DialogBoxParamA(instance, name, owner, GENERICDLGPROC,
                                           reinterpret_cast<LPARAM>(text));
    HELPCAT = saved;
    return static_cast<int>(result);
}

INT_PTR CALLBACK GENERICDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_INITDIALOG:
        if (lParam) SetDlgItemTextA(dialog, GENERICDLG_TEXT, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // Any command ends the dialog with its control's id, Esc included, which arrives as
        // IDCANCEL. A control that sends notifications, such as an edit field, would close it too.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

GenericProgressBox::GenericProgressBox(HINSTANCE instance, HWND owner, const char* line1,
                                       const char* line2) {
    // No procedure of its own: the box takes no input and only has to be seen.
    box_ = CreateDialogParamA(instance, "GENERIC", owner, nullptr, 0);
    // A box that could not be made leaves box_ null, and the work goes on without it.
    if (!box_) return;
    if (line1) SetDlgItemTextA(box_, GENERIC_LINE1, line1);
    if (line2) SetDlgItemTextA(box_, GENERIC_LINE2, line2);
    ShowWindow(box_, SW_SHOW);
    // The work that follows pumps no messages: paint now or never.
    RedrawWindow(box_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

GenericProgressBox::~GenericProgressBox() {
    // An owned window is destroyed along with its owner, so the handle may already be dead here.
    if (box_ && IsWindow(box_)) DestroyWindow(box_);
}

void GenericProgressBox::setLine(int id, const char* text) {
    if (!box_) return;
    SetDlgItemTextA(box_, id, text ? text : "");
    RedrawWindow(GetDlgItem(box_, id), nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE);
}

void LENDFOLDERDIALOGSERVICES() {
    FolderDialogServices s;
    s.messageBox = [](HWND owner, const char* text, unsigned style, std::uint32_t help) {
        return MESSAGEERRORBOX(owner, text, PROGRAM_NAME_HEADER, style, help);
    };
    s.beep = [] { UI().beep(); };
    s.beginWait = BEGINWAIT;
    s.endWait = ENDWAIT;
    // Passed by address, so the dialogs work on the live help context and not on a copy.
    s.helpTopic = &HELPCAT;
    setFolderDialogServices(s);
}

LRESULT CALLBACK FILTERF1FUNCTION(int code, WPARAM wParam, LPARAM lParam) {
    // Win32 names the message-box loop apart; it is a dialog loop like the others.
    if ((code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX || code == MSGF_MENU) && lParam) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_KEYDOWN && m->wParam == VK_F1 && HWNDMAIN) {
            PostMessageA(HWNDMAIN, WM_COMMAND, MAIN_CMD_HELP, reinterpret_cast<LPARAM>(m->hwnd));
            // TRUE tells the modal loop the key is dealt with, so it is not dispatched to the
            // control as well.
            return TRUE;
        }
    }
    return CallNextHookEx(LPFNOLDFILTERFUNC, code, wParam, lParam);
}

bool INSTALLF1HOOK() {
    // The handle doubles as the installed flag, which is why REMOVEF1HOOK clears it.
    if (LPFNOLDFILTERFUNC) return true;
    LPFNOLDFILTERFUNC = SetWindowsHookExA(WH_MSGFILTER, FILTERF1FUNCTION, nullptr,
                                          GetCurrentThreadId());
    return LPFNOLDFILTERFUNC != nullptr;
}

void REMOVEF1HOOK() {
    if (!LPFNOLDFILTERFUNC) return;
    UnhookWindowsHookEx(LPFNOLDFILTERFUNC);
    LPFNOLDFILTERFUNC = nullptr;
}
