/*
 * Holds the handles and colours the windows share; the gray brush and its matching color are
 * chosen together by display depth.
 */
#include "shell/window_globals_win.h"

HINSTANCE HINST = nullptr;
HWND HWNDMAIN = nullptr;
HBRUSH HBRUSHGRAY = nullptr;
COLORREF GRAYCOLOR = RGB(255, 255, 255);

bool colourDisplay(HDC dc) {
    // One plane of 1 bit gives 1, monochrome; one plane of 32 bits gives 32, colour.
    if (dc) return GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) > 1;
    HDC display = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    if (!display) return false;
    const bool colour = colourDisplay(display);
    DeleteDC(display);
    return colour;
}

void setDisplayColours() {
    if (colourDisplay()) {
        HBRUSHGRAY = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        GRAYCOLOR = RGB(192, 192, 192);
    } else {
        HBRUSHGRAY = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        GRAYCOLOR = RGB(255, 255, 255);
    }
}
