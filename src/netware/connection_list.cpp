#include "netware/connection_list.h"

#include <array>

#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/full_name.h"
#include "netware/netware_call.h"

namespace {
constexpr int kSlots = 8;
constexpr int kSlotSize = 32;
constexpr std::uint8_t kSlotInUse = 0xFF;

// The login name, server name and full name on the preferred connection; the full
// name is read on `server` (empty: the preferred one).
std::string namesPart(bool fullNameOnServer) {
    std::array<char, NW_NAME_ROOM> user{};
    GETLOGINNAME(user);
    user.back() = '\0';
    std::array<char, NW_NAME_ROOM> server{};
    GETFILESERVERNAME(server);
    server.back() = '\0';
    std::array<char, FULLNAME_LENGTH + 1> fullName{};
    GETFULLNAME(user.data(), fullNameOnServer ? server.data() : "", fullName);
    fullName.back() = '\0';
    return std::string(user.data()) + " @ " + server.data() + '\t' + fullName.data() + '\t';
}
}  // namespace

std::vector<std::string> CONNECTIONLISTLINES() {
    std::vector<std::string> lines;
    const std::uint8_t* table = GETCONNECTIONIDTABLE();
    if (!table) return lines;
    SavedPreferredConnection saved;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (table[slot * kSlotSize] != kSlotInUse) continue;
        const auto id = static_cast<std::uint8_t>(slot + 1);
        SETPREFERREDCONNECTION(id);
        lines.push_back(namesPart(true) + static_cast<char>('0' + id));
    }
    return lines;
}

std::string CURRENTCONNECTIONPREFIX() { return namesPart(false); }

std::uint8_t CONNECTIONOFLINE(std::string_view line) {
    // The ID follows the second tab and is the last character.
    if (line.size() < 2 || line[line.size() - 2] != '\t') return 0;
    const char last = line.back();
    return last >= '1' && last <= '0' + kSlots ? static_cast<std::uint8_t>(last - '0') : 0;
}
