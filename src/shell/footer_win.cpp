/*
 * Holds the selection and count last reported for the folder shown and paints them, beside the
 * user's identity, in the strip's window. A report is packed into one message parameter, sent by
 * REPORTTOFOOTER, unpacked by the window procedure into the shared footer state and drawn from
 * there, by the full paint as well as the count-only redraw. Sizes reach the same state through
 * WM_SIZE, so a useful paint needs a size message first. There is one such state for the program,
 * cleared whenever a footer window is created.
 */
#include "shell/footer_win.h"
#include "netware/netware_call.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "resources/commands.h"
#include "netware/bindery.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"

// Null while no footer exists, and REPORTTOFOOTER then does nothing.
HWND HWNDFOOTER = nullptr;

// The upper halves of the report ride above the 32 bits a Win16 parameter had.
static_assert(sizeof(LPARAM) >= 8, "the footer's report needs a 64-bit parameter");

namespace {
constexpr unsigned kCount = 12;       // "     %d of %d Messages"
constexpr unsigned kNoneCount = 132;  // "            0 Messages"

struct FooterState {
    int width = 0;
    int height = 0;
    // Zero-based display index; it means nothing while count is 0.
    long selected = 0;
    long count = 0;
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

// What FOOTERREPORTPARAM put together.
void fromReport(LPARAM param, long& selected, long& count) {
    // Each number comes back from two 16-bit halves: for index 70000 the low word holds 4464 and
    // bits 32 to 47 hold 1, giving 4464 + 65536.
    const auto bits = static_cast<std::uint64_t>(param);
    selected = static_cast<long>((bits & 0xFFFF) | ((bits >> 32) & 0xFFFF) << 16);
    count = static_cast<long>((bits >> 16 & 0xFFFF) | ((bits >> 48) & 0xFFFF) << 16);
}

// The message count, right-aligned. Drawn opaque over the previous one: the leading
// blanks of the texts cover what a longer earlier one left.
void drawCount(HDC dc, const Metrics& m) {
    char text[160];
    // The index counts from 0 and the text from 1: index 0 of 5 reads as 1 of 5. An empty folder
    // needs its own text, or it would read as 1 of 0.
    if (footer.count != 0)
        std::snprintf(text, sizeof text, STRING(kCount), static_cast<int>(footer.selected + 1),
                      static_cast<int>(footer.count));
    else
        std::snprintf(text, sizeof text, "%s", STRING(kNoneCount));
    const UINT align = SetTextAlign(dc, TA_RIGHT | TA_TOP);
    TextOutA(dc, footer.width - m.cw, m.lh / 4, text, static_cast<int>(std::strlen(text)));
    SetTextAlign(dc, align);
}

// Everything the footer shows, over a background already erased.
void drawFooter(HDC dc, bool countOnly) {
    // What is changed in the device context is put back at the end, because with WM_PRINTCLIENT
    // the context belongs to the sender.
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
        // Centred on column 24, the middle of the 48 columns left of the divider.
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
        if (LOWORD(wParam) == FOOTER_CMD_REPORT) {
            fromReport(lParam, footer.selected, footer.count);
            // Without the focus the numbers are only stored, and the next paint shows them.
            if (HWNDMAIN && GetFocus() == HWNDMAIN) {
                HDC dc = GetDC(hwnd);
                drawFooter(dc, true);
                ReleaseDC(hwnd, dc);
            }
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // Only the window the global names may clear it, so the end of another one leaves a
        // current handle alone.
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

LPARAM FOOTERREPORTPARAM(long selected, long count) {
    // Narrowed to 32 bits first: a negative value would otherwise spread its sign over the other
    // number's halves.
    const auto s = static_cast<std::uint64_t>(static_cast<std::uint32_t>(selected));
    const auto c = static_cast<std::uint64_t>(static_cast<std::uint32_t>(count));
    return static_cast<LPARAM>((s & 0xFFFF) | (c & 0xFFFF) << 16 | (s >> 16) << 32 | (c >> 16) << 48);
}

void REPORTTOFOOTER(long selected, long count) {
    // Sent, not posted, so the footer holds the new numbers when this returns.
    if (HWNDFOOTER) SendMessageA(HWNDFOOTER, WM_COMMAND, FOOTER_CMD_REPORT, FOOTERREPORTPARAM(selected, count));
}
