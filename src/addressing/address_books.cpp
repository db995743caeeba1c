/*
 * Turns an address book into the lines offered for picking, and a picked line back into entries of
 * the recipient list. A book is named by one of three string table texts (public, personal, lists)
 * or else by a file server's name. AVAILABLELINES chooses the builder for the book and formats
 * what it collects; ADDAVAILABLELINE takes such a line apart again, which needs the same book and
 * byFullName, and adds one address or the members of a list or group. Addresses go through
 * nickname substitution both when added and when compared, so a recipient already chosen can be
 * recognised and left out of the user books.
 */
#include "addressing/address_books.h"
#include "shell/program_globals.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "addressing/group_members.h"
#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "addressing/recipient_form.h"
#include "addressing/recipient_list.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/full_name.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/string_table.h"
#include "shell/ui_services.h"
#include "store/field_text.h"
#include "store/text_utils.h"

namespace {
constexpr unsigned kPublicBook = 84;     // "PUBLIC"
constexpr unsigned kPersonalBook = 85;   // "PERSONAL"
constexpr unsigned kListsBook = 86;      // "LISTS"
constexpr unsigned kPublicTitle = 72;    // "Public Address Book"
constexpr unsigned kPersonalTitle = 73;  // "Personal Address Book"
constexpr unsigned kListsTitle = 74;     // "Mailing Lists"
constexpr unsigned kCannotAttach = 144;  // "Cannot Attach to File Server %s!"

// Both marks begin with '#', so a name has to be tested for this one before kGroupMark, or a
// personal list would be taken for a group.
constexpr char kPersonalListMark[] = "##";
constexpr char kGroupMark = '#';
constexpr std::uint32_t kScanStart = 0xFFFFFFFFu;

// A full name starting with a dot keeps its owner out of the books. An empty full name does not:
// that entry is still listed.
bool hidden(std::string_view fullName) { return !fullName.empty() && fullName[0] == '.'; }

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Calls found with the name of every object of the type on the preferred server, in
// the order the scan gives, until the scan fails.
template <class Found>
void scanObjects(std::uint16_t type, Found&& found) {
    std::uint32_t last = kScanStart;
    for (;;) {
        // The call moves last on to the object it found, so the old value is kept to tell whether
        // the scan advanced.
        const std::uint32_t before = last;
        std::array<char, NW_NAME_ROOM> name{};
        std::uint16_t foundType = 0;
        if (SCANBINDERYOBJECT("*", type, last, name, foundType) != 0) return;
        // A scan that does not move on would never end.
        if (last == before) return;
        found(FIELDTEXT(name));
    }
}

// The stored address of a user of a server, after nickname substitution.
std::string addressOf(std::string_view user, std::string_view server) {
    std::string address, u(user), s(server);
    EXPANDMSGRECIPIENT(address, u, s);
    return address;
}

// The name is copied because a string_view need not end in a zero, which %s relies on; snprintf
// cuts a message too long for the buffer.
void reportCannotAttach(std::string_view server) {
    char text[200];
    const std::string name(server);
    std::snprintf(text, sizeof text, STRING(kCannotAttach), name.c_str());
    MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, VL_MB_ICONEXCLAMATION, HELP_CANNOT_ATTACH_SERVER);
}

// Appends an entry; the index of the new entry, or none when memory ran out.
void append(RECIPIENTLIST& recipients, std::string_view address, unsigned kind, ADDEDRECIPIENTS& added) {
    if (address.empty()) return;
    // The index recorded is that of the last element, so this counts on ADDADDRESSTOARRAY putting
    // a new entry at the end.
    if (ADDADDRESSTOARRAY(recipients, MAKERECIPIENTENTRY(address, static_cast<std::uint8_t>(kind)), kind))
        added.entries.push_back(recipients.size() - 1);
}
}  // namespace

std::string_view PUBLICBOOK() { return STRINGTABLETEXT(kPublicBook); }
std::string_view PERSONALBOOK() { return STRINGTABLETEXT(kPersonalBook); }
std::string_view LISTSBOOK() { return STRINGTABLETEXT(kListsBook); }

// PUBLIC stands for the current server, while PERSONAL and LISTS belong to no server and give an
// empty string. Any other book name is itself the server: "SALES" gives "SALES".
std::string ADDRESSBOOKSERVER(std::string_view book) {
    if (NAMESEQUAL(book, PUBLICBOOK())) return std::string(currentServer());
    if (NAMESEQUAL(book, PERSONALBOOK()) || NAMESEQUAL(book, LISTSBOOK())) return {};
    return std::string(book);
}

// For BOB with the detail "Bob Baker" this gives "BOB\tBob Baker", or "Bob Baker\tBOB" by full
// name. Only the detail is passed to fit, and as a copy, so the name after the tab stays whole for
// AVAILABLELINENAME to recover.
std::string AVAILABLELINE(const AVAILENTRY& entry, int byFullName, const ColumnFit& fit) {
    if (!byFullName) return entry.name + '\t' + entry.detail;
    std::string first = entry.detail;
    if (fit) fit(first);
    return first + '\t' + entry.name;
}

// Undoes AVAILABLELINE. By full name, "Bob Baker\tBOB" gives BOB, and a line without a tab gives
// an empty name, for which ADDAVAILABLELINE adds nothing.
std::string AVAILABLELINENAME(std::string_view line, int byFullName) {
    if (byFullName) {
        const std::size_t tab = line.find('\t');
        return tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
    }
    std::string name(line);
    STRSTRIP(name);
    return name;
}

// Lists the users of a server's bindery. When the server cannot be attached, the user is told here
// and -1 comes back with lines untouched, so callers need no message of their own.
int BUILDAVAILLISTTABFILE(std::string_view book, const RECIPIENTLIST& recipients,
                          std::vector<AVAILENTRY>& lines) {
    const std::string server = ADDRESSBOOKSERVER(book);
    FileServerAttachment attachment(server);
    if (!attachment) {
        reportCannotAttach(server);
        return -1;
    }
    // Held for the whole scan, since addressOf does a nickname substitution for each user that is
    // not hidden.
    const NicknameBookHold held;
    scanObjects(OT_USER, [&](std::string_view user) {
        std::array<char, FULLNAME_LENGTH + 1> fullName{};
        GETFULLNAME(user, {}, fullName);
        if (hidden(FIELDTEXT(fullName))) return;
        // The comparison uses the substituted address because that is the form ADDAVAILABLELINE
        // stores; the bare user name would not match an entry changed by a nickname.
        if (INADDRESSARRAY(addressOf(user, server), recipients)) return;
        lines.push_back({std::string(user), std::string(FIELDTEXT(fullName))});
    });
    return 1;
}

// The nickname is the name shown, but an entry is left out by the address it stands for, so two
// nicknames for one address disappear together.
void BUILDAVAILLISTPERSONALBOOK(const RECIPIENTLIST& recipients, std::vector<AVAILENTRY>& lines) {
    const NicknameBookHold book;
    for (const NICKNAMERECORD& r : READNICKNAMEBOOK()) {
        if (INADDRESSARRAY(addressOf(FIELDTEXT(r.user), FIELDTEXT(r.server)), recipients)) continue;
        lines.push_back({std::string(FIELDTEXT(r.nickname)), std::string(FIELDTEXT(r.description))});
    }
}

// Takes no recipient list, unlike the user books: a mailing list stays on offer after its members
// have been added.
void BUILDAVAILLISTPERSONALLISTS(std::vector<AVAILENTRY>& lines) {
    for (const MailingListFile& list : LISTMAILINGLISTS())
        lines.push_back({kPersonalListMark + list.name, list.description});
}

void BUILDAVAILLISTPUBLICLISTS(std::vector<AVAILENTRY>& lines) {
    scanObjects(OT_GROUP, [&](std::string_view group) {
        std::array<char, PROPERTY_SEGMENT> fullName{};
        GETGROUPFULLNAME(group, fullName);
        if (hidden(FIELDTEXT(fullName))) return;
        lines.push_back({kGroupMark + std::string(group), std::string(FIELDTEXT(fullName))});
    });
}

// Any book other than PERSONAL and LISTS, PUBLIC included, is read from a bindery, and only that
// path can return -1. lines is emptied first, so a failure leaves no lines of the previous book
// behind.
int AVAILABLELINES(std::string_view book, const RECIPIENTLIST& recipients, int byFullName,
                   const ColumnFit& fit, std::vector<std::string>& lines) {
    lines.clear();
    std::vector<AVAILENTRY> entries;
    int result = 1;
    if (NAMESEQUAL(book, PERSONALBOOK())) {
        BUILDAVAILLISTPERSONALBOOK(recipients, entries);
    } else if (NAMESEQUAL(book, LISTSBOOK())) {
        BUILDAVAILLISTPERSONALLISTS(entries);
        BUILDAVAILLISTPUBLICLISTS(entries);
    } else {
        result = BUILDAVAILLISTTABFILE(book, recipients, entries);
    }
    lines.reserve(entries.size());
    for (const AVAILENTRY& e : entries) lines.push_back(AVAILABLELINE(e, byFullName, fit));
    return result;
}

// The way back from a stored address to its book entry. It returns 1 with both strings filled in,
// or 0 with both empty. LISTS gives 0 at once, as its entries stand for lists and groups, not for
// one user's address.
int FINDUSER(std::string& name, std::string& fullName, std::string_view address, std::string_view book) {
    name.clear();
    fullName.clear();
    if (NAMESEQUAL(book, LISTSBOOK())) return 0;
    if (NAMESEQUAL(book, PERSONALBOOK())) {
        const NicknameBookHold held;
        for (const NICKNAMERECORD& r : READNICKNAMEBOOK()) {
            // Each record is expanded to the stored form before comparing; when several nicknames
            // lead to the same address, the first in the book wins.
            if (!NAMESEQUAL(addressOf(FIELDTEXT(r.user), FIELDTEXT(r.server)), address)) continue;
            name = FIELDTEXT(r.nickname);
            fullName = FIELDTEXT(r.description);
            return 1;
        }
        return 0;
    }
    const std::string server = ADDRESSBOOKSERVER(book);
    std::string user, userServer;
    PARSEMSGRECIPIENT(address, user, userServer);
    // A server's book can only take back its own users: an address on CORP is not found in the
    // book of SALES.
    if (user.empty() || !NAMESEQUAL(userServer, server)) return 0;
    std::array<char, FULLNAME_LENGTH + 1> full{};
    if (!GETFULLNAME(user, server, full)) return 0;
    // The book never lists a hidden user, so it does not take one back either.
    if (hidden(FIELDTEXT(full))) return 0;
    name = user;
    fullName = FIELDTEXT(full);
    return 1;
}

// Adds what a picked line stands for and reports the new entries in added, which is reset first so
// that an early return leaves it empty.
void ADDAVAILABLELINE(std::string_view line, std::string_view book, int byFullName, unsigned kind,
                      RECIPIENTLIST& recipients, ADDEDRECIPIENTS& added) {
    added = ADDEDRECIPIENTS{};
    const std::string name = AVAILABLELINENAME(line, byFullName);
    if (name.empty()) return;
    // PUBLIC and PERSONAL are not server names, so the current server is written in their place:
    // BOB picked from PUBLIC starts as BOB at the current server.
    const bool ownServer = NAMESEQUAL(book, PUBLICBOOK()) || NAMESEQUAL(book, PERSONALBOOK());
    std::string text = name + MHS_SPACE_AT_SPACE + std::string(ownServer ? currentServer() : book);
    const bool stored = kind == ADDRESS_KIND_STORED;
    const NicknameBookHold held;

    if (startsWith(name, kPersonalListMark)) {
        STRSTRIP(text);
        // Set before the members are read, so the caller learns that a list was picked even if it
        // adds no entry. expandedList keeps the "##", which only the lookup below drops.
        added.members = true;
        added.expandedList = text;
        READMAILINGLIST(std::string_view(text).substr(2), [&](const MAILINGLISTMEMBER& m) {
            // With ADDRESS_KIND_STORED each member keeps the kind saved in the list; otherwise the
            // caller's kind applies to them all.
            append(recipients, addressOf(FIELDTEXT(m.user), FIELDTEXT(m.server)),
                   stored ? MAILINGLISTMEMBERKIND(m) : kind, added);
            return true;
        });
        return;
    }
    // Groups and single users have no saved kind to fall back on, so a request for the stored one
    // becomes RECIPIENT_TO.
    const unsigned given = stored ? unsigned{RECIPIENT_TO} : kind;
    if (name[0] == kGroupMark) {
        STRSTRIP(text);
        added.members = true;
        FORGROUPMEMBERS(std::string_view(text).substr(1), [&](std::string_view member) {
            append(recipients, addressOf(member, currentServer()), given, added);
            return true;
        });
        return;
    }
    // text is rewritten in place, which is where a nickname picked from PERSONAL becomes the
    // address behind it; append ignores an empty result.
    PARSEANDEXPANDMSGRECIPIENT(text);
    append(recipients, text, given, added);
}

// The three fixed books come first, each with a tab and its title, followed by the scanned file
// servers as bare names.
std::vector<std::string> ADDRESSBOOKCHOICES() {
    std::vector<std::string> choices;
    for (const auto& [book, title] : {std::pair{kPublicBook, kPublicTitle}, std::pair{kPersonalBook, kPersonalTitle},
                                      std::pair{kListsBook, kListsTitle}})
        choices.push_back(std::string(STRINGTABLETEXT(book)) + '\t' + std::string(STRINGTABLETEXT(title)));
    scanObjects(OT_FILE_SERVER, [&](std::string_view server) {
        // The current server is skipped because PUBLIC already stands for it.
        if (!NAMESEQUAL(server, currentServer())) choices.emplace_back(server);
    });
    return choices;
}
