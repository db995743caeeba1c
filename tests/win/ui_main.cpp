// Window tests run the program's real windows in this process, under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include "shell/app_win.h"
#include "shell/program_globals.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    HINST = GetModuleHandleA(nullptr);
    setDisplayColours();
    // As the start-up does before any window exists.
    LOADPROGRAMSTRINGS();
    LENDFOLDERDIALOGSERVICES();
    if (!REGISTERWINDOWCLASSES(HINST)) {
        fprintf(stderr, "could not register the window classes\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
