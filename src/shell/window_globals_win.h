// What every window of the program shares: the instance, the main window and the
// display colours. Windows include this, not the main window's header, so that a
// new window does not depend on the windows the main window registers.
#pragma once
#include <windows.h>

extern HINSTANCE HINST;
extern HWND HWNDMAIN;
extern HBRUSH HBRUSHGRAY;
extern COLORREF GRAYCOLOR;

// Display colours: gray on a colour display, else white.
void setDisplayColours();
// True on a display that shows more than two colours (asked of dc when given, else
// of the display). Win16 displays kept colour in planes; Win32 displays have one
// plane and keep it in the bits of a pixel.
bool colourDisplay(HDC dc = nullptr);
