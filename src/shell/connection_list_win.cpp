#include "shell/connection_list_win.h"

#include <string>

#include "netware/bindery.h"
#include "netware/connection_list.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"

namespace {
constexpr int kListTabStop = 100;  // one stop, repeated every 100 units

void fillList(HWND dialog) {
    HWND list = GetDlgItem(dialog, CONNECTIONLIST_LIST);
    int stop = kListTabStop;
    SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    for (const std::string& line : CONNECTIONLISTLINES())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    const std::string current = CURRENTCONNECTIONPREFIX();
    // LB_FINDSTRING matches prefixes but ignores case; a line must begin with the
    // current connection's text exactly.
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        if (text.compare(0, current.size(), current) == 0) {
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            break;
        }
    }
}

// The connection ID of the selected line; 0 when no line is selected.
std::uint8_t selectedConnection(HWND dialog) {
    HWND list = GetDlgItem(dialog, CONNECTIONLIST_LIST);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at < 0) return 0;
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
    if (length <= 0) return 0;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return CONNECTIONOFLINE(text);
}

void choose(HWND dialog) {
    const std::uint8_t id = selectedConnection(dialog);
    if (id == 0) return;  // nothing chosen yet: the list stays up
    SETPREFERREDCONNECTION(id);
    char user[NW_NAME_ROOM] = {};
    GETLOGINNAME(user);
    // The ID travels as the dialog's result: every message the dialog and the main
    // window handle until then makes PREFERREDCONNECTION preferred again.
    EndDialog(dialog, id);
}
}  // namespace

INT_PTR CALLBACK CONNECTIONLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_INITDIALOG:
        fillList(dialog);
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_CONNECTION_LIST;
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case CONNECTIONLIST_LIST:
            if (HIWORD(wParam) != LBN_DBLCLK) return FALSE;
            [[fallthrough]];
        case IDOK:
            choose(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

int DOCONNECTIONLISTDLG(HINSTANCE instance, HWND owner) {
    const INT_PTR id = DialogBoxParamA(instance, "CONNECTIONLIST", owner, CONNECTIONLISTDLGPROC, 0);
    if (id < 1 || id > 8) return 0;
    SETPREFERREDCONNECTION(static_cast<std::uint8_t>(id));
    return 1;
}
