// Window tests run the program's real windows in this process, under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include "shell/app_win.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    HINST = GetModuleHandleA(nullptr);
    SETDISPLAYCOLOURS();
    if (!REGISTERWINDOWCLASSES(HINST)) {
        fprintf(stderr, "could not register the window classes\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
