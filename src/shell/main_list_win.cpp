/*
 * Runs the message list of the main window: its state, painting, scrolling, keys and mouse. One
 * MainListView holds the selection, top row, scroll offsets, tags and focus, and everything here
 * reads or changes it through MAINLIST. The timer routine compares the folder file with what was
 * last remembered and refreshes on a change; a refresh recounts the messages, sets the scroll
 * bars, invalidates the window and reports to the footer. Painting then reads just the rows it
 * needs from the file. The highlight is an inversion of pixels, so code that moves the selection
 * must undo the old one before changing the state.
 */
#include "shell/main_list_win.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/receipts.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "shell/broadcast_notice_win.h"
#include "shell/footer_win.h"
#include "shell/gdi_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"
#include "store/mail_folders.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_utils.h"


// Whole display indexes ride above the request code of a scroll message.
static_assert(sizeof(WPARAM) >= 8, "thumb requests need a 64-bit parameter");

namespace {
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNewColour = RGB(200, 100, 100);
constexpr COLORREF kTagColour = RGB(0, 0, 255);

constexpr unsigned kCaption = 121;              // "Velantrix! E-Mail:  %s Folder"
constexpr unsigned kCaptionMinimised = 47;      // "Velantrix!: %s"
constexpr unsigned kCaptionTagging = 136;       // "Tag Messages:  %s Folder"
constexpr unsigned kMailLogItem = 148;          // "Mail &Log"
constexpr unsigned kNewMailItem = 147;          // "&New Mail"
constexpr unsigned kStatusHeading = 59;         // "Status:"
constexpr unsigned kToHeading = 55;             // "To:"
constexpr unsigned kFromHeading = 56;           // "From:"
constexpr unsigned kSubjectHeading = 57;        // "Subject:"
constexpr unsigned kAttachmentHeading = 103;    // "Attachment:"
constexpr unsigned kTagMark = 137;              // "TAG"
constexpr unsigned kNewMark = 65;               // "NEW"
constexpr unsigned kDraftMark = 66;             // "DRAFT"
constexpr unsigned kBytes = 108;                // "%lu bytes"
constexpr unsigned kPublicBook = 84;            // "PUBLIC"
constexpr unsigned kTagError = 138;  // "TAG ERROR!\rCurrent folder has been updated from another window or workstation!"

// Colour marks only where the display shows colour; asked once.
bool colour() {
    static const bool c = colourDisplay();
    return c;
}


void textAt(HDC dc, int x, int y, std::string_view text) {
    TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
}

// Here x is the right edge of the text, not its start.
void textRightAt(HDC dc, int x, int y, std::string_view text) {
    const UINT old = SetTextAlign(dc, TA_RIGHT | TA_TOP);
    textAt(dc, x, y, text);
    SetTextAlign(dc, old);
}

void fillWhite(HDC dc, int x1, int y, int x2, int h) {
    // A band scrolled off to the left has no width: at offset 30, column 28 lies one character
    // left of the window, so a fill from 0 to it is skipped.
    if (x2 <= x1) return;
    RECT r{x1, y, x2, y + h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Keeps the separator inside the heading's own line: with a line height of 16 it lies at 15, just
// above the first row at 16.
int headingLine(const MainListView& v) { return v.lh * 95 / 100; }

RECT selectedRow(const MainListView& v) {
    // The added 1 skips the heading line: selection 7 with top row 5 and a line height of 16
    // starts at 48.
    const int y = v.lh * (v.list.sel - v.list.top + 1);
    return RECT{0, y, v.width, y + v.lh};
}

// Inverting twice restores the pixels, so this both sets and removes the highlight. Callers must
// know which state the row is in, and the row must be fully painted by then.
void invertSelected(HWND hwnd) {
    MainListView& v = MAINLIST();
    // An empty folder shows its heading only: there is no row to highlight.
    if (v.list.count == 0) return;
    RECT r = selectedRow(v);
    HDC dc = GetDC(hwnd);
    InvertRect(dc, &r);
    ReleaseDC(hwnd, dc);
}

std::string folderFile() { return mailFolderPath(CURRENT_FOLDER); }

// The status column of a Mail-Log record: what became of the message, and when.
std::string mailLogStatus(const MAILMESSAGE& r) {
    unsigned n = 0;
    switch (r.status) {
    case STATUS_DELIVERED: n = 68; break;      // "Delivered"
    case STATUS_INTRANSIT: n = 70; break;      // "In-Transit"
    case STATUS_UNREAD: n = 67; break;         // "Unread"
    case STATUS_UNDELIVERABLE: n = 71; break;  // "Undeliverable"
    case STATUS_READ: n = 69; break;           // "Read"
    // Any other status leaves the column blank, without a date.
    default: return {};
    }
    char date[16], time[16];
    BUILDDATE(date, r.stamp[STAMP_MONTH], r.stamp[STAMP_DAY], r.stamp[STAMP_YEAR]);
    BUILDTIME(time, r.stamp[STAMP_HOUR], r.stamp[STAMP_MINUTE]);
    return std::string(STRING(n)) + " " + date + " " + time;
}

void drawCell(HDC dc, const MainListView& v, int y, const ListCell& c) {
    // Column 0 starts one character in while nothing is scrolled. With a width of 8, column 10 is
    // at 88 for offset 0 and at 64 for offset 3; for a right-aligned cell that is its right edge.
    const int x = v.cw * (1 - v.list.hpos) + c.column * v.cw;
    const COLORREF old = SetTextColor(dc, c.colour);
    if (c.right) textRightAt(dc, x, y, c.text);
    else textAt(dc, x, y, c.text);
    SetTextColor(dc, old);
}

// Columns of a row are drawn band by band, each band cleared first, so a row
// repaints without erasing the window.
void drawRow(HDC dc, const MainListView& v, const MAILMESSAGE& r, int p, int y, const std::string& mailboxDirectory) {
    const int x0 = v.cw * (1 - v.list.hpos);
    auto col = [&](int c) { return x0 + c * v.cw; };
    // The second band starts one column early, clearing what the first overran.
    const bool log = isMailLog(CURRENT_FOLDER);
    // The second band starts at the subject. The third starts 10 columns before the first
    // right-aligned cell (75, or 85 in the mail log), because that text grows leftward from its
    // column. A long subject is cut there when the third band is cleared.
    const int second = log ? 40 : 28, third = log ? 75 : 65;
    const std::vector<ListCell> cells = MAINLISTROWCELLS(r, p, &mailboxDirectory);
    auto drawBand = [&](int from, int to) {
        // A cell belongs to the band its column number falls in, the upper bound excluded, so it
        // is drawn once even where its text runs further.
        for (const ListCell& c : cells)
            if (c.column >= from && c.column < to) drawCell(dc, v, y, c);
    };
    fillWhite(dc, 0, y, col(second), v.lh);
    drawBand(0, second);
    fillWhite(dc, col(second - 1), y, col(third), v.lh);
    drawBand(second, third);
    fillWhite(dc, col(third), y, v.width, v.lh);
    // The bound lies beyond the last column in use, 106, so the attachment's name and size belong
    // to this band.
    drawBand(third, 1000);
}

void drawHeading(HDC dc, const MainListView& v) {
    // Text is drawn opaque, so its background must match the gray band or each heading would stand
    // in a box of another colour.
    const COLORREF oldBk = SetBkColor(dc, GRAYCOLOR);
    RECT band{0, 0, v.width, headingLine(v)};
    FillRect(dc, &band, HBRUSHGRAY);
    for (const ListCell& c : MAINLISTHEADINGCELLS()) drawCell(dc, v, 0, c);
    MoveToEx(dc, 0, headingLine(v), nullptr);
    LineTo(dc, v.width, headingLine(v));
    SetBkColor(dc, oldBk);
}

void setCaption(HWND hwnd) {
    char caption[160];
    // Tag mode decides first: its caption is used even while the window is minimised.
    const unsigned n = MAINLIST().tagMode ? kCaptionTagging : (IsIconic(hwnd) ? kCaptionMinimised : kCaption);
    std::snprintf(caption, sizeof caption, STRING(n), CURRENT_FOLDER);
    char now[160];
    GetWindowTextA(hwnd, now, sizeof now);
    // Set only when it differs, as a refresh can come often and setting it redraws the title bar.
    if (std::strcmp(now, caption) != 0) SetWindowTextA(hwnd, caption);
}

void updateMailLogItem(HWND hwnd) {
    HMENU menu = GetMenu(hwnd);
    if (!menu) return;
    const char* want = STRING(isInbox(CURRENT_FOLDER) ? kMailLogItem : kNewMailItem);
    char now[64] = "";
    // A menu without this item is left as it is.
    if (GetMenuStringA(menu, MAIN_CMD_MAILLOG, now, sizeof now, MF_BYCOMMAND) <= 0) return;
    if (std::strcmp(now, want) == 0) return;
    ModifyMenuA(menu, MAIN_CMD_MAILLOG, MF_BYCOMMAND | MF_STRING, MAIN_CMD_MAILLOG, want);
    DrawMenuBar(hwnd);
}

void refresh(HWND hwnd, const std::string& path);

// Range and position through the 32-bit interface: a folder may hold more
// messages than 16 bits count.
void setScrollBar(HWND hwnd, int bar, int pos, int max = -1) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // The default of -1 leaves the range as it was, for callers that only move the thumb. A
    // maximum of 0 is a real range, that of a list with a single position.
    si.fMask = SIF_POS | (max >= 0 ? SIF_RANGE : 0);
    si.nMax = max;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, TRUE);
}

// The part of the timer routine that every tick runs: one directory search when
// nothing changed, and the stamp it found kept when something did.
void timerRoutine(HWND hwnd) {
    ANYTHINGNEW();
    const std::string path = folderFile();
    if (folderChanged(path)) refresh(hwnd, path);
    // Broadcasts after the folder: what was sent before a change the list shows
    // has been taken. A new-mail notice refreshes the list now, even where the
    // folder's stamp and size cannot tell (one message deleted and another
    // delivered within two seconds).
    if (pollBroadcastMessages(hwnd)) {
        NEWMAILUPDATESTAMP = 0;
        if (folderChanged(path)) refresh(hwnd, path);
    }
    // Without the focus the menu may go stale; MAINLISTSETFOCUS brings it up to date when the
    // focus returns.
    if (GetFocus() == hwnd) MAINLISTUPDATEWINDOWMENU(hwnd);
}
}  // namespace

// The column numbers must agree with those in MAINLISTROWCELLS, since headings and rows are placed
// by the same drawCell. The mail log has no time heading: its date stands at 85, where other
// folders show the time.
std::vector<ListCell> MAINLISTHEADINGCELLS() {
    std::vector<ListCell> c;
    c.push_back({0, false, STRING(kStatusHeading), kBlack});
    if (!isMailLog(CURRENT_FOLDER)) {
        c.push_back({10, false, STRING(kFromHeading), kBlack});
        c.push_back({28, false, STRING(kSubjectHeading), kBlack});
        c.push_back({75, true, DATE_STRING, kBlack});
        c.push_back({85, true, TIME_STRING, kBlack});
    } else {
        c.push_back({25, false, STRING(kToHeading), kBlack});
        c.push_back({40, false, STRING(kSubjectHeading), kBlack});
        c.push_back({85, true, DATE_STRING, kBlack});
    }
    c.push_back({88, false, STRING(kAttachmentHeading), kBlack});
    return c;
}

// Builds the texts of one row without drawing them. The display index p serves only to look up the
// tag. A caller with many rows passes the mailbox directory; with nullptr the path is worked out
// for each attachment.
std::vector<ListCell> MAINLISTROWCELLS(const MAILMESSAGE& r, int p, const std::string* mailboxDirectory) {
    const MainListView& v = MAINLIST();
    std::vector<ListCell> c;
    // Tags count only in tag mode, and the tag mark then takes the place of the status.
    const bool tagged = v.tagMode && v.tags.tagged(p);
    const ListCell tag{0, false, STRING(kTagMark), colour() ? kTagColour : kBlack};
    char date[16], time[16];
    BUILDDATE(date, r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_YEAR]);
    if (!isMailLog(CURRENT_FOLDER)) {
        if (tagged) c.push_back(tag);
        else if (r.status == STATUS_DRAFT) c.push_back({0, false, STRING(kDraftMark), kBlack});
        else if (r.status == STATUS_UNREAD)
            c.push_back({0, false, STRING(kNewMark), colour() ? kNewColour : kBlack});
        std::string sender;
        GETMAILMESSAGEFULLNAME(r, sender);
        c.push_back({10, false, sender, kBlack});
        c.push_back({28, false, std::string(FIELDTEXT(r.subject)), kBlack});
        BUILDTIME(time, r.date[DATE_HOUR], r.date[DATE_MINUTE]);
        c.push_back({75, true, date, kBlack});
        c.push_back({85, true, time, kBlack});
    } else {
        if (tagged) c.push_back(tag);
        else c.push_back({0, false, mailLogStatus(r), kBlack});
        std::string user(RECORDUSERTEXT(r));
        STRSTRIP(user);
        c.push_back({25, false, user, kBlack});
        c.push_back({40, false, std::string(FIELDTEXT(r.subject)), kBlack});
        c.push_back({85, true, date, kBlack});
    }
    if (!RECORDATTACHMENTNAME(r).empty()) {
        const std::string copy = mailboxDirectory ? MAILBOXFILEPATH(*mailboxDirectory, RECORDATTACHMENTNAME(r))
                                                  : MAILBOXFILEPATH(RECORDATTACHMENTNAME(r));
        // The size is that of the attachment's file, not a value from the record. Without a path
        // it is shown as 0.
        const unsigned long size = copy.empty() ? 0 : GETFILESIZE(copy);
        std::string name;
        LSTRCPY_ORIG_DOCNAME(name, r);
        c.push_back({88, false, name, kBlack});
        char bytes[64];
        std::snprintf(bytes, sizeof bytes, STRING(kBytes), size);
        c.push_back({106, false, bytes, kBlack});
    }
    return c;
}

MainListView& MAINLIST() {
    // One state for the whole program, made at the first call, so the returned reference stays
    // valid and shows later changes at once.
    static MainListView v;
    return v;
}

void MAINLISTREPAINTSELECTED(HWND hwnd) {
    // Painting happens before this returns, and paintList puts the highlight back on the row when
    // the list has the focus.
    RECT row = selectedRow(MAINLIST());
    InvalidateRect(hwnd, &row, TRUE);
    UpdateWindow(hwnd);
}

void MAINLISTREPORT() { REPORTTOFOOTER(MAINLIST().list.sel, MAINLIST().list.count); }

void MAINLISTUPDATEWINDOWMENU(HWND hwnd) {
    HMENU menu = GetMenu(hwnd);
    if (!menu) return;
    const int items = GetMenuItemCount(menu);
    // The Window menu is second from the end; a shorter bar would give a negative position.
    if (items < 2) return;
    const bool gray = COUNTWINDOWS(hwnd) < 2;
    const UINT state = GetMenuState(menu, items - 2, MF_BYPOSITION);
    const bool isGray = (state & (MF_GRAYED | MF_DISABLED)) != 0;
    // Most ticks change nothing, and stopping here spares the menu bar a redraw that would
    // flicker.
    if (isGray == gray) return;
    EnableMenuItem(menu, items - 2, MF_BYPOSITION | (gray ? MF_GRAYED : MF_ENABLED));
    DrawMenuBar(hwnd);
}

void MAINLISTCREATE(HWND hwnd) {
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLADDRBOOK", STRING(kPublicBook), DEFAULT_ADDR_BOOK,
                        sizeof DEFAULT_ADDR_BOOK);
    SETINTERNATIONAL();
    MainListView& v = MAINLIST();
    // Starts from defaults, so nothing of an earlier window, such as tags or a drag in progress,
    // carries over.
    v = MainListView{};
    const SystemFontMetrics m = SYSTEMFONTMETRICS(hwnd);
    v.cw = m.cw;
    v.lh = m.lh;
    // Must come before the count, because folderFile builds its path from CURRENT_FOLDER.
    lstrcpynA(CURRENT_FOLDER, NEW_MAIL, sizeof CURRENT_FOLDER);
    LISTSETCOUNT(v.list, static_cast<int>(GETMAILMESSAGECOUNT(folderFile())));
    MAINLISTREPORT();
}

void MAINLISTSIZE(HWND hwnd, WPARAM kind, int width, int height) {
    MainListView& v = MAINLIST();
    // Only an ordinary size is remembered as the window's place, not a minimised or maximised one.
    if (kind == SIZE_RESTORED) MAINLISTMOVE(hwnd);
    v.width = width;
    v.height = height;
    MAINLISTPLACEFOOTER(hwnd);
    // Takes off the footer (5/4 of a line) and the heading (one line). A height of 400 with lines
    // of 16 leaves 400 - 20 - 16 = 364, which is 22 whole rows.
    v.listHeight = height - v.lh * 5 / 4 - v.lh;
    // A window too small for heading and footer gives a negative height, which must become no
    // rows.
    v.list.rows = v.listHeight > 0 ? v.listHeight / v.lh : 0;
    // Comes last: the refresh works out the horizontal range from the new width.
    MAINLISTREFRESH(hwnd);
}

void MAINLISTPLACEFOOTER(HWND hwnd) {
    MainListView& v = MAINLIST();
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The same 5/4 of a line that MAINLISTSIZE leaves free; the two must change together.
    const int footer = v.lh * 5 / 4;
    if (HWNDFOOTER) MoveWindow(HWNDFOOTER, 0, rc.bottom - footer, rc.right, footer, TRUE);
}

void MAINLISTMOVE(HWND hwnd) {
    // Keeps the last ordinary rectangle while the window is minimised or maximised.
    if (IsIconic(hwnd) || IsZoomed(hwnd)) return;
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return;
    INIPARMS.left = static_cast<std::int16_t>(r.left);
    INIPARMS.top = static_cast<std::int16_t>(r.top);
    INIPARMS.right = static_cast<std::int16_t>(r.right);
    INIPARMS.bottom = static_cast<std::int16_t>(r.bottom);
}

void MAINLISTSETFOCUS(HWND hwnd) {
    MainListView& v = MAINLIST();
    // With the focus already here the row is highlighted, and only the menu may need a change.
    if (v.focus) {
        MAINLISTUPDATEWINDOWMENU(hwnd);
        return;
    }
    // The timer routine updates the Window menu too, the focus being here now.
    timerRoutine(hwnd);
    // Set before the row is invalidated, since paintList adds the highlight only while this is
    // true.
    v.focus = true;
    // Before the first size message there is no row to repaint.
    if (v.width && v.height) {
        RECT r = selectedRow(v);
        InvalidateRect(hwnd, &r, FALSE);
    }
}

void MAINLISTKILLFOCUS(HWND hwnd) {
    MainListView& v = MAINLIST();
    // The row is not highlighted without the focus, so inverting it now would add a highlight
    // instead of removing it.
    if (!v.focus) return;
    v.focus = false;
    invertSelected(hwnd);
}

namespace {
// Paints the band [top, bottom) of the list into dc: the heading where the band
// reaches it, then the rows it covers, read in one read of the folder file.
void paintList(HDC dc, int top, int bottom) {
    MainListView& v = MAINLIST();
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    int first = 0, end = 0;
    // Turns the pixel band into display indexes, first included and end excluded; equal values
    // mean that no row is touched.
    LISTPAINTROWS(v.list, top, bottom, v.lh, first, end);
    if (top < v.lh) drawHeading(dc, v);
    if (first < end) {
        const std::string path = folderFile();
        // Opened so that others may go on reading and writing the folder meanwhile. If it cannot
        // be opened, no rows are drawn.
        DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
        if (file) {
            // The rows in one read of the folder file, and one bindery request per
            // paint, not one per attachment row.
            std::vector<MAILMESSAGE> rows(static_cast<std::size_t>(end - first));
            GETMAILMESSAGEPAGE(path, rows, first, v.list.count, &file);
            const std::string mailboxDirectory = CURRENTMAILBOXDIRECTORY();
            // The vertical position follows the same formula as selectedRow, or the highlight
            // would miss its row.
            for (int p = first; p < end; ++p)
                drawRow(dc, v, rows[static_cast<std::size_t>(p - first)], p, v.lh * (p - v.list.top + 1),
                        mailboxDirectory);
        }
    }
    // Comes after the rows, which are drawn plain. In a window paint the clipping to the invalid
    // area keeps this from inverting a part of the row that was not redrawn and is already
    // highlighted.
    if (v.focus && v.list.count > 0) {
        RECT r = selectedRow(v);
        InvertRect(dc, &r);
    }
    SelectObject(dc, oldFont);
}
}  // namespace

void MAINLISTPAINT(HWND hwnd) {
    // Waiting timer messages are taken out and answered by one run of the routine, however many
    // there are. It runs before BeginPaint so that what a refresh invalidates is painted in this
    // same pass.
    MSG pending;
    bool ticks = false;
    while (PeekMessageA(&pending, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) ticks = true;
    if (ticks) timerRoutine(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paintList(dc, ps.rcPaint.top, ps.rcPaint.bottom);
    EndPaint(hwnd, &ps);
}

void MAINLISTPRINT(HWND, HDC dc) {
    const MainListView& v = MAINLIST();
    // Draws the full height whatever is invalid, and without running the timer routine first.
    paintList(dc, 0, v.height);
}

namespace {
// The tags follow the folder's new count. Tags that no longer fit are gone at once,
// so a refresh while the user reads the error reports nothing more; tag mode then
// ends through its own command.
void adjustTags(HWND hwnd) {
    MainListView& v = MAINLIST();
    switch (v.tags.adjust(v.list.count)) {
    case MessageTags::Adjusted::Lost:
        MESSAGEERRORBOX(hwnd, STRING(kTagError), PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_TAG_ERROR);
        break;
    case MessageTags::Adjusted::NoMemory:
        MEMORYALLOCERROR();
        break;
    case MessageTags::Adjusted::Same:
    // The tags still fit, so tag mode goes on.
    case MessageTags::Adjusted::Shifted:
        return;
    }
    // Tested only now because the message box handles messages while it is open, and tag mode may
    // have ended meanwhile. The command switches the mode, so sending it then would turn tagging
    // on again.
    if (v.tagMode) SendMessageA(hwnd, WM_COMMAND, MAIN_CMD_TAG, 0);
}

// Everything of MAIN_CMD_REFRESH but taking the folder's change stamp, which the caller
// has just done.
void refresh(HWND hwnd, const std::string& path) {
    MainListView& v = MAINLIST();
    if (!v.tagMode) updateMailLogItem(hwnd);
    v.list.hmax = LISTHMAX(v.width, v.cw);
    // The scroll bars, the tags and the footer's report all use the list state set here, so the
    // count comes before them.
    LISTSETCOUNT(v.list, static_cast<int>(GETMAILMESSAGECOUNT(path)));
    setScrollBar(hwnd, SB_VERT, v.list.sel, v.list.last);
    setScrollBar(hwnd, SB_HORZ, v.list.hpos, v.list.hmax);
    if (v.tagMode) adjustTags(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (HWNDFOOTER) InvalidateRect(HWNDFOOTER, nullptr, TRUE);
    MAINLISTREPORT();
    setCaption(hwnd);
}
}  // namespace

void MAINLISTREFRESH(HWND hwnd) {
    const std::string path = folderFile();
    // Remembered before the messages are counted: a change arriving in between is then found at
    // the next tick. The other order would take it as already seen.
    rememberFolder(path);
    refresh(hwnd, path);
}

void MAINLISTSHOWFOLDER(HWND hwnd, const char* folder) {
    lstrcpynA(CURRENT_FOLDER, folder, sizeof CURRENT_FOLDER);
    // Back to the first message before the refresh, as the old folder's positions mean nothing in
    // the new one.
    MAINLIST().list.sel = 0;
    MAINLIST().list.top = 0;
    MAINLISTREFRESH(hwnd);
}

void MAINLISTTIMER(HWND hwnd, UINT_PTR id) {
    // A one-shot timer: it moves the focus here and stops itself. The other one repeats, and
    // commands also call this directly to show their effect without waiting for a tick.
    if (id == MAIN_TIMER_FOCUS) {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        KillTimer(hwnd, MAIN_TIMER_FOCUS);
        return;
    }
    timerRoutine(hwnd);
}

void MAINLISTVSCROLL(HWND hwnd, int request, int thumb) {
    MainListView& v = MAINLIST();
    ListVScroll r = ListVScroll::Other;
    switch (request) {
    case SB_LINEUP: r = ListVScroll::LineUp; break;
    case SB_LINEDOWN: r = ListVScroll::LineDown; break;
    case SB_PAGEUP: r = ListVScroll::PageUp; break;
    case SB_PAGEDOWN: r = ListVScroll::PageDown; break;
    case SB_THUMBPOSITION: r = ListVScroll::Thumb; break;
    case SB_TOP: r = ListVScroll::Top; break;
    case SB_BOTTOM: r = ListVScroll::Bottom; break;
    default: break;
    }
    // Work out the move on a copy: the old highlight goes before anything changes.
    MessageListState next = v.list;
    const ListVScrollResult moved = LISTVSCROLL(next, r, thumb);
    if (!moved.moved) return;
    // Finishes any waiting paint with the old selection first, so the inversion below meets a row
    // that really shows its highlight.
    UpdateWindow(hwnd);
    // The old highlight must go before the rows move, or scrolling would carry it along to a row
    // no longer selected.
    if (v.focus) invertSelected(hwnd);
    v.list = next;
    setScrollBar(hwnd, SB_VERT, v.list.sel);
    // k is how many rows the top moved. With k = 2 and a line height of 16 the rows go up by 32
    // pixels; with 0 just the highlight changes place.
    if (moved.k != 0) {
        UpdateWindow(hwnd);
        // Starts below the heading, which stays still while the rows move.
        RECT band{0, v.lh, v.width, v.lh + v.listHeight};
        ScrollWindow(hwnd, 0, -moved.k * v.lh, &band, &band);
        MAINLISTREPAINTSELECTED(hwnd);
    } else if (v.focus) {
        invertSelected(hwnd);
    }
    MAINLISTREPORT();
}

void MAINLISTHSCROLL(HWND hwnd, int request, int thumb) {
    MainListView& v = MAINLIST();
    ListHScroll r = ListHScroll::Other;
    switch (request) {
    case SB_LINELEFT: r = ListHScroll::LineLeft; break;
    case SB_PAGELEFT: r = ListHScroll::PageLeft; break;
    case SB_LINERIGHT: r = ListHScroll::LineRight; break;
    case SB_PAGERIGHT: r = ListHScroll::PageRight; break;
    case SB_THUMBPOSITION: r = ListHScroll::Thumb; break;
    case SB_LEFT: r = ListHScroll::Leftmost; break;
    default: break;
    }
    // Changes the list directly, unlike the vertical case: the selection stays on its row, so no
    // old highlight has to be removed first.
    const int t = LISTHSCROLL(v.list, r, thumb);
    if (t == 0) return;
    setScrollBar(hwnd, SB_HORZ, v.list.hpos);
    UpdateWindow(hwnd);
    // Starts at the top, because the headings must move with their columns. The highlighted pixels
    // move sideways with the row, and the paint inverts just the uncovered strip.
    RECT band{0, 0, v.width, v.lh * 5 / 4 + v.listHeight};
    ScrollWindow(hwnd, -t * v.cw, 0, &band, &band);
    UpdateWindow(hwnd);
    MAINLISTREPORT();
}

// Gives the full display index for a thumb request, which comes either from the bar itself, with
// 16 bits of position, or from MAINLISTTHUMBREQUEST, with the whole index. Requests without a
// position give 0.
int MAINLISTTHUMB(HWND hwnd, int bar, WPARAM wParam) {
    bool& dragging = MAINLIST().dragging[bar == SB_VERT ? 1 : 0];
    const int request = LOWORD(wParam);
    // A drag starts with thumb tracking and ends with the thumb position.
    if (request == SB_THUMBTRACK) dragging = true;
    // Read before the flag is cleared below, so the message that ends a drag still counts as the
    // bar's own.
    const bool fromBar = dragging;
    if (request == SB_THUMBPOSITION || request == SB_ENDSCROLL) dragging = false;
    if (request != SB_THUMBTRACK && request != SB_THUMBPOSITION) return 0;
    if (fromBar) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        // The message holds the low 16 bits of what the bar holds; anything else
        // was not the bar's own drag.
        if (GetScrollInfo(hwnd, bar, &si) && static_cast<WORD>(si.nTrackPos) == HIWORD(wParam))
            return si.nTrackPos;
    }
    // For a request the program built itself: everything above the low 16 bits is the index, so
    // 70000 comes back whole.
    return static_cast<int>(wParam >> 16);
}

WPARAM MAINLISTTHUMBREQUEST(long displayIndex) {
    // Passing through 32 unsigned bits keeps a negative index from filling the upper bits of the
    // parameter.
    return SB_THUMBPOSITION | static_cast<WPARAM>(static_cast<std::uint32_t>(displayIndex)) << 16;
}

void MAINLISTKEYDOWN(HWND hwnd, WPARAM key) {
    const bool tag = MAINLIST().tagMode;
    // Sent, so the command has finished when the key handler goes on.
    auto command = [hwnd](int id) { SendMessageA(hwnd, WM_COMMAND, id, 0); };
    switch (key) {
    case VK_RETURN: command(tag ? MAIN_CMD_TAGONE : MAIN_CMD_READ); break;
    case VK_ESCAPE:
        // Esc leaves tag mode first; it takes another press to go back to the inbox.
        if (tag) command(MAIN_CMD_TAG);
        else if (!isInbox(CURRENT_FOLDER)) command(MAIN_CMD_INBOX);
        break;
    case VK_SPACE:
        if (tag) command(MAIN_CMD_TAGONE);
        break;
    case VK_PRIOR: MAINLISTVSCROLL(hwnd, SB_PAGEUP, 0); break;
    case VK_NEXT: MAINLISTVSCROLL(hwnd, SB_PAGEDOWN, 0); break;
    case VK_END: MAINLISTVSCROLL(hwnd, SB_BOTTOM, 0); break;
    // Home resets both directions, while End moves only down the list.
    case VK_HOME:
        MAINLISTVSCROLL(hwnd, SB_TOP, 0);
        MAINLISTHSCROLL(hwnd, SB_LEFT, 0);
        break;
    case VK_LEFT: MAINLISTHSCROLL(hwnd, SB_PAGELEFT, 0); break;
    case VK_RIGHT: MAINLISTHSCROLL(hwnd, SB_PAGERIGHT, 0); break;
    case VK_UP: MAINLISTVSCROLL(hwnd, SB_LINEUP, 0); break;
    case VK_DOWN: MAINLISTVSCROLL(hwnd, SB_LINEDOWN, 0); break;
    case VK_INSERT: command(MAIN_CMD_CREATE); break;
    // Posted, unlike the other commands, so this key message is finished before help opens.
    case VK_F1: PostMessageA(hwnd, WM_COMMAND, MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd)); break;
    default: break;
    }
}

void MAINLISTMOUSE(HWND hwnd, int y, WPARAM keys, bool doubleClick) {
    MainListView& v = MAINLIST();
    const int row = LISTROWATY(v.list, y, v.lh);
    // A click moves the selection as a thumb request would, so highlight, scroll bar and footer
    // follow by the same path.
    if (row != v.list.sel) MAINLISTVSCROLL(hwnd, SB_THUMBPOSITION, row);
    const bool modifier = (keys & (MK_CONTROL | MK_SHIFT)) != 0;
    if (!v.tagMode && modifier) SendMessageA(hwnd, WM_COMMAND, MAIN_CMD_TAG, 0);
    // Tests the mode again, because the command above may just have turned it on: the first click
    // with Ctrl or Shift then both enters tag mode and acts on the clicked message.
    if (v.tagMode && modifier) SendMessageA(hwnd, WM_COMMAND, MAIN_CMD_TAGONE, 0);
    if (doubleClick) SendMessageA(hwnd, WM_COMMAND, v.tagMode ? MAIN_CMD_TAGONE : MAIN_CMD_READ, 0);
}
