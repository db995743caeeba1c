/*
 * Asks for a name and a description in a modal dialog and writes the caller's recipients to a
 * mailing list under that name. DOMAILLISTDLG keeps the state on its stack and passes its address
 * to the dialog, whose procedure stores it in DWLP_USER at WM_INITDIALOG. openSaveList then fills
 * the fields, and OK leads to saveListNow, which checks the name, asks before replacing a list and
 * writes. Only a successful write ends the dialog with 1.
 */
#include "addressing/save_list_win.h"

#include <cstdio>
#include <string>

#include "addressing/mailing_list_file.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/dialog_fields_win.h"

namespace {
constexpr unsigned kFieldRequired = 34;  // "This field is required!"
constexpr unsigned kReplaceList = 93;    // "Replace Existing Mailing List?"
constexpr unsigned kCreateError = 94;    // "Error Creating Mailing List:  %s"
constexpr unsigned kListCreated = 95;    // "Mailing List Created:  %s"
constexpr int kNameChars = 8;
constexpr int kDescriptionChars = 40;

// Lives on DOMAILLISTDLG's stack while the modal dialog runs; recipients points at the caller's
// list and is not owned here.
struct SaveListState {
    std::string lastList;
    const RECIPIENTLIST* recipients;
};

// Null until WM_INITDIALOG has stored the pointer, so a caller handling an earlier message has to
// test it.
SaveListState* state(HWND dialog) { return reinterpret_cast<SaveListState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

int box(HWND owner, const std::string& text, unsigned style, std::uint32_t help) {
    return MESSAGEERRORBOX(owner, text, PROGRAM_NAME_HEADER, style, help);
}

// The string numbered n must hold one %s. A result longer than 199 characters is cut, not overrun.
std::string withName(unsigned n, const std::string& name) {
    char text[200];
    std::snprintf(text, sizeof text, STRING(n), name.c_str());
    return text;
}

// Serves both a name that fails the check and a write that fails. The dialog stays open with the
// focus back in Name for another try.
void refuse(HWND dialog, const std::string& name) {
    UI().beep();
    box(dialog, withName(kCreateError, name), VL_MB_ICONERROR, HELP_MAILING_LIST_ERROR);
    focusDialogControl(dialog, SAVELIST_NAME);
}

void openSaveList(HWND dialog, const SaveListState& s) {
    SendDlgItemMessageA(dialog, SAVELIST_NAME, EM_LIMITTEXT, kNameChars, 0);
    SendDlgItemMessageA(dialog, SAVELIST_DESCRIPTION, EM_LIMITTEXT, kDescriptionChars, 0);
    // The first two characters are the marker, so "##STAFF" proposes STAFF. A text of two
    // characters or fewer carries no name and leaves both fields as they are.
    if (s.lastList.size() > 2) {
        const std::string name = s.lastList.substr(2);
        std::string path, description;
        // When no path can be formed the description stays empty, but the name is still proposed.
        if (MAILINGLISTPATH(name, path)) GETMAILLISTDESCRIPTION(path, description);
        SetDlgItemTextA(dialog, SAVELIST_NAME, name.c_str());
        SetDlgItemTextA(dialog, SAVELIST_DESCRIPTION, description.c_str());
    }
    // Lists are always personal.
    if (HWND publicBox = GetDlgItem(dialog, SAVELIST_PUBLIC)) DestroyWindow(publicBox);
    // Enter walks from Name to Description and on to OK, where it saves.
    enterMovesFocus(dialog, SAVELIST_NAME, SAVELIST_DESCRIPTION);
    enterMovesFocus(dialog, SAVELIST_DESCRIPTION, SAVELIST_OK);
}

// OK: a name that is missing or cannot name a list file writes nothing and leaves the
// dialog open; a refused replacement ends it.
void saveListNow(HWND dialog, const SaveListState& s) {
    std::string name = dialogFieldText(dialog, SAVELIST_NAME);
    if (name.empty()) {
        UI().beep();
        box(dialog, STRING(kFieldRequired), VL_MB_ICONEXCLAMATION, HELP_FIELD_REQUIRED);
        focusDialogControl(dialog, SAVELIST_NAME);
        return;
    }
    // DOS spells its file names in capitals.
    CharUpperBuffA(name.data(), static_cast<DWORD>(name.size()));
    // From here on the check, the existence test, the write and the messages all use the
    // upper-case spelling.
    if (!VALIDLISTNAME(name)) {
        refuse(dialog, name);
        return;
    }
    if (MAILINGLISTEXISTS(name)) {
        UI().beep();
        if (box(dialog, STRING(kReplaceList), VL_MB_OKCANCEL | VL_MB_ICONEXCLAMATION, HELP_REPLACE_MAILING_LIST) !=
            VL_IDOK) {
            EndDialog(dialog, 0);
            return;
        }
    }
    void* wait = BEGINWAIT();
    const int written = WRITEMAILINGLIST(name, dialogFieldText(dialog, SAVELIST_DESCRIPTION), *s.recipients);
    ENDWAIT(wait);
    // The dialog ends with 1 only past this test; a failed write returns to the open dialog with
    // the typed text intact.
    if (written != 1) {
        refuse(dialog, name);
        return;
    }
    box(dialog, withName(kListCreated, name), VL_MB_ICONINFORMATION, HELP_MAILING_LIST_CREATED);
    EndDialog(dialog, 1);
}

}  // namespace

int DOMAILLISTDLG(HINSTANCE instance, HWND owner, std::string_view lastList, const RECIPIENTLIST& recipients) {
    SaveListState s{std::string(lastList), &recipients};
    // Any dialog result other than 1, such as the 0 of Cancel or of a declined replacement, comes
    // back as 0.
    return runDialogUnderTopic(instance, "SAVE_LIST", owner, MAILLISTDLGPROC, &s, HELPCAT, HELP_MAILING_LIST) == 1 ? 1
                                                                                                                : 0;
}

INT_PTR CALLBACK MAILLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    SaveListState* s = state(dialog);
    switch (msg) {
    case WM_INITDIALOG:
        // The state pointer read above predates this store, so the line below takes the state from
        // lParam instead.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        openSaveList(dialog, *reinterpret_cast<SaveListState*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_MAILING_LIST;
        return FALSE;
    case WM_COMMAND:
        // Edit controls can send notifications before WM_INITDIALOG has stored the state.
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case SAVELIST_NAME:
        case SAVELIST_DESCRIPTION:
            // The caret goes to the start, nothing selected.
            if (HIWORD(wParam) == EN_SETFOCUS) SendMessageA(reinterpret_cast<HWND>(lParam), EM_SETSEL, 0, 0);
            return TRUE;
        case IDOK:
        case SAVELIST_OK: saveListNow(dialog, *s); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}
