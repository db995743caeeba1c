// VELANTRW.EXE: the program's entry.
#include <windows.h>

#include "platform/nwshell/nw_shell.h"
#include "shell/program_win.h"
#include "shell/ui_services_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    // The workstation's NetWare shell is there before the program, as on a real
    // workstation: NWROOT and NWSTATION say which network and which workstation.
    NWLOADSHELL();
    static Win32Ui ui;
    SETUI(&ui);
    const int code = RUNPROGRAM(instance, show);
    SETUI(nullptr);
    return code;
}
