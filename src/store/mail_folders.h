// The current user's mail folders: their names, their files in the user's mailbox,
// the change stamp that tells the main window when the shown one changed, and the
// user's own folders with their descriptions: listing, creating, renaming and
// deleting them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail_message.h"

extern char NEW_MAIL[16];  // string 63 "NEW-Mail", the inbox
extern char MAIL_LOG[16];  // string 64 "Mail-Log", the registered mail log
// The shown folder file's change stamp: DOS time << 16 | DOS date, 0 when missing.
extern std::uint32_t NEWMAILUPDATESTAMP;

// Is a folder name the inbox, or the registered mail log (letter case aside)?
bool isInbox(std::string_view folder);
bool isMailLog(std::string_view folder);
// The inbox and the mail log: never deleted, renamed or given a description.
bool isProtectedFolder(std::string_view folder);
// The message search's temporary folder, "$SEARCH$.FLD" in the mailbox.
inline constexpr char SEARCH_FOLDER[] = "$SEARCH$";
bool isSearchFolder(std::string_view folder);
// A draft, or an unread message of the inbox: what the commands that work on a read
// message (file, reply, forward, print, tag) refuse.
bool isDraftOrNew(const MAILMESSAGE& record, std::string_view folder);
// An unread message of the inbox: deleting it from the list is refused until it
// has been read.
bool isUnreadInboxMessage(const MAILMESSAGE& record, std::string_view folder);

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

// ---- the user's own folders ----------------------------------------------------
// A folder file N.FLD with a description file N.DES beside it: 41 bytes, a text of
// at most 30 characters, NUL-terminated, the rest NUL.
inline constexpr std::size_t FOLDER_NAME_CHARS = 8;
inline constexpr std::size_t FOLDER_DESCRIPTION_CHARS = 30;
inline constexpr std::size_t FOLDER_DESCRIPTION_SIZE = 41;

// The folder a typed name stands for: cut at its first blank, '@', tab or period
// (STRSTRIP), kept to 8 characters, in capitals as DOS spells its file names.
std::string CUTFOLDERNAME(std::string_view typed);
// May a (cut) name be one of the user's own folders? Its file N.FLD must be a plain
// 8.3 name of the mailbox directory (PLAINMAILBOXNAME, store/mailbox.h), and neither
// the inbox, the mail log nor the search folder.
bool USERFOLDERNAMEOK(std::string_view name);

// The description of a folder: empty when its file is missing or unreadable; a file
// of other workstations is read for 41 bytes at most and cut at its first NUL or
// control character and at 30 characters.
std::string READFOLDERDESCRIPTION(std::string_view folder);

struct MailFolder {
    std::string name;
    std::string description;
};
// The user's own folders, every "*.FLD" of the mailbox directory whose name
// USERFOLDERNAMEOK takes, sorted by name without regard to case.
std::vector<MailFolder> LISTMAILFOLDERS();

// Creates folder `name` (oldName empty), or modifies folder oldName: renamed to
// name when that differs, never onto a folder that exists; either way the folder
// file exists afterwards and its description file holds description (cut to 30
// characters). The old name's description file goes with a rename. 1 done; 0 when
// a file could not be renamed, created or written; -1 when name or oldName is not
// a user folder's name (USERFOLDERNAMEOK), and nothing was touched.
int SAVEMAILFOLDER(std::string_view oldName, std::string_view name, std::string_view description);

// Deletes a user folder or the search folder: every record of its folder file,
// every overflow text file and attachment copy they name (through
// DELETERECORDFILES, so only a message's own files), the folder file and its
// description file. The folder is had under the bounded retry of
// OPENFOLDERFORUPDATE; its records and their files go together, so a folder file
// that cannot be deleted afterwards is left empty, never holding records whose
// files are gone. 1 deleted; 0 when there is no such folder file, or the name is a
// protected or no folder's name; -1 when the folder could not be had (busy through
// the retry or unreadable: nothing was deleted) or its emptied file stayed.
int DELETEMAILFOLDER(std::string_view name);
