// VELANTRW.EXE: the program's entry.
#include <windows.h>

#include "platform/nwshell/nw_shell.h"
#include "shell/app_win.h"
#include "shell/ui_services.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    HINST = instance;
    // The workstation's NetWare shell is there before the program, as on a real
    // workstation: NWROOT and NWSTATION say which network and which workstation.
    NWLOADSHELL();
    SETDISPLAYCOLOURS();
    // Win32 classes belong to the process, so every instance registers its own.
    if (!REGISTERWINDOWCLASSES(instance)) return 1;

    static Win32Ui ui;
    SETUI(&ui);

    HWND main = CREATEMAINWINDOW(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    if (!main) return 1;
    ShowWindow(main, show);
    UpdateWindow(main);

    HACCEL accelerators = LoadAcceleratorsA(instance, "ZRWinMain");
    const int code = RUNMESSAGELOOP(main, accelerators);
    SETUI(nullptr);
    return code;
}
