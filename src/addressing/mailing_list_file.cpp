#include "addressing/mailing_list_file.h"

#include <cstring>

#include "addressing/recipient_entry.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "platform/dos/dos_file.h"
#include "store/field_text.h"

bool VALIDLISTNAME(std::string_view name) {
    if (name.empty()) return false;
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

bool MAILINGLISTPATH(std::string_view name, std::string& path) {
    path.clear();
    if (!VALIDLISTNAME(name)) return false;
    char directory[MAILBOXPATH_ROOM];
    BUILDFILENAME(directory, currentUser(), "");
    path = directory;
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
    return member.kind <= RECIPIENT_BCC ? member.kind : std::uint8_t{RECIPIENT_TO};
}

int READMAILINGLIST(std::string_view name,
                    const std::function<bool(const MAILINGLISTMEMBER&)>& member) {
    std::string path;
    if (!MAILINGLISTPATH(name, path)) return -1;
    DosFile list = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!list) return -1;
    if (list.seek(sizeof(MAILINGLISTHEADER), DosSeek::Begin) < 0) return 1;
    // Members until the file ends; a piece shorter than a record is not a member.
    MAILINGLISTMEMBER record;
    while (list.read(&record, sizeof record) == static_cast<std::int64_t>(sizeof record))
        if (!member(record)) break;
    return 1;
}
