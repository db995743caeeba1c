/*
 * Runs two dialogs, the modal about box and the modeless start-up box, through one dialog
 * procedure. WM_INITDIALOG opens a counted set of fonts and a brush shared by both and hands them
 * to the controls; WM_CTLCOLORSTATIC picks colours by control id, and WM_DESTROY gives the set
 * back. The start-up box has to be shown, updated and closed by its caller, in that order.
 */
#include "shell/about_box_win.h"
#include "netware/netware_call.h"

#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/gdi_win.h"
#include "shell/ui_services.h"
#include "shell/version.h"
#include "shell/window_globals_win.h"

namespace {
constexpr unsigned kMottoLines = 164;    // "\rEvery Mailbox\ra Directory,\rEvery Workstation\ra Post Office"
constexpr unsigned kCheckingMail = 99;   // "Checking for New Electronic Mail..."

// An id as the template keeps it, in a word: -1 reads back as 65535.
constexpr WORD templateId(int id) { return static_cast<WORD>(id); }

// The GDI objects every open box of this kind uses, made with the first box and
// deleted with the last.
class SharedLook {
public:
    void open() {
        if (openBoxes_++ > 0) return;
        title_.reset(makeFont(40, true));
        mottoItalic_.reset(makeFont(22, true));
        mottoUpright_.reset(makeFont(22, false));
        blue_.reset(CreateSolidBrush(RGB(0, 0, 255)));
    }
    void close() {
        // With two boxes open the count goes from 2 to 1 and the objects stay, because the other
        // box's controls still draw with them: WM_SETFONT does not pass ownership of a font. The
        // zero test keeps an unmatched close from driving the count negative.
        if (openBoxes_ == 0 || --openBoxes_ > 0) return;
        title_.reset();
        mottoItalic_.reset();
        mottoUpright_.reset();
        blue_.reset();
    }
    HFONT title() const { return title_.get(); }
    HFONT mottoItalic() const { return mottoItalic_.get(); }
    HFONT mottoUpright() const { return mottoUpright_.get(); }
    HBRUSH blue() const { return blue_.get(); }

private:
    static HFONT makeFont(int height, bool italic) {
        // A positive height is that of the character cell, and 900 is the heaviest weight. With no
        // face name, the family and pitch flags guide the choice of font.
        return CreateFontA(height, 0, 0, 0, 900, italic, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                           VARIABLE_PITCH | FF_SWISS, nullptr);
    }
    int openBoxes_ = 0;
    GdiObject<HFONT> title_, mottoItalic_, mottoUpright_;
    GdiObject<HBRUSH> blue_;
};
SharedLook look;

void setFont(HWND dialog, int id, HFONT font) {
    SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

INT_PTR transparentText(HDC dc, COLORREF colour, HBRUSH brush) {
    // The dialog manager takes the returned brush as the control's background. A null brush paints
    // nothing, so the band or panel behind the text shows through.
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(brush);
}

INT_PTR colourControl(HDC dc, HWND control) {
    // FALSE leaves the control in the system's default colours.
    if (!colourDisplay(dc)) return FALSE;
    HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HBRUSH gray = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    // Both sides are cut to a word so that negative ids match: ABOUT_TITLE_BAND, -2, becomes 65534
    // here and in its case label.
    switch (templateId(GetDlgCtrlID(control))) {
    case templateId(ABOUT_PRODUCT):
    case templateId(ABOUT_VERSION):
        return transparentText(dc, RGB(255, 255, 255), none);
    case templateId(ABOUT_MAKERS_MOTTO):
        return transparentText(dc, RGB(128, 0, 0), gray);
    case templateId(ABOUT_MOTTO):
        return transparentText(dc, RGB(128, 0, 128), none);
    case templateId(ABOUT_PANEL):
        return reinterpret_cast<INT_PTR>(gray);
    case templateId(ABOUT_TITLE_BAND):
        return reinterpret_cast<INT_PTR>(look.blue());
    case templateId(CONTROL_UNNAMED):  // the icon and the maker's notice
        return transparentText(dc, RGB(0, 0, 128), none);
    default:
        return FALSE;
    }
}
}  // namespace

INT_PTR CALLBACK ABOUTBOXDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_INITDIALOG:
        look.open();
        setFont(dialog, ABOUT_PRODUCT, look.title());
        setFont(dialog, ABOUT_MAKERS_MOTTO, look.mottoUpright());
        SetDlgItemTextA(dialog, ABOUT_VERSION, VERSION_STRING);
        SetDlgItemTextA(dialog, ABOUT_MOTTO, STRING(kMottoLines));
        setFont(dialog, ABOUT_MOTTO, look.mottoItalic());
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return colourControl(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_ABOUT_BOX;
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        look.close();
        return FALSE;
    default:
        return FALSE;
    }
}

int DOABOUTBOXDLG2(HINSTANCE instance, HWND owner) {
    return static_cast<int>(DialogBoxParamA(instance, "ABOUT_BOX", owner, ABOUTBOXDLGPROC, 0));
}

HWND SHOWNEWMAILCHECK(HINSTANCE instance) {
    HWND box = CreateDialogParamA(instance, "NEW_MAIL_CHECK", nullptr, ABOUTBOXDLGPROC, 0);
    if (!box) return nullptr;
    ShowWindow(box, SW_SHOWNORMAL);
    // RDW_UPDATENOW sends the paint messages directly instead of leaving them for a message loop;
    // RDW_ALLCHILDREN includes the controls.
    RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return box;
}

void SETNEWMAILCHECKTEXT(HWND box) {
    if (!box) return;
    SetDlgItemTextA(box, ABOUT_MAKERS_MOTTO, STRING(kCheckingMail));
    // Setting the text has already invalidated the control, so updating this one line is enough.
    RedrawWindow(GetDlgItem(box, ABOUT_MAKERS_MOTTO), nullptr, nullptr, RDW_UPDATENOW);
}

void CLOSENEWMAILCHECK(HWND box) {
    // A modeless dialog ends with DestroyWindow, not EndDialog. The WM_DESTROY it causes releases
    // the box's share of the fonts and brush.
    if (box && IsWindow(box)) DestroyWindow(box);
}
