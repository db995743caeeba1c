/*
 * Builds the path of a user's mail file from the folder name and the user's bindery object ID, and
 * maps a drive letter to the current user's mailbox directory. Both parts must succeed before a
 * real path reaches the caller's buffer. The mapping reuses the path builder with an empty folder
 * name, and MAPPEDDRIVE carries the chosen letter from one call to the next. The requests share
 * fixed buffers, so calls must not overlap.
 */
#include "netware/mailbox_path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "netware/bindery.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/nwshell/netware_request.h"
#include "resources/string_table.h"

using namespace nwpacket;

char MAPPEDDRIVE = 0;

namespace {
constexpr unsigned kInboxName = 63;    // "NEW-Mail"
constexpr unsigned kMailLogName = 64;  // "Mail-Log"
constexpr std::size_t kFilePartRoom = 19;
constexpr int kFallbackDrive = 12;     // "M"

// The file part for a folder name; false when the name would leave the mailbox
// directory or does not fit.
bool filePart(std::string_view folder, std::string& part) {
    if (folder.empty()) {
        part.clear();
    } else if (NAMESEQUAL(folder, STRINGTABLETEXT(kInboxName))) {
        part = "MAIL.DAT";
    } else if (NAMESEQUAL(folder, STRINGTABLETEXT(kMailLogName))) {
        part = "MAIL.LOG";
    } else {
        if (folder.find_first_of("\\/:") != std::string_view::npos) return false;
        part.assign(folder);
        part += FOLDER_EXTENSION;
    }
    // The extension counts too: an ordinary folder name may have 15 characters, as 15 + 4 = 19.
    return part.size() <= kFilePartRoom;
}

// Get Bindery Object ID of a user; false when the lookup fails or cannot be sent.
bool userObjectId(std::string_view user, std::uint32_t& id) {
    auto& rq = C_REQUEST_BUFFER;
    auto& rp = C_REPLY_BUFFER;
    // Name and NUL must fit the request after its length byte at offset 5.
    if (6 + user.size() + 1 > rq.size()) return false;
    putWord(rq, 0, 51);
    rq[2] = 0x35;
    putWord(rq, 3, WORDSWAP(OT_USER));
    // The length includes the NUL, so "ANN" gives 4. The check above admits names of up to 46
    // characters, as 6 + 46 + 1 = 53.
    rq[5] = static_cast<std::uint8_t>(user.size() + 1);
    std::fill(rq.begin() + 6, rq.end(), std::uint8_t{0});
    std::memcpy(&rq[6], user.data(), user.size());
    std::fill(rp.begin(), rp.end(), std::uint8_t{0});
    // Must follow the fill, which has just wiped the length word.
    putWord(rp, 0, 54);
    if (NETWARECALL(NW_CONNECTION_SERVICES, rq, rp) != 0) return false;
    // The ID comes high byte first. Bytes 00 01 00 2A are read as 2A000100h and swapped to
    // 0001002Ah, which the path shows as 1002A without leading zeros.
    id = LONGSWAP(getLong(rp, 2));
    return true;
}
}  // namespace

int BUILDFILENAME(std::span<char> path, std::string_view user, std::string_view folder) {
    std::string part;
    std::uint32_t id = 0;
    if (filePart(nameText(folder), part) && userObjectId(nameText(user), id)) {
        char built[MAILBOXPATH_ROOM + 8];
        const int n = std::snprintf(built, sizeof built, "SYS:MAIL\\%lX\\%s",
                                    static_cast<unsigned long>(id), part.c_str());
        // A path that does not fit with its NUL is refused, since a cut one could name another
        // file.
        if (n > 0 && static_cast<std::size_t>(n) < path.size()) {
            copyText(path, built);
            return 1;
        }
    }
    copyText(path, NO_MAILBOX_PATH.size() < path.size() ? NO_MAILBOX_PATH : "");
    return 0;
}

std::uint8_t GETDIRHANDLE(int drive) {
    const NetWareRegisters regs = NETWAREREGISTERCALL(0xE9, 0x00, static_cast<std::uint16_t>(drive));
    if (regs.al != 0) return regs.al;
    return regs.ah != 0 ? 0xFF : 0;
}

char MAPMAILDRIVE() {
    if (MAPPEDDRIVE == 0) {
        // Searched just once while a letter is remembered; reaching 26 means that no letter from A
        // to Z was free.
        int drive = 0;
        while (drive < 26 && GETDIRHANDLE(drive) != 0) ++drive;
        if (drive == 26) drive = kFallbackDrive;
        MAPPEDDRIVE = static_cast<char>('A' + drive);
    }
    char path[MAILBOXPATH_ROOM];
    if (BUILDFILENAME(path, CURRENT_USER, "") == 0) {
        // Forgetting the letter keeps UNMAPMAILDRIVE from releasing a drive that was not mapped,
        // and makes the next call search afresh.
        MAPPEDDRIVE = 0;
        return 0;
    }
    // The directory is named without its trailing backslash.
    const std::size_t length = std::strlen(path) - 1;
    auto& rq = T_REQUEST_BUFFER;
    auto& rp = T_REPLY_BUFFER;
    std::fill(rq.begin(), rq.end(), std::uint8_t{0});
    putWord(rq, 0, 104);
    rq[2] = 0x12;
    rq[3] = 0;
    rq[4] = static_cast<std::uint8_t>(MAPPEDDRIVE);
    rq[5] = static_cast<std::uint8_t>(length);
    std::memcpy(&rq[6], path, length);
    putWord(rp, 0, 2);
    if (NETWARECALL(NW_DIRECTORY_SERVICES, rq, rp) != 0) MAPPEDDRIVE = 0;
    return MAPPEDDRIVE;
}

void UNMAPMAILDRIVE() {
    if (MAPPEDDRIVE == 0) return;
    // The handle is not kept from the mapping but asked for again by letter, 'A' being drive 0.
    const std::uint8_t handle = GETDIRHANDLE(MAPPEDDRIVE - 'A');
    auto& rq = U_REQUEST_BUFFER;
    auto& rp = U_REPLY_BUFFER;
    putWord(rq, 0, 2);
    rq[2] = 0x14;
    rq[3] = handle;
    putWord(rp, 0, 0);
    NETWARECALL(NW_DIRECTORY_SERVICES, rq, rp);
}
