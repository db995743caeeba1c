#include "shell/main_commands_win.h"

#include "compose/create_window_win.h"
#include "compose/receipts.h"
#include "reading/message_status.h"
#include "reading/view_window_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/record_ops.h"

namespace {
constexpr std::uint32_t kHelpCannotDeleteUnread = 1006;
}  // namespace

void MAINREAD(HWND hwnd) {
    const MessageListState& list = MAINLIST().list;
    if (list.count == 0) return;
    VIEWMAILMESSAGE(hwnd, CURRENT_FOLDER, list.sel, list.count, 0, HIWORD(WS_VISIBLE));
}

void MAINDELETE(HWND hwnd) {
    const MessageListState& list = MAINLIST().list;
    if (list.count == 0) return;
    if (ISINBOX(CURRENT_FOLDER)) {
        MAILMESSAGE r;
        GETMAILMESSAGEBRIEF(FOLDERPATH(CURRENT_FOLDER), r, list.sel, list.count);
        if (r.status == STATUS_UNREAD) {
            UI().beep();
            MESSAGEERRORBOX(nullptr, STRING(100), PROGRAM_NAME_HEADER, VL_MB_ICONERROR, kHelpCannotDeleteUnread);
            return;
        }
    }
    if (DELETEMAILMESSAGE(CURRENT_FOLDER, list.sel, list.count, false)) NEWMAILUPDATESTAMP = 0;
    MAINLISTTIMER(hwnd, 0);
}

void MAINPURGEMAILLOG(HWND hwnd) {
    PURGEMAILLOG();
    MAINLISTTIMER(hwnd, 0);
}

void MAINSHOWINBOX(HWND hwnd) { MAINLISTSHOWFOLDER(hwnd, NEW_MAIL); }

void MAINTOGGLEMAILLOG(HWND hwnd) { MAINLISTSHOWFOLDER(hwnd, ISINBOX(CURRENT_FOLDER) ? MAIL_LOG : NEW_MAIL); }

bool MAINCLOSE(HWND hwnd) {
    // Each instance owns its create windows, and they end with it: another instance
    // running is no reason to lose this one's unsaved messages.
    if (CLOSECREATEWINDOWS()) DestroyWindow(hwnd);
    return !IsWindow(hwnd);
}
