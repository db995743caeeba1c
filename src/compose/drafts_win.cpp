#include "compose/drafts_win.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "compose/create_window_win.h"
#include "compose/drafts.h"
#include "platform/help/help_contexts.h"
#include "reading/message_status.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kAttachAgain = 201;        // "This draft attaches the file:  %s\rAttach it to the message again?"
constexpr unsigned kAttachmentGone = 202;     // "The file attached to this draft is no longer there:  %s\rThe draft opens without it."
constexpr unsigned kAttachmentRefused = 203;  // "This draft names a file that cannot be attached:  %s\rThe draft opens without it."

int box(HWND owner, const std::string& text, unsigned style, std::uint32_t help) {
    return MESSAGEERRORBOX(owner, text.c_str(), PROGRAM_NAME_HEADER, style, help);
}

std::string withPath(unsigned text, const std::string& path) {
    char out[400];
    std::snprintf(out, sizeof out, STRING(text), path.c_str());
    return out;
}

// A draft may come from any workstation: the file it names is attached, and so
// sent, only when it is a plain file still there and the user says so.
void vetAttachment(HWND owner, std::string& path) {
    switch (DRAFTATTACHMENTCHECK(path)) {
    case DraftAttachment::None:
        return;
    case DraftAttachment::Usable:
        if (box(owner, withPath(kAttachAgain, path), VL_MB_YESNO | VL_MB_ICONQUESTION, HELP_DRAFT_ATTACH_AGAIN) ==
            VL_IDYES)
            return;
        break;
    case DraftAttachment::Missing:
        box(owner, withPath(kAttachmentGone, path), VL_MB_ICONINFORMATION, HELP_DRAFT_ATTACHMENT_GONE);
        break;
    case DraftAttachment::Refused:
        box(owner, withPath(kAttachmentRefused, path), VL_MB_ICONERROR, HELP_DRAFT_ATTACHMENT_REFUSED);
        break;
    }
    path.clear();
}
}  // namespace

HWND RESUMEDRAFTMESSAGE(HWND mainWindow, std::string_view folder, long displayIndex, long count) {
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    try {
        record = std::make_unique<MAILMESSAGE>();
        text = std::make_unique<MESSAGETEXT>();
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return nullptr;
    }
    GETMAILMESSAGE(mailFolderPath(folder), *record, text.get(), displayIndex, count);
    if (record->status != STATUS_DRAFT) return nullptr;
    const MAILMESSAGE asRead = *record;
    RECIPIENTLIST recipients;
    std::string attachPath;
    DRAFTREADHEADER(*text, recipients, attachPath);
    vetAttachment(mainWindow, attachPath);
    // Only the path the user agreed to goes along, never a copy the record names.
    record->attachment_name.fill('\0');
    HWND window = CREATEMAILMESSAGE(mainWindow, record.get(), text.get(), std::move(recipients), attachPath, false);
    if (!window) return nullptr;
    // Opened first and taken off after: a draft that another window took or changed
    // meanwhile stays where it is, and this copy of it goes.
    if (!DELETEMOVEDMESSAGE(folder, displayIndex, count, asRead)) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}
