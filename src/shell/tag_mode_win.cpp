#include "shell/tag_mode_win.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/help/help_contexts.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/main_commands_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/tagged_messages.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"
#include "store/folder_list_win.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kDeleteTagged = 139;    // "%d Tagged Messages Will Be Deleted."
constexpr unsigned kDeletingTagged = 140;  // "Deleting Tagged Messages."
constexpr unsigned kFilingTagged = 141;    // "Filing Tagged Messages."
constexpr unsigned kTaggedFiled = 142;     // "%d Messages Filed in Mail Folder %s."
constexpr unsigned kTaggedPrinted = 146;   // "%d Message(s) Printed."

// Puts the named menu on the window, in the state its commands are in.
void putMenu(HWND hwnd, const char* name) {
    HMENU menu = LoadMenuA(HINST, name);
    if (!menu) return;
    HMENU old = GetMenu(hwnd);
    SetMenu(hwnd, menu);
    if (old) DestroyMenu(old);
    MAINMENUSETUP(hwnd);
    MAINLISTUPDATEWINDOWMENU(hwnd);
}

void leaveTagMode(HWND hwnd) {
    MainListView& v = MAINLIST();
    v.tagMode = false;
    HELPCAT = HELP_MAIN_WINDOW;
    v.tags.release();
    putMenu(hwnd, "ZRWinMain");
    MAINLISTREFRESH(hwnd);
}

// Tags made for a folder that has since lost messages would name others: the
// folder is looked at first, and if it did, tag mode ends with the tag error.
bool tagsStillFit(HWND hwnd) {
    MAINLISTTIMER(hwnd, MAIN_TIMER_TICK);
    return MAINLIST().tagMode && MAINLIST().tags.held();
}

// The tags for a command that changes the folder: taken out of the window while it
// works, so the refreshes that the boxes on the way may bring neither paint nor
// report tags for a folder it is changing itself.
MessageTags takeTags() { return std::exchange(MAINLIST().tags, MessageTags{}); }

void tagOne(HWND hwnd) {
    if (!MAINSTATUSGUARD(hwnd)) return;
    MAINLIST().tags.flip(MAINLIST().list.sel);
    MAINLISTREPAINTSELECTED(hwnd);
}

void tagAll(HWND hwnd) {
    MAINLIST().tags.tagAll();
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
}

void fileTagged(HWND hwnd) {
    if (!tagsStillFit(hwnd) || MAINLIST().tags.countTagged() == 0) return;
    char target[sizeof CURRENT_FOLDER] = "";
    // Started empty, the list offers the user's own folders only.
    if (!DOFOLDERLISTDLG(HINST, hwnd, target, sizeof target)) return;
    if (!MAINLIST().tagMode || !MAINLIST().tags.held()) return;  // the tags went while the user chose
    MAINFILETAGGEDINTO(hwnd, target);
}

// Each tagged message from the top through a hidden view window, without a box per
// message, until one fails; the one that failed is counted too. Tag mode stays.
void printTagged(HWND hwnd) {
    int printed = 0;
    {
        GenericProgressBox box(HINST, nullptr, nullptr);
        const MessageListState& list = MAINLIST().list;
        bool failed = false;
        for (int i = 0; i < list.count && !failed && MAINLIST().tagMode; ++i) {
            if (!MAINLIST().tags.tagged(i)) continue;
            ++printed;
            HWND view = VIEWMAILMESSAGE(hwnd, CURRENT_FOLDER, i, list.count, 0, 0);
            if (!view) continue;
            failed = SendMessageA(view, WM_COMMAND, VIEW_CMD_PRINT, 1) != 0;
            if (!IsWindow(view)) continue;
            if (VIEWSTATE* v = VIEWSTATEOF(view)) v->lastCreate = box.window();
            SendMessageA(view, WM_CLOSE, 0, 0);
        }
    }
    if (printed == 0) return;
    char text[100];
    std::snprintf(text, sizeof text, STRING(kTaggedPrinted), printed);
    MESSAGEERRORBOX(hwnd, text, PROGRAM_NAME_HEADER, VL_MB_ICONINFORMATION, HELP_MESSAGES_PRINTED);
}

void deleteTagged(HWND hwnd) {
    if (!tagsStillFit(hwnd)) return;
    const int n = MAINLIST().tags.countTagged();
    if (n == 0) return;
    char text[160];
    std::snprintf(text, sizeof text, STRING(kDeleteTagged), n);
    if (MESSAGEERRORBOX(hwnd, text, PROGRAM_NAME_HEADER, VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_DELETE_TAGGED) !=
        VL_IDOK)
        return;
    if (!MAINLIST().tagMode || !MAINLIST().tags.held()) return;
    const MessageTags tags = takeTags();
    GenericProgressBox box(HINST, nullptr, STRING(kDeletingTagged));
    long count = tags.size();
    deleteTaggedMessages(CURRENT_FOLDER, tags, count);
    NEWMAILUPDATESTAMP = 0;
    leaveTagMode(hwnd);
}
}  // namespace

void MAINENTERTAGMODE(HWND hwnd) {
    MainListView& v = MAINLIST();
    // Made for the folder as it is now, not as the last tick found it.
    if (!v.tags.start(static_cast<int>(GETMAILMESSAGECOUNT(mailFolderPath(CURRENT_FOLDER))))) {
        MEMORYALLOCERROR();
        return;
    }
    v.tagMode = true;
    HELPCAT = HELP_TAG_MODE;
    putMenu(hwnd, "ZRWinTag");
    MAINLISTREFRESH(hwnd);
}

bool MAINTAGMODECOMMAND(HWND hwnd, int command) {
    switch (command) {
    case MAIN_CMD_NEXTWINDOW:
    case MAIN_CMD_PREVIOUSWINDOW:
    case MAIN_CMD_WINDOWLIST:
    case MAIN_CMD_HELP:
    case MAIN_CMD_HELPINDEX:
    case MAIN_CMD_ABOUT:
    case MAIN_CMD_REFRESH:
        return false;
    case MAIN_CMD_TAG:
        leaveTagMode(hwnd);
        return true;
    default:
        break;
    }
    // Nothing to tag: whatever else was asked ends tag mode.
    if (MAINLIST().list.count == 0) {
        leaveTagMode(hwnd);
        return true;
    }
    switch (command) {
    case MAIN_CMD_TAGONE: tagOne(hwnd); break;
    case MAIN_CMD_TAGALL: tagAll(hwnd); break;
    case MAIN_CMD_FILE: fileTagged(hwnd); break;
    case MAIN_CMD_DELETE: deleteTagged(hwnd); break;
    case MAIN_CMD_PRINT: printTagged(hwnd); break;
    default: break;  // the rest has no meaning here
    }
    return true;
}

void MAINFILETAGGEDINTO(HWND hwnd, const char* target) {
    if (!MAINLIST().tagMode) return;
    MessageTags tags = takeTags();
    std::optional<GenericProgressBox> box;
    long count = tags.size();
    const int filed = fileTaggedMessages(CURRENT_FOLDER, tags, count, target,
                                         [&box] { box.emplace(HINST, nullptr, STRING(kFilingTagged)); });
    if (filed < 0) {
        MAINLIST().tags = std::move(tags);  // no memory to work with: tagging goes on
        return;
    }
    NEWMAILUPDATESTAMP = 0;
    leaveTagMode(hwnd);
    box.reset();
    char text[200];
    std::snprintf(text, sizeof text, STRING(kTaggedFiled), filed, target);
    MESSAGEERRORBOX(hwnd, text, PROGRAM_NAME_HEADER, VL_MB_ICONINFORMATION, HELP_TAGGED_FILED);
}
