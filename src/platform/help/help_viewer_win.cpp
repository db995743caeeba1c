// The help viewer window: a top-level window per help file with the topic's title,
// its text in a read-only edit control, and an index of all topics in a list box.
// Index and Back buttons move between pages; Back retraces the pages shown.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/help/help_file.h"
#include "platform/help/help_viewer.h"

namespace {

constexpr char kClassName[] = "VLHelpViewer";
constexpr char kErrorCaption[] = "Help";
constexpr std::size_t kMaxBack = 100;  // pages Back can retrace

// unique_ptr calls this only for a non-null handle, so a font that could not be created needs no
// special case. A font must no longer be in use by a control when it is deleted.
struct GdiDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiDeleter>;

class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        // GetDC can fail; callers test get() for null, and only a DC that was obtained is
        // released.
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

class SelectedFont {
public:
    // Keeps the font that was selected before, so the destructor can put it back. Declare it after
    // the ScreenDc it uses: locals die in reverse order, so the old font returns before the DC is
    // released.
    SelectedFont(HDC dc, HFONT font) : dc_(dc), old_(SelectObject(dc, font)) {}
    ~SelectedFont() { SelectObject(dc_, old_); }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

Font makeFont(int points, int weight) {
    ScreenDc screen;
    LOGFONTA lf{};
    // A negative height asks for the character height without internal leading, which is what a
    // point size means. At 96 dpi 9 points give MulDiv(9, 96, 72) = 12, so lfHeight is -12.
    // Without a screen DC 96 dpi is assumed.
    lf.lfHeight = -MulDiv(points, screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96, 72);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return Font(CreateFontIndirectA(&lf));
}

struct Metrics {
    int charWidth = 8;
    int lineHeight = 16;
};

// Average character width and line height of a font in pixels. Without a DC, a font or an answer
// from GDI the 8 by 16 defaults stand, so the layout never works with zeros.
Metrics measure(HFONT font) {
    Metrics m;
    ScreenDc screen;
    if (!screen.get() || !font) return m;
    SelectedFont selected(screen.get(), font);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(screen.get(), &tm)) {
        m.charWidth = tm.tmAveCharWidth;
        m.lineHeight = tm.tmHeight + tm.tmExternalLeading;
    }
    return m;
}

// One page of the viewer: a topic, or the index with the topic to preselect.
struct Page {
    // On an index page context is kept too: it names the row to preselect, and the note quotes it
    // when missing is set.
    bool index = false;
    std::uint32_t context = 0;
    bool missing = false;  // the index stands in for a context without topic
    // go() compares whole pages, so the index asked for by the user and the index standing in for
    // a missing context count as different pages.
    bool operator==(const Page&) const = default;
};

// Everything one viewer window needs. The window owns it through a pointer in its extra bytes,
// from WM_NCCREATE to WM_NCDESTROY. index holds plain pointers obtained from file, so file must
// not be changed or reloaded while index is in use.
struct Viewer {
    std::string path;  // full path; viewers are found by it, ignoring case
    HelpFile file;
    std::vector<const HelpTopic*> index;
    Page page;
    // A stack with the newest page at the end; the page shown now is in page, not here.
    std::vector<Page> back;

    HWND hwnd = nullptr;
    HWND indexButton = nullptr, backButton = nullptr, rule = nullptr;
    HWND title = nullptr, note = nullptr, text = nullptr, list = nullptr;
    // The controls' original window procedures, to which BODYWNDPROC passes on whatever it does
    // not handle itself.
    WNDPROC textProc = nullptr, listProc = nullptr;
    Font uiFont, titleFont, textFont;
    // Measured once with the fonts; layout runs on every resize.
    Metrics uiMetrics, titleMetrics;
};

// Null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it, so each
// window procedure tests the result before using it.
Viewer* viewerOf(HWND hwnd) { return reinterpret_cast<Viewer*>(GetWindowLongPtrA(hwnd, 0)); }

std::string fullPath(const char* path) {
    char buffer[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, sizeof(buffer), buffer, nullptr);
    // On success n is the length without the terminator; if the buffer is too small it is the size
    // needed, and the buffer holds nothing usable. In both failing cases the path is used as
    // given.
    if (n == 0 || n >= sizeof(buffer)) return path;
    return buffer;
}

// A multiline edit control breaks lines only at CR LF, so "a\nb" has to become "a\r\nb". The input
// is expected to hold bare line feeds. The reserve allows for one line feed in 16 characters; more
// only cost a reallocation.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The control that shows the current page and should have the focus. It goes by page.index, so
// call it after show() has settled the page.
HWND bodyOf(const Viewer& v) { return v.page.index ? v.list : v.text; }

// Wine's edit control wraps anew when it is resized but keeps its old scroll range;
// setting the text again puts the range right. The text stays where it was read.
void rewrap(HWND edit) {
    const int length = GetWindowTextLengthA(edit);
    if (length <= 0) return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowTextA(edit, text.data(), length + 1);
    const LRESULT first = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    // Line numbers change with the wrapping but character positions do not, so the place is
    // remembered as the first character of the top line.
    const LRESULT firstChar = SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(first), 0);
    DWORD selStart = 0, selEnd = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    SetWindowTextA(edit, text.c_str());
    SendMessageA(edit, EM_SETSEL, selStart, selEnd);
    const LRESULT line = SendMessageA(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(firstChar > 0 ? firstChar : 0), 0);
    const LRESULT top = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (line != top) SendMessageA(edit, EM_LINESCROLL, 0, line - top);
}

// Stacks the controls from top to bottom, y being the next free row. With metrics of 8 by 16 the
// margin is 8, the buttons are 88 by 28, the rule lies at y = 40 and the title starts at 48. The
// note takes space only while shown, so change its visibility before calling this.
void layout(Viewer& v) {
    RECT client;
    GetClientRect(v.hwnd, &client);
    const int w = client.right;
    const int h = client.bottom;
    const Metrics& ui = v.uiMetrics;
    const Metrics& title = v.titleMetrics;
    const int margin = ui.charWidth;
    const int buttonW = ui.charWidth * 11;
    const int buttonH = ui.lineHeight * 7 / 4;
    MoveWindow(v.indexButton, margin, margin, buttonW, buttonH, TRUE);
    MoveWindow(v.backButton, margin + buttonW + margin / 2, margin, buttonW, buttonH, TRUE);
    int y = margin + buttonH + margin / 2;
    MoveWindow(v.rule, 0, y, w, 2, TRUE);
    y += margin;
    // A very small window would make the width negative; it stops at 0, as does the body height
    // below.
    const int inner = w - 2 * margin > 0 ? w - 2 * margin : 0;
    MoveWindow(v.title, margin, y, inner, title.lineHeight + 2, TRUE);
    y += title.lineHeight + 2 + margin / 2;
    // The style, not IsWindowVisible: the viewer itself may not be shown yet.
    if (GetWindowLongPtrA(v.note, GWL_STYLE) & WS_VISIBLE) {
        MoveWindow(v.note, margin, y, inner, ui.lineHeight * 2, TRUE);
        y += ui.lineHeight * 2 + margin / 2;
    }
    const int bodyH = h - y - margin > 0 ? h - y - margin : 0;
    // Rewrapping copies the whole text, so it is done only when the client area of the text
    // control really changed. Text and list get the same rectangle, whichever is hidden, so
    // changing pages needs no other geometry.
    RECT before;
    GetClientRect(v.text, &before);
    MoveWindow(v.text, margin, y, inner, bodyH, TRUE);
    MoveWindow(v.list, margin, y, inner, bodyH, TRUE);
    RECT after;
    GetClientRect(v.text, &after);
    if (after.right != before.right || after.bottom != before.bottom) rewrap(v.text);
}

// Makes a page the current one and brings every control in line with it. It leaves the Back list
// alone: go() and goBack() change that first, because the state of the Back button is taken from
// it here.
void show(Viewer& v, const Page& page) {
    v.page = page;
    const HelpTopic* topic = page.index ? nullptr : FINDHELPTOPIC(v.file, page.context);
    if (topic) {
        SetWindowTextA(v.title, topic->title.c_str());
        SetWindowTextA(v.note, "");
        ShowWindow(v.note, SW_HIDE);
        ShowWindow(v.list, SW_HIDE);
        ShowWindow(v.text, SW_SHOW);
        layout(v);  // the text goes in at the size it is shown
        SetWindowTextA(v.text, withCrLf(topic->text).c_str());
        SendMessageA(v.text, EM_SETSEL, 0, 0);
    } else {
        // Reached for an index page and also for a context without a topic. Marking the page as
        // index keeps bodyOf() and the Index button in step with what is on screen.
        v.page.index = true;
        SetWindowTextA(v.title, "Index");
        std::string note;
        if (v.page.missing) {
            note = "There is no help topic for context " + std::to_string(v.page.context) +
                   ". Choose a topic from the list.";
        } else {
            note = "Choose a topic and press Enter, or double-click it.";
        }
        SetWindowTextA(v.note, note.c_str());
        ShowWindow(v.note, SW_SHOW);
        // Row 0 is selected when no topic has the context; if several have it, the last one wins.
        LRESULT select = 0;
        for (std::size_t i = 0; i < v.index.size(); ++i)
            if (v.index[i]->context == v.page.context) select = static_cast<LRESULT>(i);
        SendMessageA(v.list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
        ShowWindow(v.text, SW_HIDE);
        ShowWindow(v.list, SW_SHOW);
    }
    EnableWindow(v.backButton, !v.back.empty());
    EnableWindow(v.indexButton, !v.page.index);
    // The index page needs this now that its note is visible. After a topic it finds the sizes
    // unchanged, so the text is not set a second time.
    layout(v);
    // The control that had the focus may just have been hidden or disabled, and keys would then go
    // nowhere. The focus is moved only in the active viewer, so that it is not taken from another
    // window.
    if (GetActiveWindow() == v.hwnd) SetFocus(bodyOf(v));
}

// Shows a page and remembers the one it replaces for Back.
void go(Viewer& v, const Page& page) {
    // Asking again for the page already shown adds nothing, otherwise Back would seem to do
    // nothing for one press.
    if (!(page == v.page)) {
        // With 100 pages stored the oldest goes, so the list stays at 100 at most.
        if (v.back.size() >= kMaxBack) v.back.erase(v.back.begin());
        v.back.push_back(v.page);
    }
    show(v, page);
}

void goBack(Viewer& v) {
    if (v.back.empty()) return;
    // A copy, because pop_back destroys the element and show() still needs the page. The page
    // being left is not stored, so there is no way forward again.
    const Page page = v.back.back();
    v.back.pop_back();
    show(v, page);
}

// The index page, with the topic shown now (if any) preselected.
Page indexPage(const Viewer& v) { return Page{true, v.page.context, false}; }

void openSelected(Viewer& v) {
    const LRESULT sel = SendMessageA(v.list, LB_GETCURSEL, 0, 0);
    // LB_ERR means that no row is selected, as in an empty list. Row numbers serve as positions in
    // index, which holds because createControls adds the titles in that order.
    if (sel == LB_ERR || static_cast<std::size_t>(sel) >= v.index.size()) return;
    Page page;
    page.context = v.index[static_cast<std::size_t>(sel)]->context;
    go(v, page);
}

// Keys of the text and the index: Backspace goes back, Enter opens the selected
// topic, Esc closes the viewer, Alt+I and Alt+B stand for the buttons.
LRESULT CALLBACK BODYWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(hwnd);
    Viewer* v = viewerOf(parent);
    if (!v) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Both controls share this procedure; the window handle decides whose original procedure gets
    // the rest.
    const WNDPROC own = hwnd == v->list ? v->listProc : v->textProc;
    try {
        switch (msg) {
        case WM_KEYDOWN:
            if (wParam == VK_BACK) {
                goBack(*v);
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                // Destroys this control too and frees the viewer before it returns, so neither v
                // nor hwnd may be used afterwards.
                DestroyWindow(parent);
                return 0;
            }
            if (wParam == VK_RETURN && hwnd == v->list) {
                openSelected(*v);
                return 0;
            }
            break;
        case WM_CHAR:
            // The key press has been dealt with in WM_KEYDOWN, but its character message still
            // arrives. It is dropped here so that the control does not react to it as well.
            if (wParam == '\r' || wParam == '\b' || wParam == 0x1B || wParam == '\t') return 0;
            break;
        case WM_SYSCHAR:
            if (wParam == 'i' || wParam == 'I') {
                // With the index already on screen nothing happens, which leaves the user's
                // selection in the list as it is.
                if (!v->page.index) go(*v, indexPage(*v));
                return 0;
            }
            if (wParam == 'b' || wParam == 'B') {
                goBack(*v);
                return 0;
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // An exception, such as a failed allocation while a text is built, must not unwind through
        // the Windows code that called this procedure. The message then counts as handled.
        return 0;
    }
    return CallWindowProcA(own, hwnd, msg, wParam, lParam);
}

HWND makeChild(HWND parent, const char* cls, const char* text, DWORD style, DWORD exStyle, int id,
               HFONT font) {
    // Created with no size; layout() places it on the first WM_SIZE. For a child window the menu
    // parameter carries the control id that WM_COMMAND reports.
    HWND child = CreateWindowExA(exStyle, cls, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
    if (child && font) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Runs inside WM_CREATE, so hwnd and index must be set by then. False makes the creation of the
// window fail.
bool createControls(Viewer& v) {
    v.uiFont = makeFont(9, FW_NORMAL);
    v.titleFont = makeFont(13, FW_BOLD);
    v.textFont = makeFont(10, FW_NORMAL);
    v.uiMetrics = measure(v.uiFont.get());
    v.titleMetrics = measure(v.titleFont.get());
    HWND w = v.hwnd;
    v.indexButton = makeChild(w, "BUTTON", "&Index", WS_VISIBLE | BS_PUSHBUTTON, 0,
                              HELPVIEW_INDEX_BUTTON, v.uiFont.get());
    v.backButton = makeChild(w, "BUTTON", "&Back", WS_VISIBLE | BS_PUSHBUTTON, 0,
                             HELPVIEW_BACK_BUTTON, v.uiFont.get());
    v.rule = makeChild(w, "STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, 0, -1, nullptr);
    v.title = makeChild(w, "STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0,
                        HELPVIEW_TITLE, v.titleFont.get());
    // Note and list start without WS_VISIBLE; show() decides which of them appear.
    v.note = makeChild(w, "STATIC", "", SS_LEFT | SS_NOPREFIX, 0, HELPVIEW_NOTE, v.uiFont.get());
    v.text = makeChild(w, "EDIT", "",
                       WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                       WS_EX_CLIENTEDGE, HELPVIEW_TEXT, v.textFont.get());
    v.list = makeChild(w, "LISTBOX", "",
                       WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS,
                       WS_EX_CLIENTEDGE, HELPVIEW_LIST, v.textFont.get());
    // The rule is left out of the test: it is only decoration, and the viewer works without it.
    if (!v.indexButton || !v.backButton || !v.title || !v.note || !v.text || !v.list) return false;

    const Metrics text = measure(v.textFont.get());
    SendMessageA(v.text, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(text.charWidth, text.charWidth));
    // Key tables put a tab between key and meaning; one wide stop keeps the
    // meanings in a column.
    int tabStop = 88;
    // A single stop is repeated across the line. The unit is a quarter of the average character
    // width, so 88 puts a stop about every 22 characters.
    SendMessageA(v.text, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));

    // The list has no LBS_SORT style, so row i stays index[i]. show() and openSelected() depend on
    // that.
    for (const HelpTopic* topic : v.index)
        SendMessageA(v.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(topic->title.c_str()));
    // Replaced last, once the controls are filled. BODYWNDPROC needs the saved procedure for
    // nearly every message, so nothing may be sent to the control between the swap and the
    // assignment.
    v.textProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(v.text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BODYWNDPROC)));
    v.listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(v.list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BODYWNDPROC)));
    return true;
}

LRESULT CALLBACK HELPVIEWERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // The window takes the viewer over from HELPVIEW; WM_NCDESTROY frees it.
        auto* owner = static_cast<std::unique_ptr<Viewer>*>(
            reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        Viewer* v = owner->release();
        // Needed before WM_CREATE, where createControls uses it as the parent of the controls.
        v->hwnd = hwnd;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(v));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    Viewer* v = viewerOf(hwnd);
    // Some messages, WM_GETMINMAXINFO among them, come before WM_NCCREATE, when there is no viewer
    // yet.
    if (!v) return DefWindowProcA(hwnd, msg, wParam, lParam);
    try {
        switch (msg) {
        case WM_CREATE:
            // On -1 Windows destroys the window and CreateWindowExA returns null; WM_NCDESTROY
            // still comes and frees the viewer.
            return createControls(*v) ? 0 : -1;
        case WM_SIZE:
            layout(*v);
            return 0;
        case WM_SETFOCUS:
            SetFocus(bodyOf(*v));
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case HELPVIEW_INDEX_BUTTON:
                go(*v, indexPage(*v));
                // A click leaves the focus on the button, where Backspace, Enter and Esc would not
                // reach BODYWNDPROC.
                SetFocus(bodyOf(*v));
                return 0;
            case HELPVIEW_BACK_BUTTON:
                goBack(*v);
                SetFocus(bodyOf(*v));
                return 0;
            case HELPVIEW_LIST:
                if (HIWORD(wParam) == LBN_DBLCLK) openSelected(*v);
                return 0;
            default:
                break;
            }
            break;
        case WM_CTLCOLORSTATIC: {
            // The read-only text reads best black on white; the title stands out in blue.
            HDC dc = reinterpret_cast<HDC>(wParam);
            // A read-only edit control sends this message just as static controls do, so the
            // handle has to tell them apart.
            HWND control = reinterpret_cast<HWND>(lParam);
            if (control == v->text) {
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            SetTextColor(dc, control == v->title ? RGB(0, 0, 128) : GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_SYSCHAR:
            if (wParam == 'i' || wParam == 'I') {
                if (!v->page.index) go(*v, indexPage(*v));
                return 0;
            }
            if (wParam == 'b' || wParam == 'B') {
                goBack(*v);
                return 0;
            }
            break;
        case WM_NCDESTROY: {
            // The last message of the window. The pointer is cleared first so that viewerOf()
            // gives null from here on, and the viewer is freed on leaving the block. The controls
            // are gone by now, so their fonts can be deleted.
            std::unique_ptr<Viewer> owned(v);
            SetWindowLongPtrA(hwnd, 0, 0);
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        default:
            break;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool registerClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The class is registered once per process; later viewers find it here.
    if (GetClassInfoExA(instance, kClassName, &wc)) return true;
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = HELPVIEWERWNDPROC;
    // Room for the pointer that viewerOf() reads at offset 0.
    wc.cbWndExtra = sizeof(Viewer*);
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_QUESTION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Windows expects a system colour plus one here, so that colour 0 is not taken for a null
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExA(&wc) != 0;
}

// A size that holds about 70 characters by 34 lines of text, on the right of the
// work area so that the window asking for help stays in view.
RECT placement(HFONT textFont) {
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const Metrics m = measure(textFont);
    const int workW = work.right - work.left;
    const int workH = work.bottom - work.top;
    int width = m.charWidth * 72 + GetSystemMetrics(SM_CXVSCROLL) + 4 * GetSystemMetrics(SM_CXFRAME);
    // The last term is four more lines for the buttons, title and margins: with lines of 16
    // pixels, 544 for the text and 64 on top, plus the caption.
    int height = m.lineHeight * 34 + GetSystemMetrics(SM_CYCAPTION) + 8 * m.lineHeight / 2;
    // Leaves 8 pixels free on either side when the work area is too small for the wanted size.
    if (width > workW - 16) width = workW - 16;
    if (height > workH - 16) height = workH - 16;
    RECT r;
    r.left = work.right - width - 8;
    r.top = work.top + (workH - height) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

void tellUnreadable(HWND owner, const std::string& path, int result, const std::string& error) {
    std::string text = "Help is not available: the help file\r" + path;
    // A negative result means that the file could not be opened; any other failure is reported as
    // damage, with the reader's own message.
    if (result < 0) {
        text += "\rcannot be opened. It belongs in the directory of the program.";
    } else {
        text += "\ris damaged.\r\r" + error;
    }
    MessageBoxA(owner, text.c_str(), kErrorCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

HWND findViewer(const std::string& path) {
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, kClassName, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        // The search covers the windows of all processes, and a pointer stored by another one
        // means nothing here.
        if (process != GetCurrentProcessId()) continue;
        const Viewer* v = viewerOf(hwnd);
        if (v && lstrcmpiA(v->path.c_str(), path.c_str()) == 0) return hwnd;
    }
    return nullptr;
}

// Loads the file before any window exists, so a bad file leaves only the message box behind. The
// window comes back hidden and without a page: HELPVIEW must call show() and then bringToFront().
HWND openViewer(HWND owner, const std::string& path) {
    auto v = std::make_unique<Viewer>();
    std::string error;
    const int result = LOADHELPFILE(path, v->file, error);
    if (result != 1) {
        tellUnreadable(owner, path, result, error);
        return nullptr;
    }
    v->path = path;
    v->index = HELPINDEX(v->file);
    if (!registerClass()) return nullptr;
    // The viewer makes its own fonts only during creation, but the size is needed before. This one
    // matches textFont and is dropped afterwards.
    const Font probe = makeFont(10, FW_NORMAL);
    const RECT r = placement(probe.get());
    // A copy, since a creation that fails halfway frees the viewer while CreateWindowExA is still
    // running.
    const std::string caption = v->file.title;
    // Passes the address of the unique_ptr. If creation fails before WM_NCCREATE has taken the
    // viewer, v still owns it and frees it here.
    return CreateWindowExA(0, kClassName, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleA(nullptr), &v);
}

void bringToFront(HWND hwnd) {
    // A task-modal box may have disabled the viewer; help must stay usable beside it.
    EnableWindow(hwnd, TRUE);
    ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
    if (Viewer* v = viewerOf(hwnd)) SetFocus(bodyOf(*v));
}

}  // namespace

HWND HELPVIEWERWINDOW(const char* helpFile) {
    if (!helpFile || !*helpFile) return nullptr;
    try {
        return findViewer(fullPath(helpFile));
    } catch (...) {
        return nullptr;
    }
}

bool HELPVIEW(HWND owner, const char* helpFile, HelpCommand command, std::uint32_t context) {
    if (!helpFile || !*helpFile) return false;
    try {
        const std::string path = fullPath(helpFile);
        HWND hwnd = findViewer(path);
        if (command == HelpCommand::Quit) {
            if (hwnd) DestroyWindow(hwnd);
            return true;
        }
        // A new viewer is filled with show() instead of go(), so that its empty starting page does
        // not end up in the Back list.
        const bool fresh = hwnd == nullptr;
        if (fresh) hwnd = openViewer(owner, path);
        Viewer* v = hwnd ? viewerOf(hwnd) : nullptr;
        if (!v) return false;

        Page page;
        bool found = true;
        if (command == HelpCommand::Index) {
            page = indexPage(*v);
        } else {
            found = FINDHELPTOPIC(v->file, context) != nullptr;
            // A known context gives {false, context, false}, its topic. An unknown 999 gives
            // {true, 999, true}, the index with a note naming 999, and HELPVIEW returns false
            // although the viewer opens.
            page = Page{!found, context, !found};
        }
        if (fresh) {
            show(*v, page);
        } else {
            go(*v, page);
        }
        bringToFront(hwnd);
        return found;
    } catch (...) {
        return false;
    }
}
