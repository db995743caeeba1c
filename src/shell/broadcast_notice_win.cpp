/*
 * Collects network broadcast messages and lists them in a pop-up window owned by the main window.
 * Each poll takes the waiting messages, turns them into entries, creates the window if there is
 * none and adds lines to its owner-drawn list. The list is measured and painted from the entries,
 * so item i must always be entry i, and an entry has to be stored before its line is added.
 * Closing the window discards the entries.
 */
#include "shell/broadcast_notice_win.h"

#include <algorithm>
#include <string>
#include <vector>

#include "netware/bindery.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/gdi_win.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/codepage.h"

namespace {
constexpr const char* kClass = "ZRWinNotice";
constexpr unsigned kCaption = 210;  // "Broadcast Messages"
// A window left open for hours keeps the newest messages.
constexpr std::size_t kMaxEntries = 100;

struct NoticeEntry {
    std::string time;
    std::string sender;
    std::string text;
};

// What the notice window lists; one window per program instance.
struct NoticeView {
    // Null while no window exists; WM_CREATE sets both handles and WM_DESTROY clears them.
    HWND window = nullptr;
    HWND list = nullptr;
    SystemFontMetrics m;
    std::vector<NoticeEntry> entries;
    // Set once a failed creation has been reported and cleared by the next success, so that
    // repeated polls do not repeat the error box.
    bool creationReported = false;
};

NoticeView& notices() {
    static NoticeView v;
    return v;
}

// LBS_HASSTRINGS makes the list keep this text, but drawItem paints the three fields from the
// entry instead.
std::string lineOf(const NoticeEntry& e) { return e.time + '\t' + e.sender + '\t' + e.text; }

// The sender as recipients are written: the name alone on the mail server, else
// with " @ " and the server.
std::string senderText(const BroadcastMessage& m) {
    // An empty sender stays empty rather than becoming " @ " and a server name.
    if (m.sender.empty()) return {};
    if (m.server.empty() || NAMESEQUAL(m.server, currentServer())) return m.sender;
    return m.sender + " @ " + m.server;
}

NoticeEntry entryOf(const BroadcastMessage& m, const SYSTEMTIME& now) {
    NoticeEntry e;
    char time[16];
    BUILDTIME(time, now.wHour, now.wMinute);
    e.time = time;
    e.sender = senderText(m);
    // Converted only after senderText, so that the server names are compared as they arrived and
    // the joined text is converted as a whole.
    OEMTOANSI(e.sender);
    e.text = m.text;
    OEMTOANSI(e.text);
    return e;
}

// The text of an entry is drawn in this rectangle of its item, word-wrapped.
RECT textRect(const NoticeView& v, const RECT& item) {
    // With cw 8 and lh 16, an item 400 wide has its text from 24 to 392, starting 16 down; the
    // line above is for time and sender.
    return RECT{item.left + 3 * v.m.cw, item.top + v.m.lh, item.right - v.m.cw, item.bottom};
}

int itemHeight(const NoticeView& v, const NoticeEntry& e) {
    RECT client{};
    GetClientRect(v.list, &client);
    // The list is created with no width. The floor of 8 cw leaves at least 4 cw for the text,
    // since textRect takes 4 cw off.
    RECT r = textRect(v, RECT{0, 0, std::max<LONG>(client.right, 8 * v.m.cw), 0});
    HDC dc = GetDC(v.list);
    // Must be the font drawItem uses, or the lines would wrap differently from how they were
    // measured.
    const HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DrawTextA(dc, e.text.c_str(), static_cast<int>(e.text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(v.list, dc);
    // One line for the heading, at least one for the text and half a line of space. With lh 16,
    // three lines of text give 16 + 48 + 8 = 72, and an empty text gives 40. An owner-drawn list
    // item can be at most 255 pixels high, so a longer text is cut off at the bottom.
    return std::min(255, v.m.lh + std::max<int>(r.bottom - r.top, v.m.lh) + v.m.lh / 2);
}

void drawItem(const NoticeView& v, const DRAWITEMSTRUCT& d) {
    // For an empty list with the focus itemID is -1, which as an unsigned number is beyond any
    // entry.
    if (d.itemID >= v.entries.size()) return;
    const NoticeEntry& e = v.entries[d.itemID];
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    HDC dc = d.hDC;
    FillRect(dc, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const int y = d.rcItem.top + v.m.lh / 4;
    TextOutA(dc, d.rcItem.left + v.m.cw, y, e.time.c_str(), static_cast<int>(e.time.size()));
    TextOutA(dc, d.rcItem.left + 12 * v.m.cw, y, e.sender.c_str(), static_cast<int>(e.sender.size()));
    RECT text = textRect(v, d.rcItem);
    // The half line added by itemHeight is split: a quarter above the heading, which pushes the
    // text down as well, and a quarter below the text, where the rule goes.
    text.top += v.m.lh / 4;
    DrawTextA(dc, e.text.c_str(), static_cast<int>(e.text.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
    // A rule under each message keeps them apart.
    HPEN pen = CreatePen(PS_SOLID, 1, GRAYCOLOR);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, d.rcItem.left, d.rcItem.bottom - 1, nullptr);
    LineTo(dc, d.rcItem.right, d.rcItem.bottom - 1);
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
    // The device context belongs to the list, which expects it back with its own font, mode and
    // colour.
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
}

void addItem(NoticeView& v, const NoticeEntry& e) {
    // The list sends WM_MEASUREITEM from within this call, so the entry must already be stored.
    // Without LBS_SORT the line goes to the end, which keeps items and entries in step.
    SendMessageA(v.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lineOf(e).c_str()));
}

// Heights follow the width, so a new width fills the list again.
void refill(NoticeView& v) {
    // Redrawing is off while the list is rebuilt, to avoid flicker. Emptying it also loses the
    // selection, so both callers go on to showNewest.
    SendMessageA(v.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(v.list, LB_RESETCONTENT, 0, 0);
    for (const NoticeEntry& e : v.entries) addItem(v, e);
    SendMessageA(v.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(v.list, nullptr, TRUE);
}

void showNewest(NoticeView& v) {
    // Someone reading the list keeps their place.
    if (GetFocus() == v.list) return;
    const LRESULT n = SendMessageA(v.list, LB_GETCOUNT, 0, 0);
    // Selecting the last item also scrolls it into view.
    if (n > 0) SendMessageA(v.list, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
}

void askHelp(HWND hwnd) {
    HELPCAT = HELP_BROADCAST_NOTICES;
    // The main window's command shows the help, because its accelerators apply only to its own
    // messages. HELPCAT is set beforehand, as the posted command reads it later.
    if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd));
}

// Keys of the window, whichever of its parts has the focus. True when taken.
bool noticeKey(HWND hwnd, WPARAM key) {
    switch (key) {
    case VK_ESCAPE: PostMessageA(hwnd, WM_CLOSE, 0, 0); return true;
    case VK_F1: askHelp(hwnd); return true;
    default: return false;
    }
}

LRESULT CALLBACK NOTICEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    NoticeView& v = notices();
    switch (msg) {
    case WM_CREATE:
        v.window = hwnd;
        v.m = SYSTEMFONTMETRICS(hwnd);
        v.list = CreateWindowExA(0, "LISTBOX", "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                                     LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT | LBS_DISABLENOSCROLL,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(NOTICE_LIST)),
                                 HINST, nullptr);
        // Returning -1 makes CreateWindowExA fail, so noticeWindow returns null.
        return v.list ? 0 : -1;
    case WM_SIZE:
        if (v.list) {
            MoveWindow(v.list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            refill(v);
            showNewest(v);
        }
        return 0;
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mi->itemHeight = mi->itemID < v.entries.size() ? static_cast<UINT>(itemHeight(v, v.entries[mi->itemID]))
                                                       : static_cast<UINT>(v.m.lh);
        return TRUE;
    }
    case WM_DRAWITEM:
        drawItem(v, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_VKEYTOITEM:
        // To the list, -2 means the key has been dealt with and -1 asks for its normal action.
        // This covers keys pressed in the list; WM_KEYDOWN covers those that reach the window
        // itself.
        return noticeKey(hwnd, LOWORD(wParam)) ? -2 : -1;
    case WM_KEYDOWN:
        if (noticeKey(hwnd, wParam)) return 0;
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_BROADCAST_NOTICES;
        break;
    case WM_SETFOCUS:
        // The list takes the focus so that its arrow keys work; showNewest tests for this to tell
        // whether someone is reading.
        if (v.list) SetFocus(v.list);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // The messages go with the window the user closed.
        v.entries.clear();
        // A null window makes the next message create a new one.
        v.window = v.list = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool registerClass() {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = NOTICEWNDPROC;
    wc.hInstance = HINST;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    // This runs before each creation, so from the second window on the class already exists, which
    // counts as success.
    return RegisterClassA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Beside the main window's upper right corner, on the screen.
RECT placement(HWND main, const SystemFontMetrics& m) {
    const int width = 58 * m.cw, height = 12 * m.lh;
    RECT owner{};
    GetWindowRect(main, &owner);
    // The full screen stands in if the work area cannot be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // With cw 8 and lh 16 the window is 464 by 192. A main window ending at 1500 gives x = 1020,
    // which a work area 1024 wide pulls back to 560. The lower bound is applied last, so a work
    // area that is too small still shows the upper left corner.
    int x = owner.right - width - 2 * m.cw, y = owner.top + 3 * m.lh;
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    return RECT{x, y, x + width, y + height};
}

// The notice window, made when it is not there; shown without taking the
// activation from the window the user works in.
HWND noticeWindow(HWND main) {
    NoticeView& v = notices();
    if (v.window) return v.window;
    if (!registerClass()) return nullptr;
    const RECT r = placement(main, SYSTEMFONTMETRICS(main));
    // Being owned by the main window keeps it above that window and destroys it along with it.
    HWND w = CreateWindowExA(0, kClass, STRING(kCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, main, nullptr, HINST, nullptr);
    if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}
}  // namespace

void showBroadcastNotices(HWND main, const std::vector<BroadcastMessage>& messages) {
    if (messages.empty()) return;
    NoticeView& v = notices();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    for (const BroadcastMessage& m : messages) v.entries.push_back(entryOf(m, now));
    const bool dropped = v.entries.size() > kMaxEntries;
    // With 98 entries and 5 new messages the oldest 3 go. Every remaining entry then changes its
    // index, which is why the list is filled again below.
    if (dropped) v.entries.erase(v.entries.begin(), v.entries.end() - kMaxEntries);
    // Read before noticeWindow, which sets v.window through WM_CREATE.
    const bool fresh = !v.window;
    HWND w = noticeWindow(main);
    if (!w) {
        // Kept for the next tick, which tries again; the user hears of it once.
        if (!v.creationReported) {
            v.creationReported = true;
            MEMORYALLOCERROR();
        }
        return;
    }
    v.creationReported = false;
    // Showing a new window can already have filled the list through WM_SIZE; refill starts from
    // empty, so nothing is listed twice.
    if (fresh || dropped) {
        refill(v);
    } else {
        // Only the new entries are added: with 10 stored and 2 just arrived, those at 8 and 9.
        for (std::size_t i = v.entries.size() - messages.size(); i < v.entries.size(); ++i) addItem(v, v.entries[i]);
    }
    showNewest(v);
    // In front of the other windows of the program, the activation staying where it is.
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

bool pollBroadcastMessages(HWND main) {
    // A box shown on the way (no window could be made) lets timer ticks through.
    static bool polling = false;
    // A nested tick answers false; the call already running reports the new mail.
    if (polling) return false;
    polling = true;
    // Messages are taken even when notices are off, so new mail is still noticed and old messages
    // do not pile up for later.
    const std::vector<BroadcastMessage> messages = takeBroadcastMessages();
    if (broadcastNoticesOn) showBroadcastNotices(main, messages);
    polling = false;
    return std::any_of(messages.begin(), messages.end(), [](const BroadcastMessage& m) { return m.newMail; });
}

void toggleBroadcastNotices(HWND main) {
    // Affects later polls only; a window already open stays.
    broadcastNoticesOn = !broadcastNoticesOn;
    writeBroadcastNoticesSetting();
    checkBroadcastNoticesItem(GetMenu(main));
}

void checkBroadcastNoticesItem(HMENU menu) {
    // MF_BYCOMMAND searches the submenus too, so the handle of the menu bar is enough.
    if (menu) CheckMenuItem(menu, MAIN_CMD_BROADCASTS, MF_BYCOMMAND | (broadcastNoticesOn ? MF_CHECKED : MF_UNCHECKED));
}

HWND broadcastNoticeWindow() { return notices().window; }
