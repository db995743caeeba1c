#include "shell/main_commands_win.h"

#include <algorithm>
#include <iterator>

#include "addressing/nickname_dialogs_win.h"
#include "compose/create_window_win.h"
#include "compose/drafts_win.h"
#include "compose/receipts.h"
#include "netware/file_servers.h"
#include "platform/help/help_contexts.h"
#include "reading/message_status.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/broadcast_notice_win.h"
#include "shell/connection_list_win.h"
#include "shell/main_list_win.h"
#include "shell/menu_win.h"
#include "shell/message_search_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/folder_list_win.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kCannotDeleteUnread = 100;  // "Cannot delete a message that has not been read!"
constexpr unsigned kDraftOrNew = 135;  // "Selected function is not supported for 'DRAFT' or 'NEW' messages!"
}  // namespace

void MAINMENUSETUP(HWND hwnd) {
    checkBroadcastNoticesItem(GetMenu(hwnd));
    DrawMenuBar(hwnd);
}

void MAINMENUPOPUP(HWND hwnd, HMENU popup) {
    HMENU bar = GetMenu(hwnd);
    if (!bar || !popup) return;
    const int items = GetMenuItemCount(bar);
    if (popup == GetSubMenu(bar, 0))
        MENUSETCOMMANDTEXT(popup, MAIN_CMD_REPLY, isMailLog(CURRENT_FOLDER) ? MENU_RESEND_TEXT : MENU_REPLY_TEXT);
    if (items >= 3 && popup == GetSubMenu(bar, items - 3)) {
        MENUENABLECOMMAND(popup, MAIN_CMD_CHANGESERVER, COUNTATTACHMENTS() > 1);
        checkBroadcastNoticesItem(popup);
    }
}

void MAINREAD(HWND hwnd) {
    const MessageListState& list = MAINLIST().list;
    if (list.count == 0) return;
    MAILMESSAGE r;
    GETMAILMESSAGEBRIEF(mailFolderPath(CURRENT_FOLDER), r, list.sel, list.count);
    if (r.status != STATUS_DRAFT) {
        VIEWMAILMESSAGE(hwnd, CURRENT_FOLDER, list.sel, list.count, 0, HIWORD(WS_VISIBLE));
        return;
    }
    // The draft leaves the folder while its window has it: the list follows.
    if (RESUMEDRAFTMESSAGE(hwnd, CURRENT_FOLDER, list.sel, list.count)) NEWMAILUPDATESTAMP = 0;
    MAINLISTTIMER(hwnd, MAIN_TIMER_TICK);
}

void MAINDELETE(HWND hwnd) {
    const MessageListState& list = MAINLIST().list;
    if (list.count == 0) return;
    if (isInbox(CURRENT_FOLDER)) {
        MAILMESSAGE r;
        GETMAILMESSAGEBRIEF(mailFolderPath(CURRENT_FOLDER), r, list.sel, list.count);
        if (r.status == STATUS_UNREAD) {
            UI().beep();
            MESSAGEERRORBOX(nullptr, STRING(kCannotDeleteUnread), PROGRAM_NAME_HEADER, VL_MB_ICONERROR,
                            HELP_CANNOT_DELETE_UNREAD);
            return;
        }
    }
    if (DELETEMAILMESSAGE(CURRENT_FOLDER, list.sel, list.count, false)) NEWMAILUPDATESTAMP = 0;
    MAINLISTTIMER(hwnd, MAIN_TIMER_TICK);
}

bool MAINSTATUSGUARD(HWND hwnd) {
    const MessageListState& list = MAINLIST().list;
    if (list.count == 0) return false;
    MAILMESSAGE r;
    GETMAILMESSAGEBRIEF(mailFolderPath(CURRENT_FOLDER), r, list.sel, list.count);
    if (!isDraftOrNew(r, CURRENT_FOLDER)) return true;
    MESSAGEERRORBOX(hwnd, STRING(kDraftOrNew), PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_DRAFT_OR_NEW);
    return false;
}

namespace {
// The selected message in a view window (visible with styleHigh 1000h) for one
// command; null when the status guard refused it or no window could be made.
HWND guardedView(HWND hwnd, WORD styleHigh) {
    if (!MAINSTATUSGUARD(hwnd)) return nullptr;
    const MessageListState& list = MAINLIST().list;
    return VIEWMAILMESSAGE(hwnd, CURRENT_FOLDER, list.sel, list.count, 0, styleHigh);
}
}  // namespace

void MAINREPLY(HWND hwnd) {
    HWND view = guardedView(hwnd, HIWORD(WS_VISIBLE));
    if (!view) return;
    SendMessageA(view, WM_COMMAND, VIEW_CMD_REPLY, 0);
    // After a reply without the message the two windows share the screen: the
    // message stays up for the user to read while answering.
    if ((INIPARMS.replyDefault == 1 || isMailLog(CURRENT_FOLDER)) && IsWindow(view))
        SendMessageA(view, WM_CLOSE, 0, 0);
}

void MAINFORWARD(HWND hwnd) {
    HWND view = guardedView(hwnd, 0);
    if (!view) return;
    SendMessageA(view, WM_COMMAND, VIEW_CMD_FORWARD, 0);
    if (IsWindow(view)) SendMessageA(view, WM_CLOSE, 0, 0);
}

void MAINPRINT(HWND hwnd) {
    HWND view = guardedView(hwnd, 0);
    if (!view) return;
    SendMessageA(view, WM_COMMAND, VIEW_CMD_PRINT, 0);
    if (IsWindow(view)) SendMessageA(view, WM_CLOSE, 0, 0);
}

void MAINFILE(HWND hwnd) {
    HWND view = guardedView(hwnd, HIWORD(WS_VISIBLE));
    if (!view) return;
    SendMessageA(view, WM_COMMAND, VIEW_CMD_FILE, 0);
    if (IsWindow(view)) SendMessageA(view, WM_CLOSE, 0, 0);
}

void MAINADDRESSBOOK(HWND hwnd) { DONICKNAMELISTDLG(HINST, hwnd, nullptr); }

bool MAINLEAVESEARCHFOLDER() {
    if (!isSearchFolder(CURRENT_FOLDER)) return false;
    void* wait = BEGINWAIT();
    DELETEMAILFOLDER(CURRENT_FOLDER);
    ENDWAIT(wait);
    return true;
}

void MAINCHANGEFOLDER(HWND hwnd) {
    MAINLEAVESEARCHFOLDER();
    char chosen[sizeof CURRENT_FOLDER];
    lstrcpynA(chosen, CURRENT_FOLDER, sizeof chosen);
    if (DOFOLDERLISTDLG(HINST, hwnd, chosen, sizeof chosen)) MAINLISTSHOWFOLDER(hwnd, chosen);
}

void MAINPURGEMAILLOG(HWND hwnd) {
    PURGEMAILLOG();
    MAINLISTTIMER(hwnd, MAIN_TIMER_TICK);
}

void MAINSEARCH(HWND hwnd) {
    const bool wasShown = isSearchFolder(CURRENT_FOLDER);
    DELETEMAILFOLDER(SEARCH_FOLDER);
    if (DOMESSAGESEARCHDLG(HINST, hwnd)) {
        MAINLISTSHOWFOLDER(hwnd, SEARCH_FOLDER);
    } else if (wasShown) {
        // The results shown are gone: the list must not stay on a folder without a file.
        MAINLISTSHOWFOLDER(hwnd, NEW_MAIL);
    }
}

void MAINSHOWINBOX(HWND hwnd) {
    MAINLEAVESEARCHFOLDER();
    MAINLISTSHOWFOLDER(hwnd, NEW_MAIL);
}

void MAINTOGGLEMAILLOG(HWND hwnd) {
    MAINLEAVESEARCHFOLDER();
    MAINLISTSHOWFOLDER(hwnd, isInbox(CURRENT_FOLDER) ? MAIL_LOG : NEW_MAIL);
}

void MAINCHANGESERVER(HWND hwnd) {
    MAINLEAVESEARCHFOLDER();
    lstrcpynA(CURRENT_FOLDER, NEW_MAIL, sizeof CURRENT_FOLDER);
    MAINLIST().list.sel = MAINLIST().list.top = 0;
    if (DOCONNECTIONLISTDLG(HINST, hwnd)) READIDENTITY();
    MAINLISTSHOWFOLDER(hwnd, NEW_MAIL);
}

bool MAINCLOSE(HWND hwnd) {
    // Each instance owns its create windows, and they end with it: another instance
    // running is no reason to lose this one's unsaved messages.
    // The search folder goes once the window really closes: a close a create window
    // refuses leaves the results shown.
    if (CLOSECREATEWINDOWS()) {
        MAINLEAVESEARCHFOLDER();
        DestroyWindow(hwnd);
    }
    return !IsWindow(hwnd);
}
