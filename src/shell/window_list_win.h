// The program's top-level windows: main, view, create and attachment windows of
// this and any other running instance.
#pragma once
#include <windows.h>

bool ISPROGRAMWINDOW(HWND hwnd);
int COUNTWINDOWS(HWND anyWindow);
