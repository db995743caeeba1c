#include "addressing/nickname_dialogs_win.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "addressing/nicknames.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/dialog_fields_win.h"
#include "store/field_text.h"
#include "store/text_utils.h"

namespace {
constexpr unsigned kDeleteNickname = 14;  // "Nickname %s will be deleted."
constexpr unsigned kFieldRequired = 34;   // "This field is required!"
constexpr unsigned kBookNotCreated = 35;  // "Error Creating Personal Address Book!"
constexpr unsigned kNicknameGone = 170;   // "Nickname %s is no longer in the Personal Address Book."
constexpr int kDescriptionTab = 50;       // dialog units
constexpr int kNameChars = 8;
constexpr int kDescriptionChars = 39;
constexpr int kAddressChars = 250;
// Marks the list dialog, which the entry dialog shows what it saved.
constexpr char kListMark[] = "VLNicknameList";

// A string of the table with one text filled in.
std::string formatted(unsigned n, std::string_view value) {
    const std::string text(value);
    char out[300];
    std::snprintf(out, sizeof out, STRING(n), text.c_str());
    return out;
}

// A line's nickname: the line up to its first blank, '@', tab or period.
std::string nicknameOf(std::string line) {
    STRSTRIP(line);
    return line;
}


// ---- the list of entries -----------------------------------------------------

struct NicknameListState {
    HINSTANCE instance;
    char* nickname;  // null in edit mode
    std::size_t room;
};

NicknameListState* listState(HWND dialog) {
    return reinterpret_cast<NicknameListState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

HWND entryList(HWND dialog) { return GetDlgItem(dialog, NICKNAMELIST_LIST); }

bool isNicknameList(HWND window) { return window && GetPropA(window, kListMark) != nullptr; }

// Fills the list with the book as it is now, one line per entry, and selects the
// first line of nickname (the first line when there is none).
void fillList(HWND dialog, std::string_view nickname) {
    HWND list = entryList(dialog);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const NICKNAMERECORD& r : READNICKNAMEBOOK()) {
        std::string line(FIELDTEXT(r.nickname));
        line += '\t';
        line += FIELDTEXT(r.description);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    int select = 0;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count && !nickname.empty(); ++i)
        if (NAMESEQUAL(nicknameOf(listLineText(list, i)), nickname)) {
            select = i;
            break;
        }
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

std::string selectedNickname(HWND dialog) {
    HWND list = entryList(dialog);
    const int index = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    return index == LB_ERR ? std::string() : nicknameOf(listLineText(list, index));
}

// Puts button id in the column of button column, on the row it is on.
void moveToColumnOf(HWND dialog, int id, int column) {
    HWND button = GetDlgItem(dialog, id);
    RECT own, other;
    GetWindowRect(button, &own);
    GetWindowRect(GetDlgItem(dialog, column), &other);
    POINT at{other.left, own.top};
    ScreenToClient(dialog, &at);
    SetWindowPos(button, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Edit mode chooses nothing: "&Select" goes, and "&Modify" and "&Add" stand above
// "&Delete" and "&Cancel"; Enter modifies.
void enterEditMode(HWND dialog) {
    DestroyWindow(GetDlgItem(dialog, NICKNAMELIST_SELECT));
    moveToColumnOf(dialog, NICKNAMELIST_MODIFY, NICKNAMELIST_DELETE);
    moveToColumnOf(dialog, NICKNAMELIST_ADD, IDCANCEL);
    SendMessageA(dialog, DM_SETDEFID, NICKNAMELIST_MODIFY, 0);
    SendDlgItemMessageA(dialog, NICKNAMELIST_MODIFY, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void openList(HWND dialog, const NicknameListState& s) {
    SetPropA(dialog, kListMark, reinterpret_cast<HANDLE>(1));
    int tab = kDescriptionTab;
    SendMessageA(entryList(dialog), LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    if (!s.nickname) enterEditMode(dialog);
    fillList(dialog, {});
}

void chooseEntry(HWND dialog, NicknameListState& s) {
    const std::string nickname = selectedNickname(dialog);
    if (nickname.empty() || !s.nickname) {
        UI().beep();
        return;
    }
    lstrcpynA(s.nickname, nickname.c_str(), static_cast<int>(s.room));
    EndDialog(dialog, 1);
}

void modifyEntry(HWND dialog, const NicknameListState& s) {
    const std::string nickname = selectedNickname(dialog);
    if (!nickname.empty()) DOCREATENICKNAMEDLG(s.instance, dialog, nickname.c_str());
}

// Deletes the selected entry after asking. The book may have changed since the
// list was filled: an entry no longer there removes nothing else in its stead,
// and the list then shows the book as it is.
void deleteEntry(HWND dialog) {
    const std::string nickname = selectedNickname(dialog);
    if (nickname.empty()) return;
    if (MESSAGEERRORBOX(dialog, formatted(kDeleteNickname, nickname), PROGRAM_NAME_HEADER,
                        VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_DELETE_NICKNAME) != VL_IDOK)
        return;
    void* wait = BEGINWAIT();
    const NicknameDelete result = DELETENICKNAME(nickname);
    ENDWAIT(wait);
    switch (result) {
    case NicknameDelete::Deleted:
        break;
    case NicknameDelete::NotFound:
        UI().beep();
        MESSAGEERRORBOX(dialog, formatted(kNicknameGone, nickname), PROGRAM_NAME_HEADER, VL_MB_ICONEXCLAMATION,
                        HELP_NICKNAME_GONE);
        break;
    case NicknameDelete::Busy:
    case NicknameDelete::Failed:
        showCannotAccessFile(NICKNAMEBOOKPATH());
        return;
    }
    fillList(dialog, {});
}

// ---- the entry dialog ----------------------------------------------------------

struct NicknameEntryState {
    HWND owner;
    std::string former;  // the nickname it was opened with; empty for a new entry
    std::string text;
};

NicknameEntryState* entryState(HWND dialog) {
    return reinterpret_cast<NicknameEntryState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void openEntry(HWND dialog, NicknameEntryState& s) {
    SendDlgItemMessageA(dialog, CREATENICK_NAME, EM_LIMITTEXT, kNameChars, 0);
    SendDlgItemMessageA(dialog, CREATENICK_DESCRIPTION, EM_LIMITTEXT, kDescriptionChars, 0);
    SendDlgItemMessageA(dialog, CREATENICK_ADDRESS, EM_LIMITTEXT, kAddressChars, 0);
    if (s.text.find('@', 1) != std::string::npos) {
        // An address: recorded under a new nickname.
        SetDlgItemTextA(dialog, CREATENICK_ADDRESS, s.text.c_str());
    } else {
        s.former = s.text;
        NICKNAMERECORD r;
        if (FINDNICKNAME(s.former, r)) {
            SetDlgItemTextA(dialog, CREATENICK_NAME, std::string(FIELDTEXT(r.nickname)).c_str());
            SetDlgItemTextA(dialog, CREATENICK_DESCRIPTION, std::string(FIELDTEXT(r.description)).c_str());
            SetDlgItemTextA(dialog, CREATENICK_ADDRESS, NICKNAMEADDRESS(r).c_str());
        }
    }
    enterMovesFocus(dialog, CREATENICK_NAME, CREATENICK_DESCRIPTION);
    enterMovesFocus(dialog, CREATENICK_DESCRIPTION, CREATENICK_ADDRESS);
    enterMovesFocus(dialog, CREATENICK_ADDRESS, CREATENICK_OK);
}

void fieldRequired(HWND dialog, int id) {
    UI().beep();
    MESSAGEERRORBOX(dialog, STRING(kFieldRequired), PROGRAM_NAME_HEADER, VL_MB_ICONEXCLAMATION, HELP_FIELD_REQUIRED);
    focusDialogControl(dialog, id);
}

// OK: a failure leaves the dialog open for another try.
void saveEntry(HWND dialog, const NicknameEntryState& s) {
    const NICKNAMERECORD record =
        MAKENICKNAMERECORD(dialogFieldText(dialog, CREATENICK_NAME), dialogFieldText(dialog, CREATENICK_DESCRIPTION),
                           dialogFieldText(dialog, CREATENICK_ADDRESS));
    // A name that is cut away whole, or an address that names no user, is no entry.
    if (FIELDTEXT(record.nickname).empty()) return fieldRequired(dialog, CREATENICK_NAME);
    if (FIELDTEXT(record.user).empty()) return fieldRequired(dialog, CREATENICK_ADDRESS);
    void* wait = BEGINWAIT();
    const NicknameSave result = SAVENICKNAME(record, s.former);
    ENDWAIT(wait);
    switch (result) {
    case NicknameSave::Replaced:
    case NicknameSave::Appended:
        break;
    case NicknameSave::CannotCreate:
        MESSAGEERRORBOX(dialog, STRING(kBookNotCreated), PROGRAM_NAME_HEADER, VL_MB_ICONEXCLAMATION,
                        HELP_ADDRESS_BOOK_ERROR);
        return;
    case NicknameSave::Busy:
    case NicknameSave::Failed:
        showCannotAccessFile(NICKNAMEBOOKPATH());
        return;
    }
    if (isNicknameList(s.owner)) fillList(s.owner, FIELDTEXT(record.nickname));
    EndDialog(dialog, 1);
}
}  // namespace

int DOCREATENICKNAMEDLG(HINSTANCE instance, HWND owner, const char* text) {
    NicknameEntryState s{owner, {}, text ? text : ""};
    const INT_PTR result = runDialogUnderTopic(instance, "CREATE_NICKNAME", owner, CREATENICKNAMEDLGPROC, &s,
                                               HELPCAT, HELP_CREATE_NICKNAME);
    return result == 1 ? 1 : 0;
}

INT_PTR CALLBACK CREATENICKNAMEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    NicknameEntryState* s = entryState(dialog);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        openEntry(dialog, *reinterpret_cast<NicknameEntryState*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_CREATE_NICKNAME;
        return FALSE;
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case CREATENICK_NAME:
        case CREATENICK_DESCRIPTION:
        case CREATENICK_ADDRESS:
            // The caret goes to the start, nothing selected.
            if (HIWORD(wParam) == EN_SETFOCUS) SendMessageA(reinterpret_cast<HWND>(lParam), EM_SETSEL, 0, 0);
            return TRUE;
        case IDOK:
        case CREATENICK_OK: saveEntry(dialog, *s); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

int DONICKNAMELISTDLG(HINSTANCE instance, HWND owner, char* nickname, std::size_t room) {
    if (nickname && room == 0) return 0;
    NicknameListState s{instance, nickname, room};
    const INT_PTR result =
        runDialogUnderTopic(instance, "NICKNAMELIST", owner, NICKNAMELISTDLGPROC, &s, HELPCAT, HELP_NICKNAME_LIST);
    return result == 1 ? 1 : 0;
}

INT_PTR CALLBACK NICKNAMELISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    NicknameListState* s = listState(dialog);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        openList(dialog, *reinterpret_cast<NicknameListState*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_NICKNAME_LIST;
        return FALSE;
    case WM_CHARTOITEM:
        return -1;
    case WM_VKEYTOITEM:
        // Insert and Delete are the list's Add and Delete; other keys move in it.
        if (!s) return -1;
        if (LOWORD(wParam) == VK_INSERT) {
            DOCREATENICKNAMEDLG(s->instance, dialog, nullptr);
            return -2;
        }
        if (LOWORD(wParam) == VK_DELETE) {
            deleteEntry(dialog);
            return -2;
        }
        return -1;
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case NICKNAMELIST_LIST:
            if (HIWORD(wParam) != LBN_DBLCLK) return TRUE;
            [[fallthrough]];
        case IDOK:
            // Enter and a double click choose in select mode and modify in edit mode.
            if (s->nickname) chooseEntry(dialog, *s);
            else modifyEntry(dialog, *s);
            return TRUE;
        case NICKNAMELIST_SELECT: chooseEntry(dialog, *s); return TRUE;
        case NICKNAMELIST_MODIFY: modifyEntry(dialog, *s); return TRUE;
        case NICKNAMELIST_ADD: DOCREATENICKNAMEDLG(s->instance, dialog, nullptr); return TRUE;
        case NICKNAMELIST_DELETE: deleteEntry(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        RemovePropA(dialog, kListMark);
        return FALSE;
    default:
        return FALSE;
    }
}
