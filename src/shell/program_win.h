// The program from its start-up to the end of its message loop, on the shell and
// the Ui that are already in place.
#pragma once
#include <windows.h>

// Returns the program's exit code.
int RUNPROGRAM(HINSTANCE instance, int show);
