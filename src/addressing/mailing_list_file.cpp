/*
 * Stores each personal mailing list as one file, a packed header followed by packed member
 * records, and finds, reads, writes and deletes those files. Operations that take a list name go
 * through MAILINGLISTPATH first, so a refused name never reaches the disk. Reading streams the
 * records to a callback, while writing builds the whole image in memory and then replaces the file
 * in one call. The directory listing takes its names from the files found and opens each one for
 * its description.
 */
#include "addressing/mailing_list_file.h"

#include <cstring>
#include <new>

#include "addressing/recipient_entry.h"
#include "addressing/recipient_parse.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "store/field_text.h"
#include "store/mailbox.h"

namespace {
// Shown only for a file of at least this many bytes: the description and a member's
// first bytes.
constexpr std::size_t kDescribedSize = 50;
constexpr std::size_t kDescriptionChars = sizeof(MAILINGLISTHEADER::description) - 1;

// An empty result means the directory could not be built, and callers must test for it before
// appending a name.
std::string mailboxDirectory() {
    char directory[MAILBOXPATH_ROOM];
    if (!BUILDFILENAME(directory, currentUser(), "")) return {};
    return directory;
}
}  // namespace

bool VALIDLISTNAME(std::string_view name) { return PLAINMAILBOXNAME(name); }

bool MAILINGLISTPATH(std::string_view name, std::string& path) {
    path.clear();
    if (!VALIDLISTNAME(name)) return false;
    path = mailboxDirectory();
    if (path.empty()) return false;
    // The name is appended with no separator, so the directory has to end in one already.
    path += name;
    path += LIST_EXTENSION;
    return true;
}

std::string MAILINGLISTMEMBERADDRESS(const MAILINGLISTMEMBER& member) {
    std::string address(FIELDTEXT(member.user));
    address += MHS_SPACE_AT_SPACE;
    address += FIELDTEXT(member.server);
    return address;
}

std::uint8_t MAILINGLISTMEMBERKIND(const MAILINGLISTMEMBER& member) {
    // A stored kind of 3 or more, from a damaged file for example, comes back as To, so callers
    // see only 0 to 2.
    return member.kind <= RECIPIENT_BCC ? member.kind : std::uint8_t{RECIPIENT_TO};
}

int READMAILINGLIST(std::string_view name,
                    const std::function<bool(const MAILINGLISTMEMBER&)>& member) {
    std::string path;
    if (!MAILINGLISTPATH(name, path)) return -1;
    DosFile list = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!list) return -1;
    // Members start at byte 41, and member i, counted from 0, lies at 41 + 98 * i. A failed seek
    // still counts as a list that was read, with no members.
    if (list.seek(sizeof(MAILINGLISTHEADER), DosSeek::Begin) < 0) return 1;
    // Members until the file ends; a piece shorter than a record is not a member.
    MAILINGLISTMEMBER record;
    // In a file of 247 bytes two members are handed over (41 + 2 * 98 = 237), and the 10 bytes
    // left fail the size test and end the loop.
    while (list.read(&record, sizeof record) == static_cast<std::int64_t>(sizeof record))
        if (!member(record)) break;
    return 1;
}

void GETMAILLISTDESCRIPTION(std::string_view path, std::string& description) {
    description.clear();
    DosFile list = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!list) return;
    char bytes[kDescribedSize];
    std::size_t got = 0;
    // One read may return less than was asked for, so the loop goes on until 50 bytes are in. A
    // file with only its 41-byte header hits the end first and leaves the description empty; one
    // member makes it 139 bytes, which is enough.
    while (got < sizeof bytes) {
        const std::int64_t n = list.read(bytes + got, sizeof bytes - got);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
    }
    description.assign(FIELDTEXT(bytes, kDescriptionChars));
}

std::vector<MailingListFile> LISTMAILINGLISTS() {
    std::vector<MailingListFile> lists;
    const std::string directory = mailboxDirectory();
    if (directory.empty()) return lists;
    constexpr std::size_t kExtension = sizeof LIST_EXTENSION - 1;
    DosSearch search;
    DosFindData found;
    for (int rc = search.first(directory + "*" + LIST_EXTENSION, DOS_ATTR_NORMAL, found); rc == 0;
         rc = search.next(found)) {
        const std::string_view file = found.name;
        // The size test comes first because the subtraction is unsigned and would wrap for a name
        // shorter than the extension. It also drops a file called just ".LST".
        if (file.size() <= kExtension || !NAMESEQUAL(file.substr(file.size() - kExtension), LIST_EXTENSION))
            continue;
        MailingListFile list{std::string(file.substr(0, file.size() - kExtension)), {}};
        if (!VALIDLISTNAME(list.name)) continue;
        GETMAILLISTDESCRIPTION(directory + found.name, list.description);
        lists.push_back(std::move(list));
    }
    return lists;
}

bool MAILINGLISTEXISTS(std::string_view name) {
    std::string path;
    if (!MAILINGLISTPATH(name, path)) return false;
    DosSearch search;
    DosFindData found;
    return search.first(path, DOS_ATTR_NORMAL, found) == 0;
}

int WRITEMAILINGLIST(std::string_view name, std::string_view description,
                     const RECIPIENTLIST& recipients) {
    std::string path;
    if (!MAILINGLISTPATH(name, path)) return -1;
    // The full image is assembled before the disk is touched, so running out of memory returns 0
    // with the old list intact.
    std::vector<std::uint8_t> bytes;
    try {
        MAILINGLISTHEADER header{};
        setFieldText(header.description, description);
        const auto* h = reinterpret_cast<const std::uint8_t*>(&header);
        bytes.assign(h, h + sizeof header);
        for (const RECIPIENTENTRY& entry : recipients) {
            std::string user, server;
            PARSEMSGRECIPIENT(RECIPIENTTEXT(entry), user, server);
            // Skipped entries take no record, so the file can hold fewer members than recipients
            // has entries.
            if (user.empty()) continue;  // an entry that names nobody
            MAILINGLISTMEMBER member{};
            setFieldText(member.user, user);
            member.kind = entry.kind <= RECIPIENT_BCC ? entry.kind : std::uint8_t{RECIPIENT_TO};
            setFieldText(member.server, server);
            const auto* m = reinterpret_cast<const std::uint8_t*>(&member);
            bytes.insert(bytes.end(), m, m + sizeof member);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return DOSREPLACEFILE(path, bytes.data(), bytes.size()) == 0 ? 1 : 0;
}

int DELETEMAILINGLIST(std::string_view name) {
    std::string path;
    if (!MAILINGLISTPATH(name, path)) return -1;
    return DOSDELETE(path) == 0 ? 1 : 0;
}
