/*
 * Turns a workstation's requests to a NetWare file server into calls on the loaded shell. Most
 * functions build a length-prefixed packet, hand it to NETWARECALL and pass back the completion
 * code, 0 being success. That call takes no connection, so the functions given an ID first make it
 * the preferred one. The ID comes from attach or findConnection, which work directly on the
 * shell's tables, where ID n is slot n - 1.
 */
#include "nw_client.h"

#include <algorithm>
#include <cstring>

#include "netware/netware_call.h"
#include "platform/nwshell/netware_request.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_shell.h"

namespace nwc {

namespace {
// The first two bytes hold the length and stay 0 until finish fills them in, once all fields are
// appended.
std::vector<uint8_t> packet(std::initializer_list<uint8_t> head) {
    std::vector<uint8_t> p;
    p.reserve(160);
    p.push_back(0);
    p.push_back(0);
    for (uint8_t b : head) p.push_back(b);
    return p;
}
// Has to come after the last append. The length leaves out its own two bytes and goes low byte
// first: a login for BOB with an empty password has 3 + 4 + 1 = 8 bytes, so the packet begins 08
// 00.
void finish(std::vector<uint8_t>& p) {
    const std::size_t n = p.size() - 2;
    p[0] = static_cast<uint8_t>(n & 0xFF);
    p[1] = static_cast<uint8_t>(n >> 8);
}
// The prefix gives the room for data, so the reply's own fields start at index 2.
std::vector<uint8_t> replyOf(std::size_t room) {
    std::vector<uint8_t> r(2 + room, 0);
    r[0] = static_cast<uint8_t>(room & 0xFF);
    r[1] = static_cast<uint8_t>(room >> 8);
    return r;
}
// One length byte and no terminator: a name may have at most 255 bytes, and an empty one is a
// single 0.
void addName(std::vector<uint8_t>& p, std::string_view name) {
    p.push_back(static_cast<uint8_t>(name.size()));
    p.insert(p.end(), name.begin(), name.end());
}

NetWareRegisters reg(uint8_t ah, uint8_t al, uint16_t dx = 0) {
    NetWareRegisters r;
    r.ah = ah;
    r.al = al;
    r.dx = dx;
    NETWAREREQUEST(r);
    return r;
}
}  // namespace

// 0 stands alike for no shell, an unknown server and one not attached; attach tests the first two
// itself to give a reason.
int findConnection(std::string_view server) {
    NwShell* shell = NWCURRENTSHELL();
    uint8_t* table = GETCONNECTIONIDTABLE();
    if (!shell || !table) return 0;
    const auto address = shell->locateServer(server);
    if (!address) return 0;
    // An entry has 32 bytes: 0xFF in the first marks it used, and the address starts at the third.
    for (int i = 0; i < kSlots; ++i)
        if (table[i * 32] == 0xFF && std::memcmp(table + i * 32 + 2, address->data(), address->size()) == 0)
            return i + 1;
    return 0;
}

int attach(std::string_view server, bool& fresh, std::string& error) {
    fresh = false;
    NwShell* shell = NWCURRENTSHELL();
    uint8_t* table = GETCONNECTIONIDTABLE();
    uint8_t* names = GETFILESERVERNAMETABLE();
    if (!shell || !table || !names) {
        error = "no NetWare shell";
        return 0;
    }
    const auto address = shell->locateServer(server);
    if (!address) {
        error = "no file server of that name";
        return 0;
    }
    // A server already attached keeps its slot, and fresh stays false.
    if (int id = findConnection(server)) return id;
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i)
        if (table[i * 32] != 0xFF) slot = i;
    if (slot < 0) {
        error = "all 8 connections of this workstation are in use";
        return 0;
    }
    // Entry and name are filled before the F1h request below, which passes only the slot's number.
    uint8_t* entry = table + slot * 32;
    entry[0] = 0xFF;
    std::memcpy(entry + 2, address->data(), address->size());
    std::memset(names + slot * 48, 0, 48);
    const std::string upper = nwbind::upperName(server);
    // At most 47 of the 48 zeroed bytes are overwritten, so the name keeps a terminating 0.
    std::memcpy(names + slot * 48, upper.data(), std::min<std::size_t>(upper.size(), 47));
    // Used slots are numbered in table order, the new one included: with 0 and 3 taken and 1 new,
    // slots 0, 1 and 3 get 1, 2 and 3.
    uint8_t order = 1;
    for (int i = 0; i < kSlots; ++i)
        if (table[i * 32] == 0xFF) table[i * 32 + 1] = order++;
    const uint8_t cc = reg(0xF1, 0x00, static_cast<uint16_t>(slot + 1)).al;
    if (cc != 0) {
        error = "the file server refused the attachment";
        return 0;
    }
    fresh = true;
    return slot + 1;
}

uint8_t login(int id, std::string_view user, std::string_view password) {
    SavedPreferredConnection saved;
    SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
    std::vector<uint8_t> req = packet({0x14, 0x00, 0x01});
    addName(req, user);
    addName(req, password);
    finish(req);
    std::vector<uint8_t> rep = replyOf(0);
    const uint8_t cc = NETWARECALL(0xE3, req, rep);
    // The request holds the password in clear, and freeing the vector would not erase it.
    nwhost::secureZero(req.data(), req.size());
    return cc;
}

uint8_t objectId(int id, uint16_t type, std::string_view name, uint32_t& out) {
    SavedPreferredConnection saved;
    SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
    std::vector<uint8_t> req = packet({0x35, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)});
    addName(req, name);
    finish(req);
    std::vector<uint8_t> rep = replyOf(54);
    const uint8_t cc = NETWARECALL(0xE3, req, rep);
    // The ID arrives high byte first: 00 01 00 2A gives 0x0001002A. On failure out keeps its old
    // value.
    if (cc == 0) out = uint32_t{rep[2]} << 24 | uint32_t{rep[3]} << 16 | uint32_t{rep[4]} << 8 | rep[5];
    return cc;
}

uint8_t objectConnections(int id, std::string_view user, std::vector<int>& out) {
    SavedPreferredConnection saved;
    SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
    std::vector<uint8_t> req = packet({0x15, 0x00, 0x01});
    addName(req, user);
    finish(req);
    std::vector<uint8_t> rep = replyOf(101);
    const uint8_t cc = NETWARECALL(0xE3, req, rep);
    out.clear();
    // The count is capped at 100 because the reply has room for 101 bytes: the count and 100
    // connection numbers.
    if (cc == 0)
        for (int i = 0; i < rep[2] && i < 100; ++i) out.push_back(rep[3 + i]);
    return cc;
}

uint8_t broadcast(int id, const std::vector<int>& targets, std::string_view text, std::vector<uint8_t>& results) {
    SavedPreferredConnection saved;
    SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
    std::vector<uint8_t> req = packet({0x00, static_cast<uint8_t>(targets.size())});
    for (int t : targets) req.push_back(static_cast<uint8_t>(t));
    addName(req, text);
    req.push_back(0);
    finish(req);
    std::vector<uint8_t> rep = replyOf(1 + targets.size());
    const uint8_t cc = NETWARECALL(0xE1, req, rep);
    // Skips the length and one leading byte, which leaves one result per target. This happens on
    // failure too, so the completion code has to be looked at first.
    results.assign(rep.begin() + 3, rep.end());
    return cc;
}

uint8_t mapDrive(int id, char letter, std::string_view path) {
    SavedPreferredConnection saved;
    SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
    std::vector<uint8_t> req = packet({0x12, 0x00, static_cast<uint8_t>(letter)});
    addName(req, path);
    finish(req);
    std::vector<uint8_t> rep = replyOf(2);
    return NETWARECALL(0xE2, req, rep);
}

void driveHandle(int drive, uint8_t& handle, uint8_t& flags) {
    const NetWareRegisters r = reg(0xE9, 0x00, static_cast<uint16_t>(drive));
    handle = r.al;
    flags = r.ah;
}

// Needs a capital letter: 'F' gives drive 5, the index for both the handle request and the
// connection table.
uint8_t unmapDrive(char letter) {
    const int drive = letter - 'A';
    uint8_t handle = 0, flags = 0;
    driveHandle(drive, handle, flags);
    // Without a directory handle there is nothing to release, and no request is sent.
    if (handle == 0) return 0x9B;
    SavedPreferredConnection saved;
    const uint8_t* table = reg(0xEF, 0x02).esSi;  // the drive's connection
    // The handle means something only to the server that gave it, so the request goes to the
    // drive's own connection; a 0 entry leaves the preferred one unchanged.
    if (table && table[drive]) SETPREFERREDCONNECTION(table[drive]);
    std::vector<uint8_t> req = packet({0x14, handle});
    finish(req);
    std::vector<uint8_t> rep = replyOf(0);
    return NETWARECALL(0xE2, req, rep);
}

}  // namespace nwc
