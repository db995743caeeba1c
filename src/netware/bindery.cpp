/*
 * Builds bindery requests as raw byte packets, sends them through NETWARECALL and copies the
 * wanted fields out of the reply once the completion code is 0. A packet starts with a word
 * holding the length of what follows, then a subfunction byte; object types and scan IDs are
 * swapped into the packet's byte order. VALIDUSER sits on the scan, and the group and address
 * lookups sit on READPROPERTYVALUE, turning its code into 1 or 0. The login name lookup and
 * NOTIFYUSER work in shared buffers, so calls to them must not overlap; the others build their
 * packets on the stack.
 */
#include "netware/bindery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "netware/netware_call.h"
#include "resources/string_table.h"

using namespace nwpacket;

char CURRENT_USER[50];
char CURRENT_SERVER[50];
char CURRENT_FULLNAME[51];

namespace {
constexpr unsigned kNewMailNotice = 79;  // "... E-Mail for you from "

// Where the connection numbers of a Get Object Connection Numbers reply end.
constexpr std::size_t kMaxConnections = 100;
// Bytes after the broadcast's length word: subfunction, count, numbers, length, text, NUL.
constexpr std::size_t kBroadcastRoom = 153;
constexpr std::size_t kBroadcastFixed = 4;  // subfunction, count, length byte, NUL
}  // namespace

// The view owns nothing: a caller that needs the name beyond the next change of CURRENT_USER has
// to copy it.
std::string_view currentUser() { return nameText({CURRENT_USER, sizeof CURRENT_USER}); }
std::string_view currentServer() { return nameText({CURRENT_SERVER, sizeof CURRENT_SERVER}); }

std::uint8_t GETLOGINNAME(std::span<char> name) { return getConnectionLoginName(GETCONNECTION(), name); }

std::uint8_t getConnectionLoginName(std::uint8_t connection, std::span<char> name) {
    auto& rq = A_REQUEST_BUFFER;
    auto& rp = A_REPLY_BUFFER;
    // The length word leaves itself out: 2 stands for the subfunction and the connection number.
    putWord(rq, 0, 2);
    rq[2] = 0x16;
    rq[3] = connection;
    putWord(rp, 0, 62);
    const std::uint8_t code = NETWARECALL(NW_CONNECTION_SERVICES, rq, rp);
    // The name field is bytes 8 to 55 of the reply. The min keeps first() within its precondition
    // when the caller's span is shorter than NW_NAME_ROOM.
    if (code == 0) copyField(name.first(std::min(name.size(), NW_NAME_ROOM)),
                             std::span(rp).subspan(8, 48));
    return code;
}

std::uint8_t SCANBINDERYOBJECT(std::string_view pattern, std::uint16_t objectType,
                               std::uint32_t& lastId, std::span<char> name,
                               std::uint16_t& foundType) {
    pattern = nameText(pattern);
    std::array<std::uint8_t, 2 + 56> rq{};
    std::array<std::uint8_t, 2 + 57> rp{};
    // The pattern starts at byte 10 of a 58-byte request, so 48 characters fit and a 49th would
    // run past the array.
    if (pattern.size() > rq.size() - 10) return NW_INVALID_NAME;
    putWord(rq, 0, 56);
    rq[2] = 0x37;
    putLong(rq, 3, LONGSWAP(lastId));
    putWord(rq, 7, WORDSWAP(objectType));
    rq[9] = static_cast<std::uint8_t>(pattern.size());
    std::memcpy(&rq[10], pattern.data(), pattern.size());
    putWord(rp, 0, 57);
    const std::uint8_t code = NETWARECALL(NW_CONNECTION_SERVICES, rq, rp);
    if (code != 0) return code;
    // Swapped back, the ID can go straight into the next scan step. GETOBJECTNAME takes the
    // unswapped form, so an ID from here needs LONGSWAP before it is passed there.
    lastId = LONGSWAP(getLong(rp, 2));
    foundType = WORDSWAP(getWord(rp, 6));
    copyField(name.first(std::min(name.size(), NW_NAME_ROOM)), std::span(rp).subspan(8, 48));
    return 0;
}

int VALIDUSER(std::string_view name) {
    name = nameText(name);
    // Asked as a scan pattern: "*" would otherwise pass as a user.
    if (name.find_first_of("*?") != std::string_view::npos) return 0;
    std::uint32_t id = 0xFFFFFFFFu;
    std::uint16_t type = 0;
    char found[NW_NAME_ROOM];
    return SCANBINDERYOBJECT(name, OT_USER, id, found, type) == 0 ? 1 : 0;
}

std::uint8_t READPROPERTYVALUE(std::string_view objectName, std::uint16_t objectType,
                               std::string_view propertyName, std::uint8_t segment,
                               std::span<std::uint8_t, PROPERTY_SEGMENT> value) {
    std::fill(value.begin(), value.end(), std::uint8_t{0});
    objectName = nameText(objectName);
    propertyName = nameText(propertyName);
    std::array<std::uint8_t, 2 + 68> rq{};
    std::array<std::uint8_t, 2 + 130> rp{};
    const std::size_t n = objectName.size();
    const std::size_t p = propertyName.size();
    // The two names share one limit: 70 bytes less 8 fixed ones leave 62. With "IDENTIFICATION"
    // (14) the object name may have 48 characters.
    if (8 + n + p > rq.size()) return NW_INVALID_NAME;
    putWord(rq, 0, 68);
    rq[2] = 0x3D;
    putWord(rq, 3, WORDSWAP(objectType));
    rq[5] = static_cast<std::uint8_t>(n);
    std::memcpy(&rq[6], objectName.data(), n);
    // What follows the object name moves with its length: for a 4-character name the segment
    // number is at byte 10, the property's length at 11 and its name from 12.
    rq[6 + n] = segment;
    rq[7 + n] = static_cast<std::uint8_t>(p);
    std::memcpy(&rq[8 + n], propertyName.data(), p);
    putWord(rp, 0, 130);
    const std::uint8_t code = NETWARECALL(NW_CONNECTION_SERVICES, rq, rp);
    if (code == 0) std::memcpy(value.data(), &rp[2], PROPERTY_SEGMENT);
    return code;
}

int GETGROUPFULLNAME(std::string_view group, std::span<char> fullName) {
    // Needs no initial value, because READPROPERTYVALUE clears it before any of its returns.
    std::array<std::uint8_t, PROPERTY_SEGMENT> value;
    const std::uint8_t code = READPROPERTYVALUE(group, OT_GROUP, "IDENTIFICATION", 1, value);
    // The value need not hold a NUL; the output always does.
    copyField(fullName.first(std::min(fullName.size(), PROPERTY_SEGMENT)),
              code == 0 ? std::span<const std::uint8_t>(value) : std::span<const std::uint8_t>());
    return code == 0 ? 1 : 0;
}

std::uint8_t GETOBJECTNAME(std::uint32_t objectIdAsStored, std::span<char> name) {
    copyText(name, "");
    std::array<std::uint8_t, 2 + 5> rq{};
    std::array<std::uint8_t, 2 + 54> rp{};
    putWord(rq, 0, 5);
    rq[2] = 0x36;
    // Already in high-low order: passed through unswapped.
    putLong(rq, 3, objectIdAsStored);
    putWord(rp, 0, 54);
    const std::uint8_t code = NETWARECALL(NW_CONNECTION_SERVICES, rq, rp);
    if (code == 0) copyField(name.first(std::min(name.size(), NW_NAME_ROOM)),
                             std::span(rp).subspan(8, 48));
    return code;
}

int GETNETWORKADDRESS(std::string_view server, std::span<std::uint8_t, 12> address) {
    std::fill(address.begin(), address.end(), std::uint8_t{0});
    std::array<std::uint8_t, PROPERTY_SEGMENT> value;
    if (READPROPERTYVALUE(server, OT_FILE_SERVER, "NET_ADDRESS", 1, value) != 0) return 0;
    // The address is the first 12 bytes of the 128-byte segment; the rest is dropped.
    std::copy_n(value.begin(), address.size(), address.begin());
    return 1;
}

std::uint8_t NOTIFYUSER(std::string_view user) {
    user = nameText(user);
    auto& iq = I_REQUEST_BUFFER;
    auto& ip = I_REPLY_BUFFER;
    // The name goes NUL-terminated into a 47-byte field; a cut name could be another user's.
    if (user.size() > 46) return NW_INVALID_NAME;
    // 51 is the subfunction, the type word, the length byte and the 47-byte name field.
    putWord(iq, 0, 51);
    iq[2] = 0x15;
    putWord(iq, 3, WORDSWAP(OT_USER));
    iq[5] = 47;
    // The buffer is shared, so an earlier, longer name would otherwise show behind this one; the
    // zeros also supply its NUL.
    std::fill(iq.begin() + 6, iq.end(), std::uint8_t{0});
    std::memcpy(&iq[6], user.data(), user.size());
    // 101 is the count byte plus room for kMaxConnections numbers.
    putWord(ip, 0, 101);
    const std::uint8_t code = NETWARECALL(NW_CONNECTION_SERVICES, iq, ip);
    if (code != 0) return code;
    // A count past the reply's room is the server's mistake; read no further than the room.
    const std::size_t count = std::min<std::size_t>(ip[2], kMaxConnections);
    if (count == 0) return 0;

    std::string text(STRINGTABLETEXT(kNewMailNotice));
    text += currentUser();
    // Cutting the text to 148 characters keeps perBroadcast at 1 or more; at 0 the loop below
    // would never advance. A 60-character text leaves 89 numbers per broadcast, so 100 connections
    // take two, of 89 and 11.
    if (text.size() > kBroadcastRoom - kBroadcastFixed - 1)
        text.resize(kBroadcastRoom - kBroadcastFixed - 1);
    // Connections and text share the request; when they do not fit together, the
    // connections go out in several broadcasts, each with the whole text.
    const std::size_t perBroadcast = kBroadcastRoom - kBroadcastFixed - text.size();

    auto& eq = E_REQUEST_BUFFER;
    auto& ep = E_REPLY_BUFFER;
    std::uint8_t result = 0;
    for (std::size_t first = 0; first < count; first += perBroadcast) {
        const std::size_t n = std::min(perBroadcast, count - first);
        std::fill(eq.begin(), eq.end(), std::uint8_t{0});
        putWord(eq, 0, 153);
        eq[2] = 0x00;
        eq[3] = static_cast<std::uint8_t>(n);
        // The numbers start after the count byte at ip[2]. They are read again in each round,
        // which is why the sends use eq and ep and leave ip alone.
        std::copy_n(ip.begin() + 3 + first, n, eq.begin() + 4);
        eq[4 + n] = static_cast<std::uint8_t>(text.size());
        std::memcpy(&eq[5 + n], text.data(), text.size());
        putWord(ep, 0, 101);
        const std::uint8_t sent = NETWARECALL(NW_MESSAGE_SERVICES, eq, ep);
        // The first failure is the one reported, but the remaining connections still get their
        // broadcast.
        if (result == 0) result = sent;
    }
    return result;
}
