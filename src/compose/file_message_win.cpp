/*
 * Runs one sequence for both windows: pick a folder, call the filing step passed in as file(),
 * announce the folder on success. The two overloads differ only in that step, which copies the
 * composed record for a create window and moves the stored message for a view window.
 */
#include "compose/file_message_win.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "compose/file_message.h"
#include "platform/help/help_contexts.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/folder_list_win.h"
#include "store/mail_folders.h"

namespace {
constexpr unsigned kFiled = 15;  // "Message filed in Mail Folder %s."

// The folder list for the user's own folders, then file() into the one chosen.
int fileInChosenFolder(HWND window, const std::function<bool(const char* folder)>& file) {
    // An empty start offers the user's own folders only.
    char folder[FOLDER_NAME_CHARS + 1] = "";
    // Leaving the list without a choice returns here, before the filing step has touched anything.
    if (!DOFOLDERLISTDLG(HINST, window, folder, sizeof folder)) return 0;
    void* wait = BEGINWAIT();
    const bool filed = file(folder);
    // The wait ends before the message box, and on failure too, since the result is tested only
    // afterwards.
    ENDWAIT(wait);
    if (!filed) return 0;
    char said[160];
    std::snprintf(said, sizeof said, STRING(kFiled), folder);
    MESSAGEERRORBOX(window, said, PROGRAM_NAME_HEADER, VL_MB_ICONINFORMATION, HELP_MESSAGE_FILED);
    return 1;
}
}  // namespace

int FILEMAILMESSAGE(HWND createWindow, MAILMESSAGE& record, const MESSAGETEXT& text) {
    return fileInChosenFolder(createWindow,
                              [&](const char* folder) { return FILECOMPOSEDMESSAGE(folder, record, text) == 1; });
}

int FILEMAILMESSAGE(HWND viewWindow, const VIEWPOSITION& at, const MAILMESSAGE& shown) {
    return fileInChosenFolder(viewWindow, [&](const char* folder) {
        const std::unique_ptr<FILINGBUFFERS> buffers = NEWFILINGBUFFERS();
        // Doubled counts as filed, because the message did reach the chosen folder even though the
        // original stayed. Without buffers the result is false and nothing is moved.
        return buffers &&
               MOVEMAILMESSAGE(at.folder, at.displayIndex, at.count, folder, *buffers, &shown) != FILINGRESULT::NotFiled;
    });
}
