// Personal mailing lists: "NAME.LST" files in the user's mailbox directory, a
// description followed by the members, one fixed record each.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addressing/recipient_entry.h"

#pragma pack(push, 1)
struct MAILINGLISTHEADER {
    std::array<char, 41> description;  // at most 40 characters
};
struct MAILINGLISTMEMBER {
    std::array<char, 48> user;    // at most 47 characters
    std::uint8_t kind;            // 0 To, 1 CC, 2 BCC; anything else reads as To
    std::array<char, 49> server;  // always present
};
#pragma pack(pop)
static_assert(sizeof(MAILINGLISTHEADER) == 41);
static_assert(offsetof(MAILINGLISTHEADER, description) == 0);
static_assert(sizeof(MAILINGLISTMEMBER) == 98);
static_assert(offsetof(MAILINGLISTMEMBER, user) == 0);
static_assert(offsetof(MAILINGLISTMEMBER, kind) == 48);
static_assert(offsetof(MAILINGLISTMEMBER, server) == 49);

inline constexpr char LIST_EXTENSION[] = ".LST";

// Whether a list name can name a file of the mailbox directory and nothing else:
// the plain-name rule of folder names (1 to 8 characters DOS allows in a name, no
// separator, drive, "..", or device name).
bool VALIDLISTNAME(std::string_view name);

// The path of list NAME for the current user; false (and no path) for a name that
// VALIDLISTNAME refuses.
bool MAILINGLISTPATH(std::string_view name, std::string& path);

// A member's address as a list states it: user, " @ ", server.
std::string MAILINGLISTMEMBERADDRESS(const MAILINGLISTMEMBER& member);
// A member's kind, with the values above BCC read as To.
std::uint8_t MAILINGLISTMEMBERKIND(const MAILINGLISTMEMBER& member);

// Reads list NAME of the current user, handing each member to member in file order
// (false stops); a trailing piece shorter than a member record is not a member.
// 1 when the list was read, -1 when it cannot be opened or the name is refused.
int READMAILINGLIST(std::string_view name,
                    const std::function<bool(const MAILINGLISTMEMBER&)>& member);

// The description of a list file: the text at its start, read only when the file
// holds at least 50 bytes (a list without members shows none), cut at its first NUL
// and at 40 characters. Empty when the file cannot be read.
void GETMAILLISTDESCRIPTION(std::string_view path, std::string& description);

struct MailingListFile {
    std::string name;         // without ".LST"
    std::string description;  // GETMAILLISTDESCRIPTION
};
// The user's personal lists: every "*.LST" of the mailbox directory whose name
// VALIDLISTNAME takes, in the order the directory search returns them.
std::vector<MailingListFile> LISTMAILINGLISTS();

// Whether list NAME of the current user exists.
bool MAILINGLISTEXISTS(std::string_view name);

// Saves recipients as list NAME: the description (cut to 40), then one member per
// entry in order, whatever its kind, its text parsed into user and server (the
// current mail server when it names none). The list is written to a new file and
// renamed over the old one, so a failure leaves the old list whole.
// 1 saved; 0 the file could not be written (nothing changed); -1 the name is refused.
int WRITEMAILINGLIST(std::string_view name, std::string_view description,
                     const RECIPIENTLIST& recipients);

// Deletes list NAME. 1 deleted; 0 it could not be (missing, in use); -1 name refused.
int DELETEMAILINGLIST(std::string_view name);
