/*
 * Checks the strip along the bottom of the main window by comparing pixels and by reading back the
 * text it draws. The fixture builds a real main window for each test, and the footer is reached
 * through the global HWNDFOOTER, which must be set once that window exists and null after it is
 * gone. Counts go in through report() or REPORTTOFOOTER; results come out as screen pixels, as a
 * paint into memory, or as recorded text calls with their position and alignment.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/footer_win.h"
#include "netware/bindery.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"

namespace {
using Pixels = std::vector<DWORD>;

// The footer's pixels as they are on the screen now.
Pixels onScreen(HWND footer) {
    RECT rc;
    GetClientRect(footer, &rc);
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, and 32 bits a pixel leaves no row padding, so
    // the picture is exactly width times height DWORDs.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), rc.right, -rc.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(footer);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, rc.right, rc.bottom, screen, 0, 0, SRCCOPY);
    // GDI may batch drawing; the bits are read directly, so the batch must be finished first.
    GdiFlush();
    Pixels p(static_cast<const DWORD*>(bits),
             static_cast<const DWORD*>(bits) + static_cast<std::size_t>(rc.right) * rc.bottom);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(footer, screen);
    return p;
}

// The footer's pixels as a full paint of its present state makes them.
Pixels fullPaint(HWND footer) {
    RECT rc;
    GetClientRect(footer, &rc);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), rc.right, -rc.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(footer);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Erasing and painting go to the memory DC, so the screen keeps what it showed and can still
    // be compared afterwards.
    SendMessageA(footer, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    SendMessageA(footer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    GdiFlush();
    Pixels p(static_cast<const DWORD*>(bits),
             static_cast<const DWORD*>(bits) + static_cast<std::size_t>(rc.right) * rc.bottom);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(footer, screen);
    return p;
}

struct SystemFont {
    int cw, lh;
};
// Measures the stock system font on the screen DC; the layout checks derive their expected
// positions from these sizes.
SystemFont systemFont() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {static_cast<int>(tm.tmAveCharWidth), static_cast<int>(tm.tmHeight + tm.tmExternalLeading)};
}

// The selection counts from 0 but is shown from 1, so (4, 5) reads "5 of 5". An empty list has its
// own string, as the format would give "1 of 0".
std::string countText(int selected, int count) {
    if (count == 0) return STRING(132);  // "            0 Messages"
    char buf[160];
    std::snprintf(buf, sizeof buf, STRING(12), selected + 1, count);  // "     %d of %d Messages"
    return buf;
}

// Packs both numbers into one LPARAM, 16 bits each, so it suits only small counts. Being sent, not
// posted, the message is handled before this returns.
void report(int selected, int count) {
    SendMessageA(HWNDFOOTER, WM_COMMAND, FOOTER_CMD_REPORT, MAKELPARAM(selected, count));
}

class Footer : public testing::Test {
protected:
    void SetUp() override {
        // The names are in place before the window is created, so its first paint can already use
        // them.
        std::strcpy(CURRENT_FULLNAME, "Anna Berg");
        std::strcpy(CURRENT_USER, "ABERG");
        std::strcpy(CURRENT_SERVER, "SALES");
        main = CREATEMAINWINDOW(60, 60, 800, 300);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWNORMAL);
        SetForegroundWindow(main);
        SetFocus(main);
        harness::pump();
        ASSERT_NE(HWNDFOOTER, nullptr);
        ASSERT_EQ(GetParent(HWNDFOOTER), main);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and main may then still be null.
        if (IsWindow(main)) DestroyWindow(main);
        harness::pump();
        EXPECT_EQ(HWNDFOOTER, nullptr);
        CURRENT_FULLNAME[0] = CURRENT_USER[0] = CURRENT_SERVER[0] = '\0';
    }
    HWND main = nullptr;
};
}  // namespace

TEST_F(Footer, LiesAlongTheBottomOfTheMainWindowAtEverySize) {
    const SystemFont f = systemFont();
    for (SIZE s : {SIZE{800, 300}, SIZE{500, 420}}) {
        SetWindowPos(main, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
        harness::pump();
        RECT client, band;
        GetClientRect(main, &client);
        GetWindowRect(HWNDFOOTER, &band);
        // A RECT is passed as two points, turning screen coordinates into the main window's client
        // coordinates.
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&band), 2);
        EXPECT_EQ(band.left, 0);
        EXPECT_EQ(band.right, client.right);
        EXPECT_EQ(band.bottom, client.bottom);
        // Whole-number arithmetic: a line height of 16 gives a band of 20.
        EXPECT_EQ(band.bottom - band.top, f.lh * 5 / 4);
    }
}

TEST_F(Footer, ShowsWhoIsLoggedInAndTheSelectedMessageOfTheCount) {
    const SystemFont f = systemFont();
    RECT rc;
    GetClientRect(HWNDFOOTER, &rc);
    struct Case { int selected, count; };
    // First message, last message and an empty list.
    for (Case c : {Case{0, 5}, Case{4, 5}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.selected << " of " << c.count);
        report(c.selected, c.count);
        const std::vector<harness::DrawnText> texts = harness::paintedTexts(HWNDFOOTER);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "Anna Berg (ABERG @ SALES)");
        // TA_CENTER contains the TA_RIGHT bit, so masking with both tells centre, right and left
        // apart while ignoring the vertical alignment bits.
        EXPECT_EQ(texts[0].align & (TA_CENTER | TA_RIGHT), static_cast<UINT>(TA_CENTER));
        EXPECT_EQ(texts[0].at.x, 24 * f.cw);
        EXPECT_EQ(texts[0].at.y, f.lh / 4);
        EXPECT_EQ(texts[1].text, countText(c.selected, c.count));
        EXPECT_EQ(texts[1].align & (TA_CENTER | TA_RIGHT), static_cast<UINT>(TA_RIGHT));
        EXPECT_EQ(texts[1].at.x, rc.right - f.cw);
    }
}

// While the list has the focus each report shows at once, with no repaint; otherwise
// it waits for the next paint.
TEST_F(Footer, CountShowsAtOnceOnlyWhileTheMainWindowHasTheFocus) {
    // Starts from a fully painted "3 of 5", so that later differences come from the reports that
    // follow.
    report(2, 5);
    InvalidateRect(HWNDFOOTER, nullptr, TRUE);
    UpdateWindow(HWNDFOOTER);
    ASSERT_EQ(GetFocus(), main);

    report(0, 5);
    // An empty update region means no paint is pending, so the new count can only have been drawn
    // directly.
    EXPECT_FALSE(GetUpdateRect(HWNDFOOTER, nullptr, FALSE)) << "drawn, not left to a paint";
    const Pixels shown = onScreen(HWNDFOOTER);
    EXPECT_TRUE(shown == fullPaint(HWNDFOOTER)) << "the new count stands as a paint shows it";

    // Takes the keyboard focus away from the main window without giving it to another one.
    SetFocus(nullptr);
    report(4, 5);
    EXPECT_TRUE(onScreen(HWNDFOOTER) == shown) << "nothing drawn without the focus";
    InvalidateRect(HWNDFOOTER, nullptr, TRUE);
    UpdateWindow(HWNDFOOTER);
    EXPECT_TRUE(onScreen(HWNDFOOTER) == fullPaint(HWNDFOOTER));
    // The picture must really have changed; otherwise the earlier check that nothing was drawn
    // would prove nothing.
    EXPECT_FALSE(onScreen(HWNDFOOTER) == shown);
}

TEST_F(Footer, ClickingOrFocusingItLeavesTheFocusOnTheMainWindow) {
    SetFocus(HWNDFOOTER);
    EXPECT_EQ(GetFocus(), main);

    RECT band;
    GetWindowRect(HWNDFOOTER, &band);
    SetCursorPos((band.left + band.right) / 2, (band.top + band.bottom) / 2);
    // Zeroed coordinates and no move flag make the press and release happen where the cursor
    // already is.
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
    // Injected input arrives through the system's queue, so the pump waits a while instead of
    // stopping at the first empty queue.
    harness::pump(100);
    EXPECT_EQ(GetFocus(), main);
}

TEST_F(Footer, CountsPastSixteenBitsShowInFull) {
    struct Case { int selected, count; };
    // Values around and beyond 65536, where 16-bit halves would lose digits: 1000000 would be cut
    // to 16960.
    for (Case c : {Case{0, 65536}, Case{65535, 65536}, Case{999999, 1000000}, Case{41248, 1000000}}) {
        SCOPED_TRACE(testing::Message() << c.selected << " of " << c.count);
        // Goes through the function taking whole numbers, since report() would cut them itself.
        REPORTTOFOOTER(c.selected, c.count);
        const std::vector<harness::DrawnText> texts = harness::paintedTexts(HWNDFOOTER);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].text, countText(c.selected, c.count));
    }
}
