/*
 * Attaches to other file servers by filling a slot in the shell's own tables and then asking the
 * shell to connect it. A server is recognised by its 12-byte network address, not by its name, and
 * a connection ID is the slot index plus one. The login and name requests carry no server, so they
 * depend on which connection is preferred at that moment; the code switches it first and puts it
 * back when the login fails. FileServerAttachment ties this to a scope, with one flag saying
 * whether a restore is still due.
 */
#include "netware/file_servers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "platform/nwshell/netware_request.h"

using namespace nwpacket;

namespace {
constexpr std::size_t kAddressAt = 2;

std::span<std::uint8_t, NW_CONNECTION_ENTRY> slotEntry(std::uint8_t* table, int slot) {
    return std::span<std::uint8_t, NW_CONNECTION_ENTRY>(table + slot * NW_CONNECTION_ENTRY,
                                                        NW_CONNECTION_ENTRY);
}

std::span<std::uint8_t, NW_SERVER_NAME_ENTRY> nameEntry(std::uint8_t* table, int slot) {
    return std::span<std::uint8_t, NW_SERVER_NAME_ENTRY>(table + slot * NW_SERVER_NAME_ENTRY,
                                                         NW_SERVER_NAME_ENTRY);
}

bool inUse(std::span<const std::uint8_t, NW_CONNECTION_ENTRY> entry) {
    return entry[0] == NW_SLOT_IN_USE;
}

// Order numbers 1, 2, 3 ... for the in-use slots, in slot order.
void renumber(std::uint8_t* table) {
    // Free slots keep their old order byte. With slots 0, 2 and 5 in use, those three get 1, 2 and
    // 3.
    std::uint8_t order = 0;
    for (int i = 0; i < NW_CONNECTION_SLOTS; ++i) {
        auto e = slotEntry(table, i);
        if (inUse(e)) e[1] = ++order;
    }
}

std::uint8_t serverCall(std::uint8_t al, std::uint8_t connectionId) {
    return NETWAREREGISTERCALL(0xF1, al, connectionId).al;
}

std::uint8_t attach(std::uint8_t id) { return serverCall(0x00, id); }
void detach(std::uint8_t id) { serverCall(0x01, id); }
void logout(std::uint8_t id) { serverCall(0x02, id); }

// The client never sends a password: it logs in only as "GUEST", which has none.
std::uint8_t loginAsGuest() {
    // The length word does not count itself, so 57 stated bytes need an array of 59; NETWARECALL
    // refuses a pair that does not fit.
    std::array<std::uint8_t, 2 + 57> rq{};
    std::array<std::uint8_t, 2 + 0> rp{};
    putWord(rq, 0, 57);
    rq[2] = 0x14;
    // The object type travels high byte first while putWord stores low-high: OT_USER 1 becomes
    // 0100h and lies in the packet as 00 01.
    putWord(rq, 3, WORDSWAP(OT_USER));
    rq[5] = 5;
    std::memcpy(&rq[6], "GUEST", 5);
    rq[11] = 0;
    rq[12] = 0;
    putWord(rp, 0, 0);
    return NETWARECALL(NW_CONNECTION_SERVICES, rq, rp);
}

void serverName(std::span<char> name) {
    // Emptied first, so that a failed request leaves an empty name and not what the caller's
    // buffer held before.
    copyText(name, "");
    std::array<std::uint8_t, 2 + 1> rq{};
    std::array<std::uint8_t, 2 + 128> rp{};
    putWord(rq, 0, 1);
    rq[2] = 0x11;
    putWord(rp, 0, 128);
    if (NETWARECALL(NW_CONNECTION_SERVICES, rq, rp) == 0)
        copyField(name.first(std::min(name.size(), NW_NAME_ROOM)), std::span(rp).subspan(2, 48));
}
}  // namespace

int LOGINANDATTACHTOFILESERVER(std::string_view server) {
    server = nameText(server);
    std::array<std::uint8_t, NW_ADDRESS_SIZE> address;
    if (!GETNETWORKADDRESS(server, address)) return ATTACH_FAILED;
    std::uint8_t* table = GETCONNECTIONIDTABLE();
    if (table == nullptr) return ATTACH_FAILED;

    int slot = -1;
    // An existing connection to the same address is reused, so one server does not take up two
    // slots.
    for (int i = 0; i < NW_CONNECTION_SLOTS && slot < 0; ++i) {
        auto e = slotEntry(table, i);
        if (inUse(e) && std::equal(address.begin(), address.end(), e.begin() + kAddressAt))
            slot = i;
    }
    if (slot < 0) {
        for (int i = 0; i < NW_CONNECTION_SLOTS && slot < 0; ++i)
            if (!inUse(slotEntry(table, i))) slot = i;
        if (slot < 0) return ATTACH_FAILED;
        std::uint8_t* names = GETFILESERVERNAMETABLE();
        if (names == nullptr) return ATTACH_FAILED;

        auto e = slotEntry(table, slot);
        auto n = nameEntry(names, slot);
        std::array<std::uint8_t, 2 + NW_ADDRESS_SIZE> oldEntry;
        std::array<std::uint8_t, NW_SERVER_NAME_ENTRY> oldName;
        // These 14 bytes are the state, the order and the address, the part of the 32-byte entry
        // written below.
        std::copy_n(e.begin(), oldEntry.size(), oldEntry.begin());
        std::copy(n.begin(), n.end(), oldName.begin());

        // The attach call passes just the connection ID, so the slot must hold the address and the
        // name before it is made.
        e[0] = NW_SLOT_IN_USE;
        std::copy(address.begin(), address.end(), e.begin() + kAddressAt);
        // Zeroing the whole entry and copying at most 47 bytes keeps the name NUL-terminated and
        // clears the tail of a longer old one.
        std::fill(n.begin(), n.end(), std::uint8_t{0});
        std::memcpy(n.data(), server.data(), std::min(server.size(), n.size() - 1));
        renumber(table);

        if (attach(static_cast<std::uint8_t>(slot + 1)) != 0) {
            // Give the slot back, so that a server that cannot be attached does not
            // hold one of the eight slots as a connection that is not there.
            std::copy(oldEntry.begin(), oldEntry.end(), e.begin());
            std::copy(oldName.begin(), oldName.end(), n.begin());
            renumber(table);
            return ATTACH_FAILED;
        }
    }

    const auto id = static_cast<std::uint8_t>(slot + 1);
    // Read before the switch below, since afterwards the shell reports the target as preferred.
    const std::uint8_t saved = GETPREFERREDCONNECTION();
    SETPREFERREDCONNECTION(id);
    char login[NW_NAME_ROOM];
    if (GETLOGINNAME(login) == 0) return ATTACH_LOGGED_IN;
    if (loginAsGuest() == 0) return id;
    // The old connection is preferred again before the target is detached, so the shell is not
    // left preferring a connection that is gone.
    SETPREFERREDCONNECTION(saved);
    detach(id);
    return ATTACH_FAILED;
}

void LOGOUTANDDETACHFROMFILESERVER(std::uint8_t connectionId) {
    // The logout travels over the connection, so it has to come before the detach.
    logout(connectionId);
    detach(connectionId);
}

void GETSERVERNAME(std::span<char> name) {
    serverName(name);
    for (char& c : name) {
        if (c == '\0') break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

void GETFILESERVERNAME(std::span<char> name) { serverName(name); }

int COUNTATTACHMENTS() {
    std::uint8_t* table = GETCONNECTIONIDTABLE();
    if (table == nullptr) return 0;
    int count = 0;
    for (int i = 0; i < NW_CONNECTION_SLOTS; ++i)
        if (inUse(slotEntry(table, i))) ++count;
    return count;
}

// The members are initialised in the order of their declaration: saved_ must be read before the
// attach changes the preferred connection. An empty name makes no attach call and counts as logged
// in already, so end() restores without logging out.
FileServerAttachment::FileServerAttachment(std::string_view server)
    : saved_(GETPREFERREDCONNECTION()),
      result_(nameText(server).empty() ? ATTACH_LOGGED_IN : LOGINANDATTACHTOFILESERVER(server)),
      owed_(result_ != ATTACH_FAILED) {}

void FileServerAttachment::end() {
    if (!owed_) return;
    // Cleared before the work, so a second call, or the destructor after an explicit end(), does
    // nothing.
    owed_ = false;
    SETPREFERREDCONNECTION(saved_);
    if (result_ > 0) LOGOUTANDDETACHFROMFILESERVER(static_cast<std::uint8_t>(result_));
}

int FileServerAttachment::keep() {
    // With the flag down the destructor neither restores nor logs out.
    owed_ = false;
    return result_;
}
