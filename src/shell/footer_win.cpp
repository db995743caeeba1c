#include "shell/footer_win.h"
#include "netware/netware_call.h"

#include <cstdio>
#include <cstring>

#include "shell/app_win.h"
#include "netware/bindery.h"
#include "shell/ui_services.h"

HWND HWNDFOOTER = nullptr;

namespace {
struct FooterState {
    int width = 0;
    int height = 0;
    int selected = 0;
    int count = 0;
};
FooterState footer;

struct Metrics {
    int cw;  // average character width
    int lh;  // line height: height plus external leading
};

Metrics systemFontMetrics(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return {static_cast<int>(tm.tmAveCharWidth),
            static_cast<int>(tm.tmHeight + tm.tmExternalLeading)};
}

// The message count, right-aligned. Drawn opaque over the previous one: the leading
// blanks of the texts cover what a longer earlier one left.
void drawCount(HDC dc, const Metrics& m) {
    char text[160];
    if (footer.count != 0)
        std::snprintf(text, sizeof text, STRING(12), footer.selected + 1, footer.count);
    else
        std::snprintf(text, sizeof text, "%s", STRING(132));
    const UINT align = SetTextAlign(dc, TA_RIGHT | TA_TOP);
    TextOutA(dc, footer.width - m.cw, m.lh / 4, text, static_cast<int>(std::strlen(text)));
    SetTextAlign(dc, align);
}

// Everything the footer shows, over a background already erased.
void drawFooter(HDC dc, bool countOnly) {
    const HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const COLORREF back = SetBkColor(dc, GRAYCOLOR);
    const int mode = SetBkMode(dc, OPAQUE);
    const Metrics m = systemFontMetrics(dc);
    if (!countOnly) {
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, footer.width, 0);
        MoveToEx(dc, 48 * m.cw, 0, nullptr);
        LineTo(dc, 48 * m.cw, footer.height);
        char who[200];
        std::snprintf(who, sizeof who, "%s (%s @ %s)", CURRENT_FULLNAME, CURRENT_USER,
                      CURRENT_SERVER);
        const UINT align = SetTextAlign(dc, TA_CENTER | TA_TOP);
        TextOutA(dc, 24 * m.cw, m.lh / 4, who, static_cast<int>(std::strlen(who)));
        SetTextAlign(dc, align);
    }
    drawCount(dc, m);
    SetBkMode(dc, mode);
    SetBkColor(dc, back);
    SelectObject(dc, font);
}
}  // namespace

LRESULT CALLBACK FOOTERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_CREATE:
        footer = FooterState{};
        return 0;
    case WM_SIZE:
        footer.width = LOWORD(lParam);
        footer.height = HIWORD(lParam);
        return 0;
    case WM_SETFOCUS:
        // The footer takes no input: the keys belong to the list above it.
        if (HWND main = HWNDMAIN ? HWNDMAIN : GetParent(hwnd)) SetFocus(main);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        drawFooter(dc, false);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        drawFooter(reinterpret_cast<HDC>(wParam), false);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == 10) {
            footer.selected = LOWORD(lParam);
            footer.count = HIWORD(lParam);
            if (HWNDMAIN && GetFocus() == HWNDMAIN) {
                HDC dc = GetDC(hwnd);
                drawFooter(dc, true);
                ReleaseDC(hwnd, dc);
            }
            return 0;
        }
        break;
    case WM_NCDESTROY:
        if (HWNDFOOTER == hwnd) HWNDFOOTER = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CREATEFOOTER(HINSTANCE instance, HWND mainWindow) {
    HWNDFOOTER = CreateWindowA("ZRWinFoot", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                               0, 0, mainWindow, nullptr, instance, nullptr);
    return HWNDFOOTER;
}

void REPORTTOFOOTER(int selected, int count) {
    if (HWNDFOOTER)
        SendMessageA(HWNDFOOTER, WM_COMMAND, 10,
                     MAKELPARAM(static_cast<WORD>(selected), static_cast<WORD>(count)));
}
