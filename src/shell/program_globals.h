// Globals the start-up sets and every window reads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

extern char PROGRAM_NAME_HEADER[80];  // string 46: caption of the main window and of boxes
extern char DATE_STRING[16];          // string 51 "Date:"
extern char TIME_STRING[16];          // string 52 "Time:"
extern char NEW_MAIL[16];             // string 63 "NEW-Mail", the inbox
extern char MAIL_LOG[16];             // string 64 "Mail-Log", the registered mail log
extern std::uint8_t DEFAULTCONNECTION;
// The shown folder file's change stamp: DOS time << 16 | DOS date, 0 when missing.
extern std::uint32_t NEWMAILUPDATESTAMP;
// Its size at the same moment: DOS times step by two seconds, so a second append
// within the same two seconds shows only in the size.
extern std::uint32_t NEWMAILUPDATESIZE;
extern char DEFAULT_ADDR_BOOK[50];
extern char CURRENT_FOLDER[50];

// Is a folder name the inbox, or the registered mail log (letter case aside)?
bool ISINBOX(std::string_view folder);
bool ISMAILLOG(std::string_view folder);

// Loads the texts above from the string table.
void LOADPROGRAMSTRINGS();

// The DOS path of a folder of the current user; empty when it cannot be named.
std::string FOLDERPATH(std::string_view folder);

// A folder file's change stamp as NEWMAILUPDATESTAMP holds it, and its size, found
// by one directory search; both 0 when the file does not exist.
struct FolderChangeStamp {
    std::uint32_t stamp = 0;
    std::uint32_t size = 0;
};
FolderChangeStamp FOLDERCHANGESTAMP(std::string_view folderPath);
// True when the folder differs from the remembered stamp and size; remembers the new.
bool FOLDERCHANGED(std::string_view folderPath);
// Remembers the folder's present stamp and size.
void FOLDERREMEMBER(std::string_view folderPath);

// Makes the logged-in user's mailbox directory the store's current mailbox.
void USECURRENTUSERMAILBOX();
