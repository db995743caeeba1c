/*
 * Puts the address books on screen. BUILDAVAILRECIPLIST empties the list box and fills it with the
 * lines AVAILABLELINES returns, laid out by USERSORTBYFLAG and, in full-name order, cut to a pixel
 * width by the function AVAILABLEFIT hands over. AVAILABLELISTLINE builds a single line from the
 * same flag and cut, so its text can be matched against lines already in the list. The book dialog
 * carries the caller's string in its window data and writes to it only when a line is chosen.
 */
#include "addressing/address_books_win.h"

#include <vector>

#include "addressing/address_books.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/dialog_fields_win.h"
#include "store/text_utils.h"

namespace {
int textWidth(HDC dc, const std::string& text, std::size_t n) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(n), &size);
    return size.cx;
}
}  // namespace

// The returned function keeps the list's handle and measures when it is called, so it must not be
// used after the list is destroyed.
ColumnFit AVAILABLEFIT(HWND list) {
    return [list](std::string& column) { TRUNCATESTRING(column, FULLNAME_COLUMN, list); };
}

void TRUNCATESTRING(std::string& text, int width, HWND window) {
    // A horizontal dialog unit is a quarter of the base width: with a base of 8 pixels, a width of
    // 75 allows 75 * 8 / 4 = 150 pixels.
    const int limit = width * LOWORD(GetDialogBaseUnits()) / 4;
    HDC dc = GetDC(window);
    if (!dc) return;
    // A common DC starts with the system font; without this selection the text would be measured
    // in another font than the list draws with.
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    std::size_t n = text.size();
    while (n > 0 && textWidth(dc, text, n) > limit) --n;
    text.resize(n);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
}

void SETAVAILABLETABS(HWND list) {
    // In full-name order the stop at 80 lies past the 75 units the first column is cut to, so the
    // second column lines up.
    int tab = USERSORTBYFLAG ? FULLNAME_TABS : USERNAME_TABS;
    SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
}

std::string AVAILABLELISTLINE(HWND list, const std::string& name, const std::string& detail) {
    return AVAILABLELINE({name, detail}, USERSORTBYFLAG, AVAILABLEFIT(list));
}

int BUILDAVAILRECIPLIST(HWND list, std::string_view book, const RECIPIENTLIST& recipients) {
    void* wait = BEGINWAIT();
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    std::vector<std::string> lines;
    const int result = AVAILABLELINES(book, recipients, USERSORTBYFLAG, AVAILABLEFIT(list), lines);
    for (const std::string& line : lines) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    if (GetFocus() == list) SendMessageA(list, LB_SETCURSEL, 0, 0);
    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    ENDWAIT(wait);
    return result;
}

namespace {
// An empty line or no selection ends the dialog with 0 and leaves book alone, just as cancelling
// does.
void chooseBook(HWND dialog, std::string& book) {
    HWND list = GetDlgItem(dialog, ADDRBOOKLIST_LIST);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    std::string line = at == LB_ERR ? std::string() : listLineText(list, static_cast<int>(at));
    STRSTRIP(line);
    if (!line.empty()) book = line;
    EndDialog(dialog, line.empty() ? 0 : 1);
}

void openBookList(HWND dialog, const std::string& book) {
    HWND list = GetDlgItem(dialog, ADDRBOOKLIST_LIST);
    int tab = USERNAME_TABS;
    SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    for (const std::string& line : ADDRESSBOOKCHOICES())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // The line that begins with the book's name, else the first.
    const LRESULT at = book.empty() ? LB_ERR
                                    : SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(book.c_str()));
    SendMessageA(list, LB_SETCURSEL, at == LB_ERR ? 0 : static_cast<WPARAM>(at), 0);
}
}  // namespace

int DOADDRBOOKLISTDLG(HWND owner, std::string& book, HINSTANCE instance) {
    return runDialogUnderTopic(instance, "ADDRBOOKLIST", owner, ADDRBOOKLISTDLGPROC, &book, HELPCAT,
                               HELP_ADDRESS_BOOK_LIST) == 1
               ? 1
               : 0;
}

INT_PTR CALLBACK ADDRBOOKLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    // Null until WM_INITDIALOG has stored the caller's string; WM_COMMAND is refused until then.
    // The string must live as long as the dialog.
    auto* book = reinterpret_cast<std::string*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        openBookList(dialog, *reinterpret_cast<std::string*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_ADDRESS_BOOK_LIST;
        return FALSE;
    case WM_COMMAND:
        if (!book) return FALSE;
        switch (LOWORD(wParam)) {
        case ADDRBOOKLIST_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK) chooseBook(dialog, *book);
            return TRUE;
        case IDOK: chooseBook(dialog, *book); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}
