#include "shell/connection_list_win.h"

#include <string>
#include <vector>

#include "netware/bindery.h"
#include "netware/connection_list.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/dialog_fields_win.h"

namespace {
constexpr int kListTabStop = 100;  // one stop, repeated every 100 units

void fillList(HWND dialog) {
    HWND list = GetDlgItem(dialog, CONNECTIONLIST_LIST);
    int stop = kListTabStop;
    SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    const std::vector<std::string> lines = CONNECTIONLISTLINES();
    for (const std::string& line : lines)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // The list is not sorted: line i of the list is lines[i].
    const std::string current = CURRENTCONNECTIONPREFIX();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, current.size(), current) == 0) {
            SendMessageA(list, LB_SETCURSEL, i, 0);
            break;
        }
}

// The connection ID of the selected line; 0 when no line is selected.
std::uint8_t selectedConnection(HWND dialog) {
    HWND list = GetDlgItem(dialog, CONNECTIONLIST_LIST);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    return at < 0 ? 0 : CONNECTIONOFLINE(listLineText(list, static_cast<int>(at)));
}

void choose(HWND dialog) {
    const std::uint8_t id = selectedConnection(dialog);
    if (id == 0) return;  // nothing chosen yet: the list stays up
    // A guest lookup of a full name may have detached the connection since the list
    // was filled; the shell would then serve another server in its place.
    const std::uint8_t* table = GETCONNECTIONIDTABLE();
    if (!table || table[(id - 1) * 32] != 0xFF) {
        UI().beep();
        return;
    }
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
