/*
 * Opens the about box and the start-up box as real windows and checks their texts, fonts, colours
 * and help context. The about box is modal and blocks its opener, so a DialogDriver callback
 * copies what it shows into a Seen and presses OK, and the checks run on that copy afterwards. The
 * start-up box leaves the test running and is read directly with the same function. Font handles
 * kept from the copies are compared and probed later, which shows when boxes share fonts and when
 * those fonts are deleted.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "dialog_driver.h"
#include "shell/program_globals.h"
#include "harness.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "resources/string_table.h"
#include "shell/about_box_win.h"
#include "shell/app_win.h"
#include "shell/ui_services.h"
#include "shell/version.h"
#include "shell/window_globals_win.h"

using harness::DialogDriver;

namespace {
// What the about box showed while it was up.
struct Seen {
    std::string product, version, makersMotto, motto;
    // The handles tell whether two boxes use the same font and whether it still exists. The
    // LOGFONTA copies keep the description readable after the font is deleted.
    HFONT productFont = nullptr, makersMottoFont = nullptr, mottoFont = nullptr;
    LOGFONTA productLook{}, makersMottoLook{}, mottoLook{};
    std::uint32_t helpContext = 0;
    COLORREF band = CLR_INVALID, panel = CLR_INVALID;
};

// The font belongs to the box, so callers must not delete it.
HFONT fontOf(HWND box, int id) {
    return reinterpret_cast<HFONT>(SendDlgItemMessageA(box, id, WM_GETFONT, 0, 0));
}

// The colour on screen at a point of the box given in dialog units.
COLORREF colourAt(HWND box, int x, int y) {
    // An empty rectangle serves as a point: MapDialogRect turns its dialog units into pixels by
    // the box's own font.
    RECT r{x, y, x, y};
    MapDialogRect(box, &r);
    // GetPixel reads what is really painted, so the box must be visible at this moment.
    HDC dc = GetDC(box);
    const COLORREF c = GetPixel(dc, r.left, r.top);
    ReleaseDC(box, dc);
    return c;
}

// Must run while the box is open, since controls, fonts and pixels are all read live.
Seen look(HWND box) {
    Seen s;
    s.product = harness::itemText(box, ABOUT_PRODUCT);
    s.version = harness::itemText(box, ABOUT_VERSION);
    s.makersMotto = harness::itemText(box, ABOUT_MAKERS_MOTTO);
    s.motto = harness::itemText(box, ABOUT_MOTTO);
    s.productFont = fontOf(box, ABOUT_PRODUCT);
    s.makersMottoFont = fontOf(box, ABOUT_MAKERS_MOTTO);
    s.mottoFont = fontOf(box, ABOUT_MOTTO);
    GetObjectA(s.productFont, sizeof(LOGFONTA), &s.productLook);
    GetObjectA(s.makersMottoFont, sizeof(LOGFONTA), &s.makersMottoLook);
    GetObjectA(s.mottoFont, sizeof(LOGFONTA), &s.mottoLook);
    s.helpContext = HELPCAT;
    s.band = colourAt(box, 2, 2);      // left of the icon, above the texts
    s.panel = colourAt(box, 115, 105);  // between the notice and the separators
    return s;
}

// Opens the about box the way the program does and looks at it before pressing OK.
Seen aboutBoxSeen(const std::function<void()>& open) {
    Seen seen;
    // Has to exist before open() runs, because open() returns only after the box has closed.
    // Returning true tells the driver that its work is finished.
    DialogDriver driver(PROGRAM_NAME_HEADER, IDOK, [&](HWND box) {
        seen = look(box);
        harness::press(box, IDOK);
        return true;
    });
    open();
    // Without this check a box that never appeared would only show up as an empty Seen.
    EXPECT_TRUE(driver.done());
    return seen;
}

// Turns each carriage return into a space but drops those at the start: "\rA\rB" gives "A B".
std::string oneLine(std::string_view motto) {
    std::string s;
    for (char c : motto) {
        if (c == '\r') {
            if (!s.empty()) s += ' ';
        } else {
            s += c;
        }
    }
    return s;
}

// GetObjectType returns 0 for a handle whose object has been deleted.
bool alive(HGDIOBJ o) { return o && GetObjectType(o) != 0; }
}  // namespace

TEST(AboutBox, MainWindowCommandShowsProductVersionMottoAndItsLook) {
    HWND main = CREATEMAINWINDOW(40, 40, 600, 400);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWNORMAL);
    harness::pump();

    const Seen s = aboutBoxSeen([&] { SendMessageA(main, WM_COMMAND, MAIN_CMD_ABOUT, 0); });
    EXPECT_EQ(s.product, "Velantrix! E-Mail");
    EXPECT_EQ(s.version, VERSION_STRING);
    // Exactly one space is allowed before the day, so "Jan 5" passes and a day padded to "Jan  5"
    // does not.
    EXPECT_TRUE(std::regex_match(s.version, std::regex(R"(\d+\.\d+ \(NetWare\) - [A-Z][a-z]{2} \d{1,2} \d{4})")))
        << s.version;
    EXPECT_EQ(s.motto, STRINGTABLETEXT(164));
    EXPECT_EQ(s.makersMotto, oneLine(STRINGTABLETEXT(164)));
    EXPECT_EQ(s.helpContext, HELP_ABOUT_BOX);

    struct Font { const LOGFONTA& lf; LONG height; bool italic; const char* which; };
    for (const Font& f : {Font{s.productLook, 40, true, "product"},
                          Font{s.makersMottoLook, 22, false, "one-line motto"},
                          Font{s.mottoLook, 22, true, "motto"}}) {
        const LOGFONTA& lf = f.lf;
        EXPECT_EQ(lf.lfHeight, f.height) << f.which;
        EXPECT_EQ(lf.lfWeight, 900) << f.which;
        EXPECT_EQ(lf.lfItalic != 0, f.italic) << f.which;
        EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS) << f.which;
        EXPECT_EQ(lf.lfQuality, PROOF_QUALITY) << f.which;
        // With no face name, GDI picks a typeface by the pitch, family and weight checked above.
        EXPECT_EQ(lf.lfFaceName[0], '\0') << f.which;
    }
    // Other displays may not show these exact colours.
    if (colourDisplay()) {
        EXPECT_EQ(s.band, RGB(0, 0, 255));
        EXPECT_EQ(s.panel, RGB(192, 192, 192));
    }
    EXPECT_FALSE(alive(s.productFont)) << "fonts go with the last box";
    DestroyWindow(main);
    harness::pump();
}

// The start-up box shares the look and the fonts with any about box open meanwhile;
// the fonts live exactly as long as some box of the kind is open.
TEST(AboutBox, StartUpBoxSharesTheFontsThatLiveWhileAnyBoxIsOpen) {
    HWND box = SHOWNEWMAILCHECK(HINST);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDOK), nullptr);
    const Seen startUp = look(box);
    EXPECT_EQ(startUp.product, "Velantrix! E-Mail");
    EXPECT_EQ(startUp.version, VERSION_STRING);
    EXPECT_EQ(startUp.motto, STRINGTABLETEXT(164));
    // This line is empty at first; the same control later takes the progress text.
    EXPECT_EQ(startUp.makersMotto, "");
    SETNEWMAILCHECKTEXT(box);
    EXPECT_EQ(harness::itemText(box, ABOUT_MAKERS_MOTTO), STRING(99));  // "Checking for New Electronic Mail..."

    // Opened and closed while the start-up box is up, so equal handles mean shared fonts, and
    // closing must not delete them.
    const Seen about = aboutBoxSeen([] { EXPECT_EQ(DOABOUTBOXDLG2(HINST, nullptr), 1); });
    EXPECT_EQ(about.productFont, startUp.productFont);
    EXPECT_EQ(about.mottoFont, startUp.mottoFont);
    EXPECT_EQ(about.version, startUp.version);
    EXPECT_TRUE(alive(startUp.productFont)) << "the start-up box still uses them";
    EXPECT_TRUE(alive(startUp.mottoFont));

    CLOSENEWMAILCHECK(box);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_FALSE(alive(startUp.productFont));
    EXPECT_FALSE(alive(startUp.makersMottoFont));
    EXPECT_FALSE(alive(startUp.mottoFont));

    // Repeated rounds show that the fonts are made again after the last box deleted them, and
    // deleted again each time.
    for (int i = 0; i < 3; ++i) {
        const Seen again = aboutBoxSeen([] { DOABOUTBOXDLG2(HINST, nullptr); });
        EXPECT_TRUE(again.productFont) << i;
        EXPECT_FALSE(alive(again.productFont)) << i;
        EXPECT_FALSE(alive(again.mottoFont)) << i;
    }
}
