#include "shell/message_search_win.h"

#include <cstdio>
#include <optional>
#include <string>

#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"
#include "store/dialog_fields_win.h"
#include "store/message_search.h"

namespace {
constexpr unsigned kNoCriteria = 43;       // "No Search Criteria Specified!"
constexpr unsigned kCannotCreate = 44;     // "Error Creating Search Folder!"
constexpr unsigned kNothingFound = 87;     // "No Messages Found to Match Specified Criteria!"
constexpr unsigned kSearchingFolder = 88;  // "Searching Folder:  %s"
constexpr unsigned kMessagesFound = 113;   // "%d messages found."
constexpr int kCriterionChars = 100;
// Messages looked at between two blocks of records: enough to drain what arrives
// meanwhile, few enough that the search always goes on.
constexpr int kMessagesPerPump = 64;

void box(HWND owner, unsigned text, unsigned style, std::uint32_t help) {
    UI().beep();
    MESSAGEERRORBOX(owner, STRING(text), PROGRAM_NAME_HEADER, style, help);
}

template <typename... Args>
std::string formatted(unsigned n, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, STRING(n), args...);
    return text;
}

// Between two blocks: paints what needs painting and looks for Esc, which stops the
// search. Other input waits out the search (it is dropped: a click meant for a
// window that is still busy is no command), and a timer tick would only start the
// main window's folder check in the middle of it.
bool keepSearching() {
    MSG msg;
    for (int i = 0; i < kMessagesPerPump && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return false;
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
            (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK) || msg.message == WM_TIMER)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void startSearch(HWND dialog) {
    const std::string sender = dialogFieldText(dialog, MSGSEARCH_FROM);
    const std::string words = dialogFieldText(dialog, MSGSEARCH_TEXT);
    if (sender.empty() && words.empty()) {
        box(dialog, kNoCriteria, VL_MB_ICONEXCLAMATION, HELP_NO_SEARCH_CRITERIA);
        focusDialogControl(dialog, MSGSEARCH_FROM);
        return;
    }
    int result;
    {
        void* wait = BEGINWAIT();
        std::optional<GenericProgressBox> progress;
        progress.emplace(HINST, dialog, nullptr, nullptr);
        long shown = -1;
        result = SEARCHALLFOLDERS(
            SEARCHCRITERIA(sender, words),
            [&](const std::string& folder) {
                progress->setLine(GENERIC_LINE1, formatted(kSearchingFolder, folder.c_str()).c_str());
            },
            [&](long found) {
                if (found != shown) {
                    shown = found;
                    progress->setLine(GENERIC_LINE2, formatted(kMessagesFound, static_cast<int>(found)).c_str());
                }
                return keepSearching();
            });
        progress.reset();
        ENDWAIT(wait);
    }
    switch (result) {
    case 1: EndDialog(dialog, 1); return;
    case -1:
        box(dialog, kCannotCreate, VL_MB_ICONERROR, HELP_SEARCH_FOLDER_ERROR);
        EndDialog(dialog, 0);
        return;
    case 0:
        box(dialog, kNothingFound, VL_MB_ICONEXCLAMATION, HELP_NOTHING_FOUND);
        return;
    default:  // stopped by the user: the criteria can be changed and tried again
        focusDialogControl(dialog, MSGSEARCH_FROM);
        return;
    }
}
}  // namespace

int DOMESSAGESEARCHDLG(HINSTANCE instance, HWND owner) {
    return runDialogUnderTopic(instance, "MESSAGE_SEARCH", owner, MESSAGESEARCHDLGPROC, nullptr, HELPCAT,
                               HELP_MESSAGE_SEARCH) == 1
               ? 1
               : 0;
}

INT_PTR CALLBACK MESSAGESEARCHDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, MSGSEARCH_FROM, EM_LIMITTEXT, kCriterionChars, 0);
        SendDlgItemMessageA(dialog, MSGSEARCH_TEXT, EM_LIMITTEXT, kCriterionChars, 0);
        // Enter walks from From to Text and on to OK, where it searches.
        enterMovesFocus(dialog, MSGSEARCH_FROM, MSGSEARCH_TEXT);
        enterMovesFocus(dialog, MSGSEARCH_TEXT, MSGSEARCH_OK);
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_MESSAGE_SEARCH;
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case MSGSEARCH_FROM:
        case MSGSEARCH_TEXT:
            if (HIWORD(wParam) == EN_SETFOCUS)
                SendMessageA(reinterpret_cast<HWND>(GetDlgItem(dialog, LOWORD(wParam))), EM_SETSEL, 0, 0);
            return TRUE;
        case MSGSEARCH_OK: startSearch(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;  // Enter elsewhere does nothing
        }
    default:
        return FALSE;
    }
}
