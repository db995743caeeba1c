// The current user's mailbox directory, where the overflow text files and attachment
// copies named by records live and where "NEW-Mail" is. The shell installs a source
// that builds it for the logged-in user (the directory form of the mailbox path,
// ending in a backslash); tools and tests install their own.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

using MailboxDirectorySource = std::function<std::string()>;

// Installs the source (an empty function removes it); returns the one it replaces.
MailboxDirectorySource SETMAILBOXDIRECTORYSOURCE(MailboxDirectorySource source);
// The directory, ending in a backslash; empty when no source is installed or the
// user's mailbox cannot be named.
std::string CURRENTMAILBOXDIRECTORY();
// The directory part of a folder path: up to and including its last backslash (or
// '/', or the drive colon); empty when the path has none.
std::string FOLDERDIRECTORY(const std::string& folderPath);

// Characters of a plain file name's base in the mailbox directory.
inline constexpr std::size_t PLAIN_NAME_CHARS = 8;
// May a name be the base of a file of the mailbox directory and of nothing else?
// A plain DOS 8.3 base: 1 to 8 letters, digits or the punctuation DOS allows in
// names (so no separator, drive, blank, period or ".."), and no device (CON, NUL,
// LPT1...). Folder and mailing list names follow it; they come from other
// workstations' files, too.
bool PLAINMAILBOXNAME(std::string_view name);
