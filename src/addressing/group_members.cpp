/*
 * Turns the object IDs stored in a bindery group's member property into names and passes them one
 * at a time to a callback, which can end the walk.
 */
#include "addressing/group_members.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "netware/bindery.h"
#include "netware/full_name.h"
#include "netware/netware_call.h"
#include "store/field_text.h"

namespace {
// Property segments are numbered by one byte.
constexpr unsigned LAST_SEGMENT = 255;
constexpr std::size_t IDS_PER_SEGMENT = PROPERTY_SEGMENT / 4;
}  // namespace

void FORGROUPMEMBERS(std::string_view group, const std::function<bool(std::string_view member)>& member) {
    // The counter is wider than the byte it is cast to, so it can pass 255 and end the loop.
    for (unsigned segment = 1; segment <= LAST_SEGMENT; ++segment) {
        std::array<std::uint8_t, PROPERTY_SEGMENT> value{};
        if (READPROPERTYVALUE(group, OT_GROUP, "GROUP_MEMBERS", static_cast<std::uint8_t>(segment), value) != 0)
            return;
        for (std::size_t i = 0; i < IDS_PER_SEGMENT; ++i) {
            std::uint32_t id;
            std::memcpy(&id, value.data() + 4 * i, sizeof id);
            // This leaves only the current segment; the next one is still read.
            if (id == 0) break;
            std::array<char, NW_NAME_ROOM> name{};
            if (GETOBJECTNAME(id, name) != 0) continue;
            std::array<char, FULLNAME_LENGTH + 1> fullName{};
            GETFULLNAME(FIELDTEXT(name), {}, fullName);
            if (fullName[0] == '.') continue;
            if (!member(FIELDTEXT(name))) return;
        }
    }
}
