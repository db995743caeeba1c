// The current user's mail folders: their names, their files in the user's mailbox,
// and the change stamp that tells the main window when the shown one changed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/mail_message.h"

extern char NEW_MAIL[16];  // string 63 "NEW-Mail", the inbox
extern char MAIL_LOG[16];  // string 64 "Mail-Log", the registered mail log
// The shown folder file's change stamp: DOS time << 16 | DOS date, 0 when missing.
extern std::uint32_t NEWMAILUPDATESTAMP;

// Is a folder name the inbox, or the registered mail log (letter case aside)?
bool isInbox(std::string_view folder);
bool isMailLog(std::string_view folder);

// A draft, or an unread message of the inbox: what the commands that work on a read
// message (file, reply, forward, print, tag) refuse.
bool isDraftOrNew(const MAILMESSAGE& record, std::string_view folder);

// The DOS path of a folder of the current user; empty when it cannot be named.
std::string mailFolderPath(std::string_view folder);

// A folder file's change stamp as NEWMAILUPDATESTAMP holds it, and its size, found
// by one directory search; both 0 when the file does not exist.
struct FolderChangeStamp {
    std::uint32_t stamp = 0;
    std::uint32_t size = 0;
};
FolderChangeStamp folderChangeStamp(std::string_view folderPath);
// True when the folder differs from the remembered stamp and size; remembers the new.
bool folderChanged(std::string_view folderPath);
// Remembers the folder's present stamp and size.
void rememberFolder(std::string_view folderPath);

// Makes the logged-in user's mailbox directory the store's current mailbox.
void useCurrentUserMailbox();
