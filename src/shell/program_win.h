// The program from its start-up to the end of its message loop, on the shell and
// the Ui that are already in place.
#pragma once
#include <windows.h>

#include <functional>

// How the main window is first shown.
struct StartShow {
    int show;        // for ShowWindow
    bool takeFocus;  // unread mail: shown normal, and MAIN_TIMER_FOCUS gives it the focus
};
// The show state from WinMain and the start-up information, and what the inbox's
// unread check (newMail, asked only when the state needs it) makes of it.
StartShow STARTSHOW(int show, const STARTUPINFOA& startup, const std::function<bool()>& newMail);

// Returns the program's exit code.
int RUNPROGRAM(HINSTANCE instance, int show);
