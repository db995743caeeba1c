#include "netware/full_name.h"

#include <array>

#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/netware_call.h"

using namespace nwpacket;

int GETFULLNAME(std::string_view user, std::string_view server, std::span<char> fullName) {
    copyText(fullName, "");
    // Saves the preferred connection, attaches when a server is named; restores and
    // closes what it made on every way out.
    FileServerAttachment attachment(server);
    if (!attachment) return 0;
    std::array<std::uint8_t, PROPERTY_SEGMENT> value;
    if (READPROPERTYVALUE(user, OT_USER, "IDENTIFICATION", 1, value) == 0) {
        value[FULLNAME_LENGTH] = 0;
        copyField(fullName, value);
    }
    return VALIDUSER(user);
}
