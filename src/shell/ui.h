// The few ways portable code talks to the user. The program implements them with
// real Win32 boxes; tools print to the console; tests script the answers.
#pragma once
#include <cstdint>
#include <string_view>

// A window handle as portable code sees it (an HWND in the Win32 build).
using UiWindow = void*;

// Message-box styles and answers, with the platform's own values.
enum : unsigned {
    VL_MB_OK = 0x0000, VL_MB_OKCANCEL = 0x0001, VL_MB_ABORTRETRYIGNORE = 0x0002,
    VL_MB_YESNOCANCEL = 0x0003, VL_MB_YESNO = 0x0004, VL_MB_RETRYCANCEL = 0x0005,
    VL_MB_ICONERROR = 0x0010, VL_MB_ICONQUESTION = 0x0020,
    VL_MB_ICONEXCLAMATION = 0x0030, VL_MB_ICONINFORMATION = 0x0040,
    VL_MB_DEFBUTTON2 = 0x0100, VL_MB_TASKMODAL = 0x2000,
};
enum : int {
    VL_IDOK = 1, VL_IDCANCEL = 2, VL_IDABORT = 3, VL_IDRETRY = 4,
    VL_IDIGNORE = 5, VL_IDYES = 6, VL_IDNO = 7,
};

class Ui {
public:
    virtual ~Ui() = default;
    // A task-modal message box; returns the button pressed.
    virtual int messageBox(UiWindow owner, std::string_view text, std::string_view caption,
                           unsigned style) = 0;
    virtual void beep() = 0;
    // Hourglass on; returns what the cursor was, for endWait.
    virtual void* beginWait() = 0;
    virtual void endWait(void* previous) = 0;
    // Ask the main window to run its new-mail check now (a timer tick of id
    // MAIN_TIMER_TICK).
    virtual void timerTick() = 0;
};

// The Ui in force; a console one until the program or a test installs its own.
Ui& UI();
// Installs ui (nullptr puts the console one back); returns the one it replaces.
Ui* SETUI(Ui* ui);

// The button a box's default button stands for: what an unattended answer gives.
int DEFAULTBUTTON(unsigned style);
