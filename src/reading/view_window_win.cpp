/*
 * Shows one mail message in its own top-level window, with a painted header above a read-only edit
 * control that holds the body. VIEWMAILMESSAGE finds or makes the window; WM_CREATE allocates a
 * VIEWSTATE, hangs it on the window and loads the message, and WM_DESTROY frees it. Keys typed in
 * the body reach NOEDITWNDPROC, which posts them to the parent as the same WM_COMMAND numbers the
 * menu uses, and command() carries them out. Next, Previous and Delete change the position in the
 * shared state and load again, so one window can walk through a folder. Closing frees the state at
 * once, so nothing may use it after a call that can close the window.
 */
#include "reading/view_window_win.h"

#include "shell/gdi_win.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "addressing/nickname_dialogs_win.h"
#include "compose/create_window_win.h"
#include "compose/file_message_win.h"
#include "netware/bindery.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "reading/attachment_window_win.h"
#include "platform/help/help_contexts.h"
#include "reading/message_status.h"
#include "reading/print_export_win.h"
#include "reading/reply_forward.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/main_list_win.h"
#include "shell/menu_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "store/text_utils.h"

int VIEWWINDOWCOUNTER = 0;

namespace {
constexpr const char* kClass = VIEW_WINDOW_CLASS;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// String numbers handed to STRING. Those whose text holds %s or %u serve as printf formats, so the
// placeholders in the resource must agree in number and type with the arguments at the place of
// use.
constexpr unsigned kTitle = 48;            // "Message:  %s"
constexpr unsigned kFolderLabel = 53;      // "Folder:"
constexpr unsigned kPosition = 54;         // "Message %u of %u"
constexpr unsigned kToLabel = 55;          // "To:"
constexpr unsigned kFromLabel = 56;        // "From:"
constexpr unsigned kSubjectLabel = 57;     // "Subject:"
constexpr unsigned kMessageLabel = 58;     // "Message:"
constexpr unsigned kAttachedFile = 98;     // "Attached File:  %s"
constexpr unsigned kRegistered = 145;      // "(Registered)"

// Slot 0 of the window's extra bytes holds the state and owns it. It is null until create stores
// the pointer and again once destroy has taken it back, so every message handler has to test it.
VIEWSTATE* stateOf(HWND hwnd) { return reinterpret_cast<VIEWSTATE*>(GetWindowLongPtrA(hwnd, 0)); }


bool hasAttachment(const VIEWSTATE& v) { return v.record && !RECORDATTACHMENTNAME(*v.record).empty(); }

// A GDI object selected into a DC for the life of a scope.
class Selected {
public:
    // SelectObject returns the object it replaces; keeping that lets the destructor put it back on
    // any way out of the scope. A copy would restore twice, hence the deleted copy operations.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// TA_BOTTOM makes y the lower edge of the text, so a row at 3 * h fills the line that ends there.
// The alignment stays set in the DC afterwards; paintHeader puts the old one back.
void drawText(HDC dc, int x, int y, UINT align, const std::string& text) {
    SetTextAlign(dc, align | TA_BOTTOM);
    TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
}
void label(HDC dc, int x, int y, const std::string& text) { drawText(dc, x, y, TA_RIGHT, text); }
void value(HDC dc, int x, int y, const std::string& text) { drawText(dc, x, y, TA_LEFT, text); }

// The first snprintf measures, the second writes. "%s (%s)" with "Ann" and "ann1" measures 10, so
// 11 bytes are allocated for the closing zero and the string is then cut to 10. A format with
// fewer placeholders ignores the spare arguments; an error or an empty result gives an empty
// string.
std::string formatted(const char* format, const std::string& a, const std::string& b = {},
                      const std::string& c = {}) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str());
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str(), c.c_str());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string ownName() {
    return formatted("%s (%s @ %s)", CURRENT_FULLNAME, CURRENT_USER, CURRENT_SERVER);
}

std::string subjectOf(const VIEWSTATE& v) { return std::string(FIELDTEXT(v.record->subject)); }

// An icon has room for little text, so it carries the bare subject. Both load and layout call
// this: the subject changes with the message, the form with minimising and restoring, which arrive
// as WM_SIZE.
void setTitle(HWND hwnd, const VIEWSTATE& v) {
    const std::string subject = subjectOf(v);
    const std::string title = IsIconic(hwnd) ? subject : formatted(STRING(kTitle), subject);
    SetWindowTextA(hwnd, title.c_str());
}

// The header: top row, rule, the framed To/From/Subject box and the row above the
// body. Labels are right-aligned and values left-aligned, each ending at its y.
void paintHeader(HDC dc, const VIEWSTATE& v) {
    if (!v.record) return;
    const MAILMESSAGE& r = *v.record;
    // The header is laid out in units of the system font: w is a character width, h a line height,
    // W the client width from the last WM_SIZE.
    const int w = v.cw, h = v.lh, W = v.width;
    Selected font(dc, GetStockObject(SYSTEM_FONT));
    // Alignment and background colour are saved and put back at the end, because with
    // WM_PRINTCLIENT the DC belongs to the caller.
    const UINT oldAlign = GetTextAlign(dc);
    const COLORREF oldBk = SetBkColor(dc, GRAYCOLOR);

    // With w = 8 and h = 16 the box runs from y 28 to 84 and starts at x 88; the three values end
    // at 48, 64 and 80 inside it. invalidateHeader repeats this rectangle, so the two must change
    // together.
    RECT box{11 * w, 7 * h / 4, W - w, 7 * h / 4 + 7 * h / 2};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    char date[16], time[16];
    BUILDDATE(date, r.date[DATE_MONTH], r.date[DATE_DAY], r.date[DATE_YEAR]);
    BUILDTIME(time, r.date[DATE_HOUR], r.date[DATE_MINUTE]);
    label(dc, 5 * w, h, DATE_STRING);
    value(dc, 6 * w, h, date);
    label(dc, 22 * w, h, TIME_STRING);
    value(dc, 23 * w, h, time);
    label(dc, 42 * w, h, STRING(kFolderLabel));
    value(dc, 43 * w, h, v.folder);
    char position[64];
    // displayIndex counts from 0 and the reader sees it from 1: index 0 of 5 messages reads as 1
    // of 5.
    std::snprintf(position, sizeof position, STRING(kPosition), static_cast<unsigned>(v.displayIndex) + 1u,
                  static_cast<unsigned>(v.count));
    drawText(dc, W - w, h, TA_RIGHT, position);

    MoveToEx(dc, 0, 5 * h / 4, nullptr);
    LineTo(dc, W, 5 * h / 4);

    // With own_mark set the message is the user's own, so the record's user text is the addressee
    // and the user is the sender; otherwise the roles are swapped. A sender for whom SCANAT gives
    // more than 0 is shown without the host, since the user text already holds the address.
    const bool own = r.own_mark == MARK_SET;
    const std::string user(RECORDUSERTEXT(r));
    std::string from;
    if (own) from = ownName();
    else if (SCANAT(user.c_str()) > 0) from = formatted("%s (%s)", std::string(FIELDTEXT(r.from_name)), user);
    else from = formatted("%s (%s @ %s)", std::string(FIELDTEXT(r.from_name)), user, std::string(FIELDTEXT(r.host)));
    label(dc, 10 * w, 3 * h, STRING(kToLabel));
    label(dc, 10 * w, 4 * h, STRING(kFromLabel));
    label(dc, 10 * w, 5 * h, STRING(kSubjectLabel));
    // TextOut fills the background behind the characters, so the values need white inside the box
    // and the rest needs grey again afterwards.
    SetBkColor(dc, kWhite);
    value(dc, 12 * w, 3 * h, own ? user : ownName());
    value(dc, 12 * w, 4 * h, from);
    value(dc, 12 * w, 5 * h, subjectOf(v));
    SetBkColor(dc, GRAYCOLOR);

    // This row ends at 13 * h / 2, the y at which layout puts the top of the body, so the two meet
    // without overlapping.
    label(dc, 10 * w, 13 * h / 2, STRING(kMessageLabel));
    if (hasAttachment(v)) {
        std::string document;
        LSTRCPY_ORIG_DOCNAME(document, r);
        drawText(dc, W - w, 13 * h / 2, TA_RIGHT, formatted(STRING(kAttachedFile), document));
    }
    if (r.registered == REGISTERED_YES) value(dc, 12 * w, 13 * h / 2, STRING(kRegistered));

    SetBkColor(dc, oldBk);
    SetTextAlign(dc, oldAlign);
}

// Covers the parts that differ between messages: with h = 16, y 0 to 16, 28 to 84 and 88 to 104.
// The rule and the To, From and Subject labels stay on screen. Erasing is asked for, or a longer
// old text would show beside a shorter new one.
void invalidateHeader(HWND hwnd, const VIEWSTATE& v) {
    const int w = v.cw, h = v.lh;
    RECT box{11 * w, 7 * h / 4, v.width - w, 7 * h / 4 + 7 * h / 2};
    RECT top{0, 0, v.width, h};
    RECT attachment{0, 13 * h / 2 - h, v.width, 13 * h / 2};
    for (const RECT* r : {&box, &top, &attachment}) InvalidateRect(hwnd, r, TRUE);
}

// An edit control answers WM_GETFONT with null while it uses the system font. The code sets either
// null or the OEM font, so non-zero means the OEM font is on.
bool oemFont(const VIEWSTATE& v) { return SendMessageA(v.edit, WM_GETFONT, 0, 0) != 0; }

// VIEW_CMD_LOAD: the message at the view position into the window.
void load(HWND hwnd, VIEWSTATE& v) {
    void* wait = BEGINWAIT();
    GETMAILMESSAGE(mailFolderPath(v.folder), *v.record, v.text.get(), v.displayIndex, v.count);
    // Each load makes the font follow the message's own mark, so a font chosen with the toggle
    // lasts until a message marked otherwise is loaded. Comparing first avoids a needless redraw.
    const bool fixed = v.record->font_mark == MARK_SET;
    if (fixed && !oemFont(v)) SendMessageA(v.edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(OEM_FIXED_FONT)), TRUE);
    if (!fixed && oemFont(v)) SendMessageA(v.edit, WM_SETFONT, 0, TRUE);
    setTitle(hwnd, v);
    try {
        std::string body;
        body.reserve(TEXT_GRID_SIZE);
        MESSAGEBUFFERTOTEXT(*v.text, body);
        // Stored in the DOS set, shown in the Windows set, in either font.
        OEMTOANSI(body);
        SetWindowTextA(v.edit, body.c_str());
    } catch (const std::bad_alloc&) {
        // The body keeps what it showed; the header still tells which message this is.
    }
    ENDWAIT(wait);
    invalidateHeader(hwnd, v);
}

// Sent, not posted: WM_CLOSE destroys the window and WM_DESTROY frees the VIEWSTATE before this
// returns. Callers must not touch their reference to it afterwards.
void close(HWND hwnd) { SendMessageA(hwnd, WM_CLOSE, 0, 0); }

// Next, Previous and what follows a Delete: the count is read again first, so the
// position follows messages that arrived or went meanwhile. False when the window
// closed because its folder is empty.
bool move(HWND hwnd, VIEWSTATE& v, int command) {
    const long count = GETMAILMESSAGECOUNT(mailFolderPath(v.folder));
    if (count <= 0) {
        close(hwnd);
        return false;
    }
    // Next on index 4 of 5 gives 5 and is clamped back to 4; Previous on 0 stays at 0. After a
    // delete the index is kept, so the following message slides into view, and deleting the last
    // of 5 leaves 4 messages and moves from index 4 to 3.
    long index = v.displayIndex;
    if (command == VIEW_CMD_NEXT) ++index;
    if (command == VIEW_CMD_PREVIOUS && index > 0) --index;
    if (index >= count) index = count - 1;
    v.count = count;
    v.displayIndex = index;
    load(hwnd, v);
    return true;
}

// The main window is told before move, while the state still exists. move runs even when the
// delete failed, which then simply reloads the position; it must stay the last step because an
// empty folder closes the window.
void deleteShown(HWND hwnd, VIEWSTATE& v) {
    if (DELETEMAILMESSAGE(v.folder, v.displayIndex, v.count, false)) {
        NEWMAILUPDATESTAMP = 0;
        if (HWNDMAIN) SendMessageA(HWNDMAIN, WM_TIMER, MAIN_TIMER_TICK, 0);
    }
    move(hwnd, v, VIEW_CMD_DELETE);
}

// Filing moves the message: the window has nothing left to show.
void fileShown(HWND hwnd, VIEWSTATE& v) {
    const VIEWPOSITION at{v.folder, v.displayIndex, v.count};
    if (!FILEMAILMESSAGE(hwnd, at, *v.record)) return;
    NEWMAILUPDATESTAMP = 0;
    if (IsWindow(hwnd)) close(hwnd);
    if (HWNDMAIN) SendMessageA(HWNDMAIN, WM_TIMER, MAIN_TIMER_TICK, 0);
}

// The selection is read before the font change and set again after it, so the reader keeps the
// marked text.
void toggleFont(VIEWSTATE& v) {
    DWORD start = 0, end = 0;
    SendMessageA(v.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const WPARAM font = oemFont(v) ? 0 : reinterpret_cast<WPARAM>(GetStockObject(OEM_FIXED_FONT));
    SendMessageA(v.edit, WM_SETFONT, font, TRUE);
    SendMessageA(v.edit, EM_SETSEL, start, end);
}

// Stores the client size that paintHeader needs and fits the body below the header. For 640 by 400
// with cw 8 and lh 16 the body gets x 8, y 104, width 624 and height 288, ending at 392 with half
// a line free below.
void layout(HWND hwnd, VIEWSTATE& v, WPARAM kind, int width, int height) {
    (void)kind;
    setTitle(hwnd, v);
    v.width = width;
    v.height = height;
    DWORD start = 0, end = 0;
    SendMessageA(v.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    MoveWindow(v.edit, v.cw, 13 * v.lh / 2, width - 2 * v.cw, height - 14 * v.lh / 2, TRUE);
    SendMessageA(v.edit, EM_SETSEL, start, end);
}

DateTimeTexts shownDate(const std::array<std::uint8_t, 5>& date) { return {RECORDDATETEXT(date), RECORDTIMETEXT(date)}; }

// The quoted reply and the forward: a copy of the message and its text in buffers
// of their own, which the create window reads while it is made.
void handOverQuoted(VIEWSTATE& v, AnswerKind kind) {
    std::unique_ptr<MAILMESSAGE> copy;
    std::unique_ptr<MESSAGETEXT> text;
    try {
        copy = std::make_unique<MAILMESSAGE>();
        text = std::make_unique<MESSAGETEXT>();
    } catch (const std::bad_alloc&) {
        return;
    }
    // The answer is built into the copies, leaving the message on display unchanged while the
    // reader goes on with it.
    buildQuotedAnswer(*v.record, *v.text, isMailLog(v.folder), kind, shownDate, *copy, *text);
    // The handle is remembered so that destroy can hand the focus to the answer if it is still
    // open.
    v.lastCreate = CREATEMAILMESSAGE(v.edit, copy.get(), text.get(), {}, {}, false);
}

// Reply, or in the mail log Resend: the logged message goes out again as it was.
void reply(HWND hwnd, VIEWSTATE& v) {
    if (isMailLog(v.folder)) {
        v.lastCreate = CREATEMAILMESSAGE(v.edit, v.record.get(), v.text.get(), {}, {}, false);
        return;
    }
    // Yes quotes the message, No starts an answer without its text, and any other result, such as
    // cancelling, opens nothing.
    switch (askIncludeMessage(hwnd, INIPARMS.replyDefault)) {
    case VL_IDYES:
        handOverQuoted(v, AnswerKind::Reply);
        break;
    case VL_IDNO: {
        std::unique_ptr<MAILMESSAGE> copy;
        try {
            copy = std::make_unique<MAILMESSAGE>();
        } catch (const std::bad_alloc&) {
            return;
        }
        buildUnquotedReply(*v.record, *copy);
        // The two windows share the screen, the message above the answer.
        v.lastCreate = CREATEMAILMESSAGE(hwnd, copy.get(), nullptr, {}, {}, true);
        break;
    }
    default:
        break;
    }
}

// Posted, so the current message finishes before the main window acts. Without a main window the
// command is dropped.
void postToMain(WPARAM command, LPARAM param) {
    if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, command, param);
}

// Several cases can free the state by closing the window, so nothing after the switch may use v.
// The result is 0 except for a print that failed, which gives 1.
LRESULT command(HWND hwnd, VIEWSTATE& v, int id, LPARAM lParam) {
    switch (id) {
    case VIEW_CMD_EXIT: close(hwnd); break;
    case VIEW_CMD_DELETE: deleteShown(hwnd, v); break;
    case VIEW_CMD_FILE: fileShown(hwnd, v); break;
    case VIEW_CMD_PRINT:
        // A non-zero parameter prints without the closing box; the result says failed.
        if (!v.record || !v.text) return 1;
        // A menu item arrives with lParam 0 and so prints with the closing box.
        return PRINTMAILMESSAGE(*v.record, *v.text, lParam == 0) ? 0 : 1;
    case VIEW_CMD_EXPORT:
        if (v.record && v.text) EXPORTMAILMESSAGE(*v.record, *v.text);
        break;
    case VIEW_CMD_NEXT:
    case VIEW_CMD_PREVIOUS: move(hwnd, v, id); break;
    case VIEW_CMD_COPY: SendMessageA(v.edit, WM_COPY, 0, 0); break;
    case VIEW_CMD_SELECTALL: SendMessageA(v.edit, EM_SETSEL, 0, 32767); break;
    case VIEW_CMD_FONT: toggleFont(v); break;
    case VIEW_CMD_REPLY: reply(hwnd, v); break;
    case VIEW_CMD_FORWARD: handOverQuoted(v, AnswerKind::Forward); break;
    case VIEW_CMD_NICKNAME:
        // The sender's user text as it stands: a whole address, or a login name.
        if (v.record) DOCREATENICKNAMEDLG(HINST, hwnd, std::string(RECORDUSERTEXT(*v.record)).c_str());
        break;
    case VIEW_CMD_KEYSHELP:
        // Has to be set before the post, because the main window opens help at whatever HELPCAT
        // holds when it handles the command.
        HELPCAT = HELP_READING_KEYS;
        postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd));
        break;
    case VIEW_CMD_HELP: postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd)); break;
    case VIEW_CMD_HELPINDEX: postToMain(MAIN_CMD_HELPINDEX, reinterpret_cast<LPARAM>(hwnd)); break;
    case VIEW_CMD_ABOUT: postToMain(MAIN_CMD_ABOUT, 0); break;
    case VIEW_CMD_NEXTWINDOW: NEXTWINDOW(hwnd); break;
    case VIEW_CMD_PREVIOUSWINDOW: PREVIOUSWINDOW(hwnd); break;
    case VIEW_CMD_WINDOWLIST: DOWINDOWLISTDLG(HINST, hwnd); break;
    case VIEW_CMD_HANDBACK:
        // SetFocus on the view passes on to the body through WM_SETFOCUS; the next Tab there
        // returns the focus to this field.
        v.handBack = reinterpret_cast<HWND>(lParam);
        SetFocus(hwnd);
        break;
    case VIEW_CMD_LOAD: load(hwnd, v); break;
    case VIEW_CMD_VIEWATTACH: VIEWMAILMESSAGEATTACHMENT(hwnd); break;
    case VIEW_CMD_RECEIVEATTACH: RECEIVEMAILMESSAGEATTACHMENT(hwnd); break;
    case VIEW_CMD_DELETEATTACH: DELETEMAILMESSAGEATTACHMENT(hwnd); break;
    case VIEW_CMD_PRINTATTACH: PRINTMAILMESSAGEATTACHMENT(hwnd); break;
    default: break;
    }
    return 0;
}

// After the first paint of a visible window: an unread message is read now.
void markRead(HWND hwnd, VIEWSTATE& v) {
    // A window can be created without WS_VISIBLE just to run a command; its message then stays
    // unread.
    if (!v.record || !marksReadWhenShown(*v.record, v.folder) || !IsWindowVisible(hwnd)) return;
    // Set first: a box shown while marking repaints the window, and must not
    // mark it (and post its receipt) a second time.
    v.record->status = STATUS_READ;
    void* wait = BEGINWAIT();
    UPDATEMESSAGEREAD(v.folder, v.displayIndex, v.count);
    ENDWAIT(wait);
}

// Creation: the state with its two buffers, the body with its subclass, the
// message. False when memory ran out; the window then closes unseen.
bool create(HWND hwnd, const VIEWCREATEPARAMS& p) {
    std::unique_ptr<VIEWSTATE> v;
    try {
        v = std::make_unique<VIEWSTATE>();
        v->record = std::make_unique<MAILMESSAGE>();
        v->text = std::make_unique<MESSAGETEXT>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Copies the full array, so the folder field in the parameters must be at least as large as
    // the one in the state; the last byte is forced to zero to bound the name.
    std::memcpy(v->folder, p.folder, sizeof v->folder);
    v->folder[sizeof v->folder - 1] = '\0';
    v->displayIndex = p.displayIndex;
    v->count = p.count;

    const SystemFontMetrics m = SYSTEMFONTMETRICS(hwnd);
    v->cw = m.cw;
    v->lh = m.lh;

    VIEWSTATE& s = *v;
    // Stored before the edit control is made, because creating a child can already send messages
    // to this window. Handlers may therefore meet a state whose edit is still null.
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(v.release()));
    // Read-only as well as subclassed: the control's own keys (Shift+Ins pastes)
    // never reach the subclass as the messages it swallows.
    s.edit = CreateWindowA("edit", "",
                           WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                               ES_AUTOVSCROLL | ES_READONLY,
                           0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(VIEW_BODY), HINST, nullptr);
    // SetWindowLongPtr returns the control's former procedure, which NOEDITWNDPROC calls for
    // whatever it lets through. The control has no size yet; layout gives it one at the first
    // WM_SIZE.
    s.subclass = NOEDITWNDPROC;
    s.control = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.subclass)));
    // Needs the edit control, since the font and the text are sent to it.
    load(hwnd, s);

    HMENU menu = GetMenu(hwnd);
    if (isMailLog(s.folder)) MENUSETCOMMANDTEXT(menu, VIEW_CMD_REPLY, MENU_RESEND_TEXT);
    DrawMenuBar(hwnd);
    return true;
}

// The slot is cleared first, so messages sent while the body is being destroyed find no state. The
// control's own procedure is put back before it goes, and lastCreate is read before the state is
// freed.
void destroy(HWND hwnd) {
    std::unique_ptr<VIEWSTATE> v(stateOf(hwnd));
    SetWindowLongPtrA(hwnd, 0, 0);
    if (!v) return;
    if (v->edit) {
        SetWindowLongPtrA(v->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(v->control));
        DestroyWindow(v->edit);
    }
    HWND next = IsWindow(v->lastCreate) ? v->lastCreate : HWNDMAIN;
    v.reset();
    if (next && IsWindow(next)) SetFocus(next);
}

// The class is checked before the state is fetched, since other windows give their extra bytes
// other meanings. The count is part of the identity: a window showing index 3 of 10 does not match
// a request for index 3 of 11.
bool sameView(HWND w, const char* folder, long displayIndex, long count) {
    char name[32];
    if (!GetClassNameA(w, name, sizeof name) || lstrcmpiA(name, kClass) != 0) return false;
    const VIEWSTATE* v = VIEWSTATEOF(w);
    return v && NAMESEQUAL(v->folder, folder) && v->displayIndex == displayIndex && v->count == count;
}
}  // namespace

HWND VIEWMAILMESSAGE(HWND main, const char* folder, long displayIndex, long count, WORD styleLow,
                     WORD styleHigh) {
    // The children of the desktop are the top-level windows, among them the view windows of this
    // program.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!sameView(w, folder, displayIndex, count)) continue;
        if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
        SetFocus(w);
        return w;
    }
    VIEWCREATEPARAMS p{};
    lstrcpynA(p.folder, folder, sizeof p.folder);
    p.displayIndex = displayIndex;
    p.count = count;
    // Uses the counter before it is raised: with a caption of 20 pixels the first window stands at
    // 20, the tenth at 200 and the eleventh at 20 again.
    const int y = GetSystemMetrics(SM_CYCAPTION) * (VIEWWINDOWCOUNTER % 10 + 1);
    ++VIEWWINDOWCOUNTER;
    // WS_CLIPCHILDREN keeps the erasing and painting of the header off the body.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | MAKELONG(styleLow, styleHigh);
    HINSTANCE instance = main ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main, GWLP_HINSTANCE)) : HINST;
    // The parameters may live on the stack, because WM_CREATE is handled before CreateWindow
    // returns.
    return CreateWindowA(kClass, "", style, 0, y, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &p);
}

LRESULT CALLBACK VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    VIEWSTATE* v = stateOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // A failed creation still yields a window handle. The posted close is handled later with a
        // null state, which the close and destroy paths accept.
        if (!create(hwnd, *static_cast<const VIEWCREATEPARAMS*>(cs->lpCreateParams)))
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    case WM_SIZE:
        if (v) layout(hwnd, *v, wParam, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        // The frame never keeps the focus; the body must have it for NOEDITWNDPROC to see the
        // keys.
        if (v && v->edit) SetFocus(v->edit);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_VIEW_WINDOW;
        break;
    case WM_RBUTTONDOWN:
        close(hwnd);
        return 0;
    case WM_WININICHANGE:
        // The header builds its date and time texts at each paint, so repainting is enough to show
        // new regional settings.
        SETINTERNATIONAL();
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_INITMENUPOPUP:
        // The File pop-up itself: the Attachment sub-menu stands first in it and is
        // first in its own parent too.
        if (v && !HIWORD(lParam) && reinterpret_cast<HMENU>(wParam) == GetSubMenu(GetMenu(hwnd), 0))
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), 0,
                           MF_BYPOSITION | (hasAttachment(*v) ? MF_ENABLED : MF_GRAYED));
        return 0;
    case WM_CTLCOLORSTATIC:
        // A read-only edit control asks for the colours of a static one; the body
        // stays a white page of text.
        if (v && reinterpret_cast<HWND>(lParam) == v->edit) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            // System colour brushes belong to Windows, so returning this one leaves nothing to
            // delete.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a state, or Windows would go on sending
        // WM_PAINT. Marking as read waits until EndPaint, as it may show a box.
        HDC dc = BeginPaint(hwnd, &ps);
        if (v) paintHeader(dc, *v);
        EndPaint(hwnd, &ps);
        if (v) markRead(hwnd, *v);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (v) paintHeader(reinterpret_cast<HDC>(wParam), *v);
        return 0;
    case WM_COMMAND:
        if (v) return command(hwnd, *v, LOWORD(wParam), lParam);
        return 0;
    case WM_CLOSE:
        // The list selects the message last shown here.
        if (v && HWNDMAIN)
            PostMessageA(HWNDMAIN, WM_VSCROLL, MAINLISTTHUMBREQUEST(v->displayIndex), 0);
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        destroy(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK NOEDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    HWND view = GetParent(hwnd);
    VIEWSTATE* v = stateOf(view);
    // True while the control is being set up and once destroy has cleared the slot; there is no
    // former procedure to call then.
    if (!v || !v->control) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Posted, so the control finishes its key message before a command such as Delete can close
    // the view and destroy the control.
    auto command = [view](int id) { PostMessageA(view, WM_COMMAND, static_cast<WPARAM>(id), 0); };
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (msg) {
    // Keys that return 0 stop here. The others, such as the arrows, go on to the control and move
    // the caret or the text.
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_TAB:
            // The field is cleared as it is used, so one handover serves one Tab; further Tabs do
            // nothing until the next.
            if (v->handBack) {
                SetFocus(std::exchange(v->handBack, nullptr));
            }
            return 0;
        case VK_ESCAPE: PostMessageA(view, WM_CLOSE, 0, 0); return 0;
        case VK_DELETE: command(VIEW_CMD_DELETE); return 0;
        case VK_F1: postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd)); break;
        case VK_F2: command(VIEW_CMD_VIEWATTACH); return 0;
        case VK_F3: command(VIEW_CMD_REPLY); return 0;
        case VK_F4: command(VIEW_CMD_FORWARD); return 0;
        case VK_F5: command(VIEW_CMD_RECEIVEATTACH); return 0;
        case VK_F6:
            // Ctrl is tested first and wins when Shift is down as well.
            command(ctrl ? VIEW_CMD_WINDOWLIST : shift ? VIEW_CMD_PREVIOUSWINDOW : VIEW_CMD_NEXTWINDOW);
            return 0;
        case VK_F7: command(VIEW_CMD_NICKNAME); return 0;
        case VK_F9:
            if (shift) command(VIEW_CMD_FILE);
            return 0;
        default: break;
        }
        break;
    case WM_CHAR:
        // Taken as characters, so the keys of the main block and of the number pad both work. All
        // other characters are swallowed.
        if (wParam == '+') command(VIEW_CMD_NEXT);
        else if (wParam == '-') command(VIEW_CMD_PREVIOUS);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_BACK) return 0;  // Alt+Backspace would undo
        break;
    // WM_COPY is absent from these, so the Copy command still reaches the control.
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
        return 0;
    case WM_SETFOCUS:
        // Puts the window's own topic back after the editing keys help or another window has
        // changed HELPCAT.
        HELPCAT = HELP_VIEW_WINDOW;
        break;
    default:
        break;
    }
    return CallWindowProcA(v->control, hwnd, msg, wParam, lParam);
}
