/*
 * Runs the window where a message's recipients are picked: chosen recipients on the left, a book's
 * available lines on the right and buttons below. The recipients live in the create window's
 * COMPOSESTATE, looked up anew through its handle, while ADDRESSSTATE keeps the child windows, the
 * book shown and the focus memory. Menu and button commands pass through addressProc to command;
 * adding, changing and removing are sent on to the list that last had the focus, where listProc
 * acts on them. Closing with changes pending goes through okWindow, which refreshes the create
 * window's To field first.
 */
#include "addressing/address_window_win.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "addressing/address_books.h"
#include "addressing/address_books_win.h"
#include "addressing/mailing_list_file.h"
#include "addressing/nickname_dialogs_win.h"
#include "addressing/recipient_list.h"
#include "addressing/save_list_win.h"
#include "compose/compose_state_win.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/gdi_win.h"
#include "shell/menu_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "shell/window_state_win.h"
#include "store/dialog_fields_win.h"

namespace {
constexpr const char* kClass = "ZRWinAddress";
constexpr unsigned kCaption = 50;          // "Select Message Recipients"
constexpr unsigned kSelectedTitle = 61;    // "Selected Recipients"
constexpr unsigned kBookTitle = 62;        // "%s Address Book"
constexpr unsigned kDeleteList = 120;      // "Mailing List will be Deleted:  %s"
constexpr unsigned kClearRecipients = 133; // "The current mailing list will be cleared.\rContinue?"
// "&OK" (143), "&To" (125), "&CC" (126), "&BCC" (127), "&Delete" (128)
constexpr unsigned kButtonTexts[ADDRESS_BUTTONS] = {143, 125, 126, 127, 128};
// The button arrays run in parallel: one index stands for the same button in its text, id, command
// and x, so a new button needs an entry at the same place in each.
constexpr int kButtonIds[ADDRESS_BUTTONS] = {ADDRESS_OK_BUTTON, ADDRESS_TO_BUTTON, ADDRESS_CC_BUTTON,
                                             ADDRESS_BCC_BUTTON, ADDRESS_DELETE_BUTTON};
constexpr int kButtonCommands[ADDRESS_BUTTONS] = {ADDRESS_CMD_OK, ADDRESS_CMD_TO, ADDRESS_CMD_CC,
                                                  ADDRESS_CMD_BCC, ADDRESS_CMD_DELETE};
// x of each button in sixteenths of the client width.
constexpr int kButtonX[ADDRESS_BUTTONS] = {1, 4, 7, 10, 13};
constexpr int kFileMenu = 0;
constexpr int kSortMenu = 3;

COMPOSESTATE* compose(const ADDRESSSTATE& s) { return GETCOMPOSESTATE(s.createWindow); }

// After a box or dialog: closing the create window meanwhile takes this window and
// its state with it.
bool stillOpen(HWND hwnd, const ADDRESSSTATE& s) { return GETADDRESSSTATE(hwnd) == &s; }

int box(HWND owner, const char* text, unsigned style, std::uint32_t help) {
    return MESSAGEERRORBOX(owner, text, PROGRAM_NAME_HEADER, style, help);
}

int count(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)); }
int selection(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }
int addLine(HWND list, const std::string& line) {
    return static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
}

// Selects the line at the place given, kept between the top visible line and the last.
void keepSelection(HWND list, int at) {
    // After a deletion the line that moved up takes the selection. With 5 lines left, the top at 0
    // and at 5, because the last of 6 was deleted, max gives 5 and min brings it back to 4. An
    // empty list gets -1, which clears the selection.
    const int n = count(list);
    if (n <= 0) {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(std::min(std::max(at, top), n - 1)), 0);
}

struct Place {
    int x, y, width, height;
};
struct Layout {
    Place selected, available;
    std::array<Place, ADDRESS_BUTTONS> buttons;
};

// x, y, width, height of every child, from the character grid and the client size.
Layout layout(const ADDRESSSTATE& s) {
    const int c = s.charWidth, h = s.lineHeight, W = s.clientWidth, H = s.clientHeight;
    Layout l{};
    // With W 640, H 400, c 8 and h 16 the lists are 304 by 320 at x 8 and 328, y 32, and end at
    // 352. The buttons start at 360, are 80 by 32 and leave half a line below them. The 2 * h
    // above the lists is the band paintTitles draws in.
    l.selected = {c, 2 * h, W / 2 - 2 * c, H - 5 * h};
    l.available = {W / 2 + c, 2 * h, W / 2 - 2 * c, H - 5 * h};
    for (int i = 0; i < ADDRESS_BUTTONS; ++i)
        l.buttons[static_cast<std::size_t>(i)] = {kButtonX[i] * W / 16, H - 5 * h / 2, W / 8, 2 * h};
    return l;
}

void place(HWND child, const Place& p) {
    // A client area under five lines high, as in a minimised window, gives the lists a negative
    // height; width and height are held at 0 or more.
    MoveWindow(child, p.x, p.y, std::max(p.width, 0), std::max(p.height, 0), TRUE);
}

void paintTitles(const ADDRESSSTATE& s, HDC dc) {
    const int c = s.charWidth, h = s.lineHeight, W = s.clientWidth;
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const COLORREF oldBk = SetBkColor(dc, GRAYCOLOR);
    const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
    const char* selected = STRING(kSelectedTitle);
    TextOutA(dc, c + (W / 2 - 2 * c) / 2, h / 2, selected, lstrlenA(selected));
    char bookTitle[200];
    std::snprintf(bookTitle, sizeof bookTitle, STRING(kBookTitle), s.book.c_str());
    TextOutA(dc, W / 2 + c + (W / 2 - 2 * c) / 2, h / 2, bookTitle, lstrlenA(bookTitle));
    SetTextAlign(dc, oldAlign);
    SetBkColor(dc, oldBk);
    SelectObject(dc, oldFont);
}

void refillAvailable(ADDRESSSTATE& s) {
    static const RECIPIENTLIST none;
    const COMPOSESTATE* c = compose(s);
    // A selection saved from the former contents would mean nothing in the new ones; 0 makes the
    // list select its first line when it next gets the focus.
    s.availableSaved = 0;
    // Last: a server that cannot be reached is reported in a box.
    BUILDAVAILRECIPLIST(s.available, s.book, c ? c->recipients : none);
}

// The book's name goes into the title band before its lines are read.
void showBook(ADDRESSSTATE& s, std::string_view book, HWND hwnd) {
    // The name is cut to 49 characters. The band repainted is the two lines above the lists, and
    // UpdateWindow paints it at once instead of after the refill, which may have to attach to a
    // server or show a box.
    s.book = std::string(book.substr(0, 49));
    RECT band{0, 0, s.clientWidth, 2 * s.lineHeight};
    InvalidateRect(hwnd, &band, TRUE);
    UpdateWindow(hwnd);
    refillAvailable(s);
}

void showSelected(ADDRESSSTATE& s, const RECIPIENTENTRY& entry) {
    std::string display;
    ADDRESSENTRYTOLIST(entry, display);
    addLine(s.selected, display);
}

// ---- the available list --------------------------------------------------------

// Removes a chosen member's own line, where the book on display lists it.
void dropMemberLine(ADDRESSSTATE& s, std::string_view address) {
    if (ADDRESSBOOKSERVER(s.book).empty()) return;
    std::string name, fullName;
    if (!FINDUSER(name, fullName, address, s.book)) return;
    // The line is rebuilt in the order in force and with the list's cut, as when the list was
    // filled; the exact search would miss it on a difference.
    const std::string line = AVAILABLELISTLINE(s.available, name, fullName);
    const LRESULT at = SendMessageA(s.available, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(line.c_str()));
    if (at != LB_ERR) SendMessageA(s.available, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
}

void addChosen(ADDRESSSTATE& s, unsigned kind) {
    HWND list = s.available;
    const int at = selection(list);
    if (count(list) <= 0 || at < 0) return;
    const std::string line = listLineText(list, at);
    COMPOSESTATE* c = compose(s);
    if (line.empty() || !c) return;
    void* wait = BEGINWAIT();
    ADDEDRECIPIENTS added;
    ADDAVAILABLELINE(line, s.book, USERSORTBYFLAG, kind, c->recipients, added);
    s.changed = true;
    if (!added.expandedList.empty()) s.lastList = added.expandedList;
    // The chosen line goes also when nothing could be added from it.
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    // The chosen line is already gone by now: dropMemberLine deletes other lines, and a deletion
    // by at after that could hit the wrong one. The places in added.entries stay good as long as
    // the loop leaves c->recipients alone.
    for (std::size_t i : added.entries) {
        const RECIPIENTENTRY& entry = c->recipients[i];
        showSelected(s, entry);
        if (added.members) dropMemberLine(s, RECIPIENTTEXT(entry));
    }
    keepSelection(list, at);
    ENDWAIT(wait);
}

// Only personal lists can be deleted here; anything else beeps.
void deleteChosenList(ADDRESSSTATE& s, HWND hwnd) {
    HWND list = s.available;
    const int at = selection(list);
    const std::string name = at < 0 ? std::string() : AVAILABLELINENAME(listLineText(list, at), USERSORTBYFLAG);
    // "##STAFF" passes and gives "STAFF"; a group such as "#SALES", a user name and a bare "##"
    // are refused. The prefix belongs to the line, while DELETEMAILINGLIST is given the name
    // without it.
    if (name.size() <= 2 || name.compare(0, 2, "##") != 0) {
        UI().beep();
        return;
    }
    const std::string listName = name.substr(2);
    char question[200];
    std::snprintf(question, sizeof question, STRING(kDeleteList), listName.c_str());
    if (box(hwnd, question, VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_DELETE_MAILING_LIST) != VL_IDOK ||
        !stillOpen(hwnd, s))
        return;
    if (DELETEMAILINGLIST(listName) == 1) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    else UI().beep();
    keepSelection(list, at);
}

// ---- the selected list ---------------------------------------------------------

void changeKind(ADDRESSSTATE& s, unsigned kind) {
    HWND list = s.selected;
    const int at = selection(list);
    COMPOSESTATE* c = compose(s);
    if (kind > RECIPIENT_BCC || at < 0 || !c) return;
    RECIPIENTENTRY entry;
    ADDRESSLISTTOENTRY(listLineText(list, at), entry);
    s.changed = true;
    // The line carries no link to its entry, so the entry is found by kind and name together. The
    // search runs from the end and stops at the first match: of two equal entries the last one
    // changes, and its twin keeps matching the line that stays.
    for (auto it = c->recipients.rbegin(); it != c->recipients.rend(); ++it) {
        if (it->kind == entry.kind && NAMESEQUAL(RECIPIENTTEXT(*it), RECIPIENTTEXT(entry))) {
            it->kind = static_cast<std::uint8_t>(kind);
            break;
        }
    }
    // The kind is read back from the displayed text and the list is sorted, so the line is deleted
    // and added again; addLine returns its new place, which is then selected.
    entry.kind = static_cast<std::uint8_t>(kind);
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    std::string display;
    ADDRESSENTRYTOLIST(entry, display);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(addLine(list, display)), 0);
}

void removeChosen(ADDRESSSTATE& s) {
    HWND list = s.selected;
    const int at = selection(list);
    COMPOSESTATE* c = compose(s);
    if (at < 0 || !c) return;
    void* wait = BEGINWAIT();
    RECIPIENTENTRY entry;
    ADDRESSLISTTOENTRY(listLineText(list, at), entry);
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    s.changed = true;
    const std::string_view text = RECIPIENTTEXT(entry);
    RECIPIENTLIST& r = c->recipients;
    const auto found = std::find_if(r.begin(), r.end(), [&](const RECIPIENTENTRY& e) {
        return NAMESEQUAL(RECIPIENTTEXT(e), text);
    });
    // The entry leaves the recipients before the test below; otherwise INADDRESSARRAY would find
    // the entry being removed and no line would return to the book. FINDUSER comes second in that
    // test, so the book is not searched when the answer is already no.
    if (found != r.end()) r.erase(found);
    // Back into the book on display, unless it is still chosen (twice over) or shown.
    std::string name, fullName;
    if (!INADDRESSARRAY(text, r) && FINDUSER(name, fullName, text, s.book)) {
        const std::string line = AVAILABLELISTLINE(s.available, name, fullName);
        if (SendMessageA(s.available, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(line.c_str())) == LB_ERR)
            addLine(s.available, line);
    }
    keepSelection(list, at);
    ENDWAIT(wait);
}

// ---- the window's commands -----------------------------------------------------

void postToMain(WPARAM command, LPARAM param) {
    if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, command, param);
}

void closeWindow(ADDRESSSTATE& s, HWND hwnd);

// OK: the To entries become the create window's To field.
void okWindow(ADDRESSSTATE& s, HWND hwnd) {
    CREATESHOWRECIPIENTS(s.createWindow);
    // Cleared before closing: closeWindow calls okWindow while changed is set, and the two would
    // otherwise call each other without end.
    s.changed = false;
    closeWindow(s, hwnd);
}

void closeWindow(ADDRESSSTATE& s, HWND hwnd) {
    if (s.changed) {
        okWindow(s, hwnd);
        return;
    }
    // The create window may be gone already, hence IsWindow. DestroyWindow runs onDestroy, which
    // frees s, so nothing may touch s after it, here or in the callers.
    if (s.createWindow && IsWindow(s.createWindow)) SetFocus(s.createWindow);
    DestroyWindow(hwnd);
}

void clearRecipients(ADDRESSSTATE& s, HWND hwnd) {
    if (box(hwnd, STRING(kClearRecipients), VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_CLEAR_RECIPIENTS) != VL_IDOK ||
        !stillOpen(hwnd, s))
        return;
    COMPOSESTATE* c = compose(s);
    if (!c) return;
    // The refill has to come after this, since the book leaves out whoever is still among the
    // recipients; cleared names can then reappear in it.
    c->recipients.clear();
    SendMessageA(s.selected, LB_RESETCONTENT, 0, 0);
    // The To field follows the empty list when the window closes: left as it was it
    // would name recipients the message no longer has.
    s.changed = true;
    refillAvailable(s);
}

void sortBy(ADDRESSSTATE& s, int byFullName) {
    if (USERSORTBYFLAG == byFullName) return;
    // The flag changes first: the tab stops and the refill both read it, and the lines are built
    // anew because their column order differs.
    USERSORTBYFLAG = byFullName;
    WRITEUSERSORT();
    SETAVAILABLETABS(s.available);
    refillAvailable(s);
}

void saveList(ADDRESSSTATE& s, HWND hwnd) {
    const COMPOSESTATE* c = compose(s);
    if (!c || c->recipients.empty()) return;
    if (DOMAILLISTDLG(HINST, hwnd, s.lastList, c->recipients) == 1 && stillOpen(hwnd, s)) closeWindow(s, hwnd);
}

void otherBooks(ADDRESSSTATE& s, HWND hwnd) {
    // The dialog writes to a copy, since s may be freed while it is open; the copy goes to
    // showBook once stillOpen has confirmed the state.
    std::string book = s.book;
    if (DOADDRBOOKLISTDLG(hwnd, book, HINST) && stillOpen(hwnd, s)) showBook(s, book, hwnd);
}

// A button's command goes to the list that had the focus last, with the focus back
// on it so that its selection is there again.
void toLastList(ADDRESSSTATE& s, UINT command, LPARAM kind) {
    HWND list = s.lastFocus ? s.lastFocus : s.available;
    SetFocus(list);
    SendMessageA(list, WM_COMMAND, command, kind);
}

// The personal book edited; shown again when it is the book on display.
void editPersonalBook(ADDRESSSTATE& s, HWND hwnd) {
    DONICKNAMELISTDLG(HINST, hwnd, nullptr);
    if (stillOpen(hwnd, s) && NAMESEQUAL(s.book, PERSONALBOOK())) refillAvailable(s);
}

void command(ADDRESSSTATE& s, HWND hwnd, int id) {
    switch (id) {
    case ADDRESS_CMD_OK: okWindow(s, hwnd); break;
    case ADDRESS_CMD_SAVELIST: saveList(s, hwnd); break;
    case ADDRESS_CMD_EXIT: closeWindow(s, hwnd); break;
    case ADDRESS_CMD_CLEAR: clearRecipients(s, hwnd); break;
    case ADDRESS_CMD_OTHERBOOKS: otherBooks(s, hwnd); break;
    case ADDRESS_CMD_PERSONALBOOK: showBook(s, PERSONALBOOK(), hwnd); break;
    case ADDRESS_CMD_PUBLICBOOK: showBook(s, PUBLICBOOK(), hwnd); break;
    case ADDRESS_CMD_MAILINGLISTS: showBook(s, LISTSBOOK(), hwnd); break;
    case ADDRESS_CMD_EDITPERSONAL: editPersonalBook(s, hwnd); break;
    case ADDRESS_CMD_SORTBYUSER: sortBy(s, 0); break;
    case ADDRESS_CMD_SORTBYNAME: sortBy(s, 1); break;
    case ADDRESS_CMD_HELP: postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd)); break;
    case ADDRESS_CMD_HELPINDEX: postToMain(MAIN_CMD_HELPINDEX, reinterpret_cast<LPARAM>(hwnd)); break;
    case ADDRESS_CMD_ABOUT: postToMain(MAIN_CMD_ABOUT, 0); break;
    case ADDRESS_CMD_TO: toLastList(s, ADDRESSLIST_CMD_ADD, RECIPIENT_TO); break;
    case ADDRESS_CMD_CC: toLastList(s, ADDRESSLIST_CMD_ADD, RECIPIENT_CC); break;
    case ADDRESS_CMD_BCC: toLastList(s, ADDRESSLIST_CMD_ADD, RECIPIENT_BCC); break;
    case ADDRESS_CMD_DELETE: toLastList(s, ADDRESSLIST_CMD_DELETE, 0); break;
    default: break;
    }
}

void menuState(const ADDRESSSTATE& s, HWND hwnd, HMENU popup) {
    HMENU bar = GetMenu(hwnd);
    if (!bar) return;
    if (popup == GetSubMenu(bar, kFileMenu)) {
        const COMPOSESTATE* c = compose(s);
        MENUENABLECOMMAND(popup, ADDRESS_CMD_SAVELIST, c && !c->recipients.empty());
    } else if (popup == GetSubMenu(bar, kSortMenu)) {
        CheckMenuItem(popup, ADDRESS_CMD_SORTBYUSER, MF_BYCOMMAND | (USERSORTBYFLAG ? MF_UNCHECKED : MF_CHECKED));
        CheckMenuItem(popup, ADDRESS_CMD_SORTBYNAME, MF_BYCOMMAND | (USERSORTBYFLAG ? MF_CHECKED : MF_UNCHECKED));
    }
}

// Alt and a letter no menu title takes: the button whose mnemonic it is.
LRESULT menuChar(HWND hwnd, WPARAM wParam) {
    const int typed = std::toupper(static_cast<unsigned char>(LOWORD(wParam)));
    for (int i = 0; i < ADDRESS_BUTTONS; ++i) {
        const char* text = STRING(kButtonTexts[i]);
        // text[1] is the letter after the "&": Alt+C reaches "&CC" at index 2 and posts
        // ADDRESS_CMD_CC. Testing text[0] first keeps an empty string from being read past its
        // end. MNC_CLOSE shuts the menu, and the posted command runs after that.
        if (text[0] && std::toupper(static_cast<unsigned char>(text[1])) == typed) {
            PostMessageA(hwnd, WM_COMMAND, static_cast<WPARAM>(kButtonCommands[i]), 0);
            return MAKELRESULT(0, MNC_CLOSE);
        }
    }
    return MAKELRESULT(0, MNC_IGNORE);
}

HWND makeList(HWND parent, int id) {
    // Created with no size; the window's WM_SIZE places the list. LBS_SORT orders the lines, so a
    // line's place comes from LB_ADDSTRING's answer and not from the order of adding.
    // LBS_USETABSTOPS makes the tab in a line a column, and LBS_NOTIFY brings double clicks to the
    // parent.
    return CreateWindowA("LISTBOX", "",
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_USETABSTOPS | LBS_SORT |
                             LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                         0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), HINST, nullptr);
}

LRESULT onCreate(HWND hwnd, HWND createWindow) {
    ADDRESSSTATE* created = NEWWINDOWSTATE<ADDRESSSTATE>(hwnd);
    if (!created) return 0;
    ADDRESSSTATE& s = *created;
    s.createWindow = createWindow;
    const SystemFontMetrics m = SYSTEMFONTMETRICS(hwnd);
    s.charWidth = m.cw;
    s.lineHeight = m.lh;

    s.selected = makeList(hwnd, ADDRESS_SELECTED_LIST);
    s.available = makeList(hwnd, ADDRESS_AVAILABLE_LIST);
    for (int i = 0; i < ADDRESS_BUTTONS; ++i)
        s.buttons[static_cast<std::size_t>(i)] =
            CreateWindowA("BUTTON", STRING(kButtonTexts[i]), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonIds[i])), HINST, nullptr);
    SETAVAILABLETABS(s.available);
    // The former procedures are kept, since listProc hands on to them what it does not handle
    // itself and onDestroy puts them back.
    s.availableProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.available, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LISTAVAILWNDPROC)));
    s.selectedProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.selected, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LISTSELECTWNDPROC)));
    s.lastFocus = s.available;

    if (const COMPOSESTATE* c = compose(s))
        for (const RECIPIENTENTRY& entry : c->recipients) showSelected(s, entry);
    SendMessageA(s.selected, LB_SETTOPINDEX, 0, 0);
    s.book = DEFAULT_ADDR_BOOK[0] ? DEFAULT_ADDR_BOOK : std::string(PUBLICBOOK());
    refillAvailable(s);
    return 0;
}

void onDestroy(HWND hwnd) {
    std::unique_ptr<ADDRESSSTATE> owned(GETADDRESSSTATE(hwnd));
    if (!owned) return;
    // owned frees the state when this function ends. The lists are still alive then, because a
    // parent gets WM_DESTROY before its children are destroyed, and their last messages must not
    // reach a freed state; so the slot is cleared first.
    SetWindowLongPtrA(hwnd, 0, 0);
    // The lists get their own procedures back before the state goes.
    SetWindowLongPtrA(owned->available, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(owned->availableProc));
    SetWindowLongPtrA(owned->selected, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(owned->selectedProc));
    if (COMPOSESTATE* c = compose(*owned); c && c->addressWindow == hwnd) c->addressWindow = nullptr;
}

void paint(const ADDRESSSTATE& s, HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paintTitles(s, dc);
    EndPaint(hwnd, &ps);
}

LRESULT addressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        return onCreate(hwnd, static_cast<HWND>(cs->lpCreateParams));
    }
    ADDRESSSTATE* s = GETADDRESSSTATE(hwnd);
    if (!s) return STATELESSWINDOW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE: {
        // Also sent during creation, which gives the children their first sizes. After a resize
        // the available list is the target for the focus and the button commands.
        s->clientWidth = LOWORD(lParam);
        s->clientHeight = HIWORD(lParam);
        const Layout l = layout(*s);
        place(s->selected, l.selected);
        place(s->available, l.available);
        for (std::size_t i = 0; i < s->buttons.size(); ++i) place(s->buttons[i], l.buttons[i]);
        s->lastFocus = s->available;
        return 0;
    }
    case WM_ACTIVATE:
        // Breaks off to DefWindowProcA, which gives the activated window the focus and so leads to
        // the WM_SETFOCUS below.
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_ADDRESS_WINDOW;
        break;
    case WM_SETFOCUS: {
        // The window passes the focus on to a list. The saved selection and the top line are reset
        // before SetFocus because the list's own WM_SETFOCUS reads both; the first line ends up
        // selected.
        HWND list = s->lastFocus ? s->lastFocus : s->available;
        (list == s->available ? s->availableSaved : s->selectedSaved) = 0;
        SendMessageA(list, LB_SETTOPINDEX, 0, 0);
        SetFocus(list);
        return 0;
    }
    case WM_PAINT:
        paint(*s, hwnd);
        return 0;
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT rc{0, 0, s->clientWidth, s->clientHeight};
        FillRect(dc, &rc, HBRUSHGRAY);
        paintTitles(*s, dc);
        return 0;
    }
    case WM_INITMENUPOPUP:
        if (!HIWORD(lParam)) menuState(*s, hwnd, reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_MENUCHAR:
        if (HIWORD(wParam) & MF_SYSMENU) break;
        return menuChar(hwnd, wParam);
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (lParam && reinterpret_cast<HWND>(lParam) == s->available) {
            if (HIWORD(wParam) == LBN_DBLCLK) SendMessageA(s->available, WM_COMMAND, ADDRESSLIST_CMD_ADD, ADDRESS_KIND_STORED);
            return 0;
        }
        if (lParam && reinterpret_cast<HWND>(lParam) == s->selected) return 0;
        // lParam is the button's handle for a click and 0 for a menu choice; the OK button's id is
        // exchanged for ADDRESS_CMD_OK in the first case alone.
        command(*s, hwnd, id == ADDRESS_OK_BUTTON && lParam ? ADDRESS_CMD_OK : id);
        return 0;
    }
    case WM_CLOSE:
        closeWindow(*s, hwnd);
        return 0;
    case WM_DESTROY:
        onDestroy(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- the lists' subclass -----------------------------------------------------

LRESULT listProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, bool isAvailable) {
    HWND window = GetParent(list);
    ADDRESSSTATE* s = GETADDRESSSTATE(window);
    // The class's own procedure is asked for, not the window's current one, which would be this
    // subclass calling itself again.
    if (!s || list != (isAvailable ? s->available : s->selected))
        return CallWindowProcA(reinterpret_cast<WNDPROC>(GetClassLongPtrA(list, GCLP_WNDPROC)), list, msg, wParam,
                               lParam);
    const WNDPROC own = isAvailable ? s->availableProc : s->selectedProc;
    int& saved = isAvailable ? s->availableSaved : s->selectedSaved;
    HWND other = isAvailable ? s->selected : s->available;
    switch (msg) {
    case WM_SETFOCUS: {
        s->lastFocus = list;
        HELPCAT = HELP_ADDRESS_WINDOW;
        const LRESULT r = CallWindowProcA(own, list, msg, wParam, lParam);
        // The list's own procedure has run first. A saved place is not allowed above the top
        // visible line: saved 2 with the top at 5 selects 5. A negative one means there was no
        // selection to bring back.
        if (saved >= 0) {
            const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
            const int n = count(list);
            if (n > 0) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(std::min(std::max(saved, top), n - 1)), 0);
        }
        return r;
    }
    case WM_KILLFOCUS:
        // Read before it is cleared, for WM_SETFOCUS to restore; the list without the focus shows
        // no selection meanwhile.
        saved = selection(list);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        break;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
            SetFocus(other);
            return 0;
        case VK_RETURN:
            if (isAvailable) SendMessageA(list, WM_COMMAND, ADDRESSLIST_CMD_ADD, ADDRESS_KIND_STORED);
            return 0;
        case VK_ESCAPE:
            // Posted rather than sent: closing destroys this list, which must not happen while it
            // is still handling the key.
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        case VK_DELETE:
            SendMessageA(list, WM_COMMAND, ADDRESSLIST_CMD_DELETE, 0);
            return 0;
        case VK_F1:
            postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(list));
            return 0;
        case VK_F2:
        case VK_F5:
            SendMessageA(window, WM_COMMAND, ADDRESS_CMD_OTHERBOOKS, 0);
            return 0;
        case VK_F7:
            SendMessageA(window, WM_COMMAND, ADDRESS_CMD_PERSONALBOOK, 0);
            return 0;
        default:
            break;
        }
        break;
    case WM_CHAR:
        // These keys were dealt with in WM_KEYDOWN; their characters are swallowed so that the
        // list box does not take them as typed text to search for.
        if (wParam == '\t' || wParam == '\r' || wParam == VK_ESCAPE) return 0;
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == ADDRESSLIST_CMD_ADD) {
            if (isAvailable) addChosen(*s, static_cast<unsigned>(LOWORD(lParam)));
            else changeKind(*s, static_cast<unsigned>(LOWORD(lParam)));
            return 0;
        }
        if (LOWORD(wParam) == ADDRESSLIST_CMD_DELETE) {
            if (isAvailable) deleteChosenList(*s, window);
            else removeChosen(*s);
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProcA(own, list, msg, wParam, lParam);
}

}  // namespace

ADDRESSSTATE* GETADDRESSSTATE(HWND hwnd) { return WINDOWSTATE<ADDRESSSTATE>(hwnd, kClass); }

HWND CREATEADDRESSWINDOW(HWND createWindow) {
    COMPOSESTATE* c = GETCOMPOSESTATE(createWindow);
    if (!c) return nullptr;
    // One address window per create window: a second would show a list the first changes.
    if (c->addressWindow && IsWindow(c->addressWindow)) {
        if (IsIconic(c->addressWindow)) ShowWindow(c->addressWindow, SW_RESTORE);
        SetFocus(c->addressWindow);
        return c->addressWindow;
    }
    HWND w = CreateWindowA(kClass, STRING(kCaption),
                           WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, createWindow, nullptr, HINST,
                           createWindow);
    // Looked up again: filling the book during creation can show a box, and the create window may
    // be closed while it is open. By then c could point to a freed state and w could already be
    // destroyed.
    if (COMPOSESTATE* again = GETCOMPOSESTATE(createWindow); again && w && IsWindow(w)) again->addressWindow = w;
    return w;
}

LRESULT CALLBACK ADDRESSWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return addressProc(hwnd, msg, wParam, lParam); });
}

// The last argument tells listProc which list it serves, and so which saved procedure and
// selection it uses.
LRESULT CALLBACK LISTAVAILWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return listProc(hwnd, msg, wParam, lParam, true); });
}

LRESULT CALLBACK LISTSELECTWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return listProc(hwnd, msg, wParam, lParam, false); });
}
