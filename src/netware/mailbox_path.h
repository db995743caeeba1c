// Mailbox paths and the mail drive. A user's mailbox is SYS:MAIL\<object ID in
// upper-case hex>\ on the server of the preferred connection.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

// Extension of a user's mail folder files.
inline constexpr char FOLDER_EXTENSION[] = ".FLD";

// Room for the longest path BUILDFILENAME builds: "SYS:MAIL\" (9), eight hex digits,
// "\", a file part of 19 characters, and the NUL.
inline constexpr std::size_t MAILBOXPATH_ROOM = 9 + 8 + 1 + 19 + 1;

// What BUILDFILENAME gives when there is no mailbox to name: a directory of the mail
// volume that never exists, so that opening, creating or searching anything in it
// fails, also after a caller has appended a file name.
inline constexpr std::string_view NO_MAILBOX_PATH = "SYS:MAIL\\|\\";

// The drive letter mapped to the user's mailbox, 0 when none is.
extern char MAPPEDDRIVE;

// The path of a folder file of user on the preferred server: "NEW-Mail" -> MAIL.DAT,
// "Mail-Log" -> MAIL.LOG (any case), "" -> the mailbox directory (ends with "\"),
// other names -> name + ".FLD". Returns 1; 0 when the user cannot be looked up or
// the folder name is not a plain file name, and the path is then NO_MAILBOX_PATH
// (never a path from an earlier lookup).
int BUILDFILENAME(std::span<char> path, std::string_view user, std::string_view folder);

// drive 0 = A .. 25 = Z: the drive's directory handle; FFh when the letter is in use
// without a network handle (a local drive); 0 when the letter is free.
unsigned char GETDIRHANDLE(int drive);

// Maps a drive letter (the first free one, "M" when none is; the same letter again
// once chosen) to CURRENT_USER's mailbox. Returns the letter, 0 on failure.
char MAPMAILDRIVE();
// Releases the mapped drive, if any. MAPPEDDRIVE keeps its value.
void UNMAPMAILDRIVE();
