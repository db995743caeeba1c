/*
 * Keeps a network of file servers as directories under one root and answers each lookup by reading
 * the disk again, so Network holds no state but the root path. A server counts as present once its
 * bindery/server.dat is a file, and its address comes from the header of that bindery.
 * createServer builds a complete tree under a hidden name, renames it into place and then lets
 * linkServers exchange address entries with the servers already there. Connections maps connection
 * numbers, which start at 1, to the records of one server's slot file, which start at 0.
 */
#include "platform/nwshell/nw_network.h"

#include <algorithm>
#include <cstdio>

#include "platform/nwshell/nw_codes.h"

namespace nwnet {

using namespace nwlayout;

// The digits are not padded, so 0001002Ah becomes "1002A" and 0 becomes "0". Mailbox and queue
// directories are both named through this function, so a change in the format would lose the
// existing ones.
std::string hexId(uint32_t id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(id));
    return buf;
}

bool validServerName(std::string_view name) { return nwbind::validObjectName(name) && name[0] != '.'; }

// Upper-casing here lets a caller use any case; servers() relies on the same form when it lists.
std::string Network::serverDir(std::string_view name) const {
    // '|' is in no server name, and Windows allows it in no file name.
    return serversDir() + "/" + (validServerName(name) ? nwbind::upperName(name) : std::string("|"));
}
std::string Network::stationDir(std::string_view name) const {
    return root_ + "/workstations/" + nwbind::upperName(name);
}

std::vector<std::string> Network::servers() const {
    std::vector<std::string> out;
    // A name that differs from its upper-case form is passed over, because serverDir() would lead
    // to another path for it.
    for (const std::string& n : nwhost::listDirectory(serversDir())) {
        // Servers still being made live under a name beginning with a period.
        if (n.empty() || n[0] == '.' || !nwbind::validObjectName(n) || n != nwbind::upperName(n)) continue;
        if (nwhost::isFile(serversDir() + "/" + n + "/bindery/server.dat")) out.push_back(n);
    }
    // Sorting also fixes the order in which serverByAddress and linkServers visit the servers.
    std::sort(out.begin(), out.end());
    return out;
}

bool Network::serverExists(std::string_view name) const {
    if (!validServerName(name)) return false;
    return nwhost::isFile(serverDir(name) + "/bindery/server.dat");
}

// An empty result means either that there is no such server or that its header could not be read.
std::optional<Address> Network::serverAddress(std::string_view name) const {
    if (!serverExists(name)) return std::nullopt;
    nwbind::Bindery b(serverDir(name));
    BinderyHeader h{};
    if (!b.header(h)) return std::nullopt;
    Address a{};
    std::memcpy(a.data(), h.address, kAddressSize);
    return a;
}

bool Network::hasVolume(std::string_view server, std::string_view volume) const {
    // Every server has the one volume it is made with.
    return nwbind::equalNoCase(volume, "SYS") && serverExists(server) && nwhost::isDirectory(serverDir(server) + "/SYS");
}

// Reads the header of one server after another until an address matches. Servers whose header is
// unreadable are skipped, and the first match in name order wins.
std::optional<std::string> Network::serverByAddress(const Address& address) const {
    for (const std::string& s : servers()) {
        auto a = serverAddress(s);
        if (a && *a == address) return s;
    }
    return std::nullopt;
}

namespace {
// The address fills the start of the segment and the rest stays zero.
nwbind::Segment addressSegment(const Address& a) {
    nwbind::Segment seg{};
    std::memcpy(seg.data(), a.data(), a.size());
    return seg;
}

// Finding before creating makes this repeatable: two servers that link to each other at the same
// time may both ask for the same entry. The address is written in either case, so an existing
// object gets the current one.
uint8_t ensureServerObject(nwbind::Bindery& b, std::string_view name, const Address& address) {
    uint32_t id = 0;
    if (auto o = b.find(name, kTypeFileServer)) {
        id = o->id;
    } else if (uint8_t cc = b.createObject(name, kTypeFileServer, 0, id); cc != nwcc::kOk) {
        return cc;
    }
    return b.writeSegment(id, "NET_ADDRESS", 1, addressSegment(address), 0);
}
}  // namespace

uint8_t Network::createServer(std::string_view rawName) {
    if (!validServerName(rawName)) return nwcc::kIllegalName;
    const std::string name = nwbind::upperName(rawName);
    if (serverExists(name)) return nwcc::kObjectExists;
    if (!nwhost::makeDirectories(serversDir())) return nwcc::kFailure;

    // A network number no other server has; node 1, the NCP socket 0451h.
    Address address{};
    // The first four bytes are drawn at random until they are not all zero and no listed server
    // has the resulting address; after 101 draws it gives up. Bytes 4 to 8 stay zero, so the node
    // reads as 1, and the socket is stored high byte first.
    for (int tries = 0;; ++tries) {
        if (tries > 100 || !nwhost::randomBytes({address.data(), 4})) return nwcc::kFailure;
        if ((address[0] | address[1] | address[2] | address[3]) == 0) continue;
        address[9] = 1;
        address[10] = 0x04;
        address[11] = 0x51;
        if (!serverByAddress(address)) break;
    }
    // The high word of the first ID lies in 1..7FFEh, so it is never zero and the top bit stays
    // clear. For example, bytes 12h 34h give 1234h, plus 1 is 1235h, and the first ID is
    // 12350001h.
    uint8_t r[2] = {};
    if (!nwhost::randomBytes(r)) return nwcc::kFailure;
    // Each server numbers its objects from its own base, so IDs differ between servers.
    const uint32_t firstId = ((((uint32_t{r[0]} << 8) | r[1]) % 0x7FFE + 1) << 16) | 1;

    // Built under a temporary name and moved into place whole.
    uint8_t tag[4] = {};
    nwhost::randomBytes(tag);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x", tag[0], tag[1], tag[2], tag[3]);
    // Every return before the rename leaves the tree under this name, which servers() skips, so a
    // half-made server is not listed. The random suffix keeps two makers of the same name out of
    // each other's tree.
    const std::string tmp = serversDir() + "/.new-" + name + "-" + suffix;
    if (!nwbind::Bindery::create(tmp, name, address, firstId)) return nwcc::kFailure;
    if (!nwhost::makeDirectories(tmp + "/SYS/MAIL") || !nwhost::makeDirectories(tmp + "/connections"))
        return nwcc::kFailure;
    {
        // An empty file is enough, since Connections::get gives a default record for a slot it
        // cannot read.
        nwhost::File slots;
        if (!slots.open(tmp + "/connections/slots.dat", true)) return nwcc::kFailure;
    }
    nwbind::Bindery b(tmp);
    if (!b.open()) return nwcc::kFailure;
    // linkServers skips the server itself, so its own entry has to be made here, before others can
    // see the server.
    if (uint8_t cc = ensureServerObject(b, name, address); cc != nwcc::kOk) return cc;
    uint32_t guest = 0;
    if (uint8_t cc = b.createObject("GUEST", kTypeUser, 0, guest); cc != nwcc::kOk) return cc;
    // createUser cannot do this for GUEST, because it asks serverExists first and the server has
    // no final name yet.
    if (!nwhost::makeDirectories(tmp + "/SYS/MAIL/" + hexId(guest))) return nwcc::kFailure;
    // The serverExists test above may be out of date by now; this rename, which does not replace,
    // decides between two makers of one name.
    if (!nwhost::renameNoReplace(tmp, serverDir(name))) return nwcc::kObjectExists;
    // The server is in place from here on, so an error code from linking does not mean that it is
    // absent.
    return linkServers(name);
}

// The name must already be upper case, because it is compared exactly with the listed names to
// leave out the server itself. A server whose address or bindery cannot be read is passed over,
// while a failed bindery write ends the loop and keeps the links made so far.
uint8_t Network::linkServers(std::string_view name) {
    // Both directions, after the server is visible: a server made at the same moment
    // either sees this one or is seen by it.
    nwbind::Bindery self(serverDir(name));
    if (!self.open()) return nwcc::kFailure;
    const auto own = serverAddress(name);
    if (!own) return nwcc::kFailure;
    for (const std::string& other : servers()) {
        if (other == name) continue;
        const auto addr = serverAddress(other);
        if (!addr) continue;
        if (uint8_t cc = ensureServerObject(self, other, *addr); cc != nwcc::kOk) return cc;
        nwbind::Bindery b(serverDir(other));
        if (!b.open()) continue;
        if (uint8_t cc = ensureServerObject(b, name, *own); cc != nwcc::kOk) return cc;
    }
    return nwcc::kOk;
}

uint8_t Network::createUser(std::string_view server, std::string_view name, uint32_t& id) {
    if (!serverExists(server)) return nwcc::kNoSuchObject;
    nwbind::Bindery b(serverDir(server));
    if (!b.open()) return nwcc::kFailure;
    if (uint8_t cc = b.createObject(name, kTypeUser, 0, id); cc != nwcc::kOk) return cc;
    // The mailbox is named after the ID that createObject has just given, so the object has to
    // come first.
    if (!nwhost::makeDirectories(serverDir(server) + "/SYS/MAIL/" + hexId(id))) return nwcc::kFailure;
    return nwcc::kOk;
}

Connections::Connections(std::string serverDir) : dir_(std::move(serverDir)) {}

bool Connections::open() { return slots_.open(dir_ + "/connections/slots.dat", true); }

// Only a number out of range gives an empty result. A slot that cannot be read, such as one past
// the end of the file, comes back as a default record.
std::optional<ConnectionRecord> Connections::get(int connection) const {
    if (connection < 1 || connection > kMaxConnections) return std::nullopt;
    ConnectionRecord r{};
    if (!slots_.get(static_cast<uint32_t>(connection - 1), r)) r = ConnectionRecord{};
    return r;
}

bool Connections::put(int connection, const ConnectionRecord& rec) {
    if (connection < 1 || connection > kMaxConnections) return false;
    return slots_.put(static_cast<uint32_t>(connection - 1), rec);
}

// Fetches all records in one call instead of slot by slot. Record 0 is reported as connection 1,
// and records beyond kMaxConnections are ignored.
std::vector<std::pair<int, ConnectionRecord>> Connections::inUse() const {
    std::vector<std::pair<int, ConnectionRecord>> out;
    const auto all = slots_.all<ConnectionRecord>();
    for (std::size_t i = 0; i < all.size() && i < static_cast<std::size_t>(kMaxConnections); ++i)
        if (all[i].state != kConnFree) out.emplace_back(static_cast<int>(i + 1), all[i]);
    return out;
}

int Connections::countInUse() const { return static_cast<int>(inUse().size()); }

}  // namespace nwnet
