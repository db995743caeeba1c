#include "shell/program_win.h"

#include <windows.h>

#include "compose/receipts.h"
#include "netware/mailbox_path.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "shell/about_box_win.h"
#include "shell/app_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kNoTimer = 2;  // "Cannot initialize timer!\rBackground check for new mail not possible."

// The folder timer checks the folder every ten seconds; without it the program
// cannot see new mail, so the user chooses between trying again and giving up.
bool startFolderTimer(HWND main) {
    while (!SetTimer(main, MAIN_TIMER_FOLDER, 10000, nullptr)) {
        if (MESSAGEERRORBOX(main, STRING(kNoTimer), PROGRAM_NAME_HEADER,
                            VL_MB_RETRYCANCEL | VL_MB_ICONEXCLAMATION, HELP_TIMER_ERROR) != VL_IDRETRY)
            return false;
    }
    return true;
}

// What every way out does: no mapped mail drive, the shell's preferred connection
// as the program found it.
void leaveNetwork() {
    UNMAPMAILDRIVE();
    RESTOREPREFERREDCONNECTION();
}
}  // namespace

StartShow STARTSHOW(int show, const STARTUPINFOA& startup, const std::function<bool()>& newMail) {
    // SW_SHOWDEFAULT (Explorer, Wine) leaves the state to what the launcher put in the
    // start-up information; without it a window opens normally.
    if (show == SW_SHOWDEFAULT)
        show = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow != SW_SHOWDEFAULT
                   ? startup.wShowWindow
                   : SW_SHOWNORMAL;
    switch (show) {
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_RESTORE:
        // A new window shown as it is comes up at its normal size: no scan.
        return {show, false};
    default:
        // Started minimised (or maximised) with unread mail: open normally instead.
        if (newMail()) return {SW_SHOWNORMAL, true};
        return {show, false};
    }
}

int RUNPROGRAM(HINSTANCE instance, int show) {
    HINST = instance;
    setDisplayColours();
    // Win32 classes belong to the process, so every instance registers its own.
    if (!REGISTERWINDOWCLASSES(instance)) return 1;
    LOADPROGRAMSTRINGS();
    LENDFOLDERDIALOGSERVICES();

    if (!CHOOSEMAILSERVER()) return 0;
    LOADIDENTITY();
    HWND box = SHOWNEWMAILCHECK(instance);
    rememberFolder(mailFolderPath(NEW_MAIL));
    SETNEWMAILCHECKTEXT(box);
    // Read receipts come back at start-up and on every check for new mail.
    ANYTHINGNEW();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const StartShow start = STARTSHOW(show, startup, NEWMAILCHECK);
    CLOSENEWMAILCHECK(box);

    LOADSETTINGSFILE(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    READUSERSORT();
    readBroadcastNoticesSetting();
    F1HookScope hook;

    // A rejected rectangle (0x8000) leaves placement and size to the system.
    const bool placed = INIPARMS.right != DEFAULT_PLACEMENT;
    HWND main = placed ? CREATEMAINWINDOW(INIPARMS.left, INIPARMS.top,
                                          INIPARMS.right - INIPARMS.left,
                                          INIPARMS.bottom - INIPARMS.top)
                       : CREATEMAINWINDOW(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                          CW_USEDEFAULT);
    if (!main) {
        leaveNetwork();
        return 1;
    }
    if (!startFolderTimer(main)) {
        DestroyWindow(main);
        leaveNetwork();
        return 0;
    }
    if (start.takeFocus) SetTimer(main, MAIN_TIMER_FOCUS, 1000, nullptr);
    ShowWindow(main, start.show);
    // Windows may give a program's first ShowWindow the launcher's state instead.
    if (start.takeFocus && IsIconic(main)) ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);

    HACCEL accelerators = LoadAcceleratorsA(instance, "ZRWinMain");
    const int code = RUNMESSAGELOOP(main, accelerators);
    leaveNetwork();
    return code;
}
