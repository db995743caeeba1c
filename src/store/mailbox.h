// The current user's mailbox directory, where the overflow text files and attachment
// copies named by records live and where "NEW-Mail" is. The shell installs a source
// that builds it for the logged-in user (the directory form of the mailbox path,
// ending in a backslash); tools and tests install their own.
#pragma once
#include <functional>
#include <string>

using MailboxDirectorySource = std::function<std::string()>;

// Installs the source (an empty function removes it); returns the one it replaces.
MailboxDirectorySource SETMAILBOXDIRECTORYSOURCE(MailboxDirectorySource source);
// The directory, ending in a backslash; empty when no source is installed or the
// user's mailbox cannot be named.
std::string CURRENTMAILBOXDIRECTORY();
// The directory part of a folder path: up to and including its last backslash (or
// '/', or the drive colon); empty when the path has none.
std::string FOLDERDIRECTORY(const std::string& folderPath);
