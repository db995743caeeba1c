// The Win32 side of the common user-interface services: the real message boxes and
// wait cursor behind the Ui seam, the generic modal dialog, the "GENERIC" progress
// box and the F1 key inside dialogs, message boxes and menus.
#pragma once
#include <windows.h>

#include <cstdint>

#include "resources/control_ids.h"
#include "shell/ui.h"

// The program's Ui: task-modal message boxes, the hourglass, the beep, timer ticks.
class Win32Ui final : public Ui {
public:
    int messageBox(UiWindow owner, std::string_view text, std::string_view caption,
                   unsigned style) override;
    void beep() override;
    void* beginWait() override;
    void endWait(void* previous) override;
    void timerTick() override;
};

// Runs the dialog template `name` modally with GENERICDLGPROC, with `text` (may be
// null) in control GENERICDLG_TEXT and HELPCAT = helpContext while it is up. Returns the id of
// the button that closed it (-1 when the dialog could not be made).
int DOGENERICDLG(HINSTANCE instance, HWND owner, const char* name, const char* text,
                 std::uint32_t helpContext);
INT_PTR CALLBACK GENERICDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The modeless "GENERIC" box that says work is going on: shown and painted when
// made, destroyed with the object. Its lines GENERIC_LINE1 and GENERIC_LINE2 may be
// null.
class GenericProgressBox {
public:
    GenericProgressBox(HINSTANCE instance, HWND owner, const char* line1,
                       const char* line2 = nullptr);
    ~GenericProgressBox();
    GenericProgressBox(const GenericProgressBox&) = delete;
    GenericProgressBox& operator=(const GenericProgressBox&) = delete;

    // Changes line GENERIC_LINE1 or GENERIC_LINE2 and shows it at once.
    void setLine(int id, const char* text);
    HWND window() const { return box_; }

private:
    HWND box_ = nullptr;
};

// Lends the store's folder dialogs the program's message boxes, beep, wait cursor
// and help topic; at start-up, before any window can open one.
void LENDFOLDERDIALOGSERVICES();

// The message-filter hook of the program: F1 pressed in a dialog box, message box
// or menu becomes MAIN_CMD_HELP to the main window, with the window the key was meant
// for as the parameter.
LRESULT CALLBACK FILTERF1FUNCTION(int code, WPARAM wParam, LPARAM lParam);

// The link to the message-filter hooks installed before ours: Win32 chains hooks by
// the handle of our own, so this is that handle while the hook is in.
extern HHOOK LPFNOLDFILTERFUNC;

// Puts the F1 hook in for this thread (once; later calls change nothing). False when
// the system refused it.
bool INSTALLF1HOOK();
// Takes it out again; harmless when it is not in.
void REMOVEF1HOOK();

// The F1 hook for the lifetime of a scope.
class F1HookScope {
public:
    F1HookScope() { installed_ = !LPFNOLDFILTERFUNC && INSTALLF1HOOK(); }
    ~F1HookScope() { if (installed_) REMOVEF1HOOK(); }
    F1HookScope(const F1HookScope&) = delete;
    F1HookScope& operator=(const F1HookScope&) = delete;
    bool installed() const { return installed_; }

private:
    bool installed_ = false;
};
