// The emulated network on disk: <root>/servers/<NAME>/ (bindery/, SYS/, connections/)
// and <root>/workstations/<NAME>/. Administration works on these files directly;
// workstations reach the servers only through their shell.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_records.h"

namespace nwnet {

using Address = std::array<uint8_t, nwlayout::kAddressSize>;

std::string hexId(uint32_t id);  // upper case, no leading zeros

// A server name is a directory name too: a bindery name that does not begin with a
// period ("." and ".." are no servers).
bool validServerName(std::string_view name);

class Network {
public:
    explicit Network(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }
    std::string serversDir() const { return root_ + "/servers"; }
    // The directory of a server; for a name that is no server name ("..", "A/B") one
    // that never exists, so that nothing is found or made through it.
    std::string serverDir(std::string_view name) const;
    std::string stationDir(std::string_view name) const;

    std::vector<std::string> servers() const;  // sorted names
    bool serverExists(std::string_view name) const;
    std::optional<Address> serverAddress(std::string_view name) const;
    // The server whose internetwork address this is (what an attach goes by).
    std::optional<std::string> serverByAddress(const Address& address) const;
    // True when the server has a volume of that name (any case): SYS, whose directory is
    // there. The server's other directories (bindery, connections) are no volumes.
    bool hasVolume(std::string_view server, std::string_view volume) const;

    // Makes a server with a unique address, its GUEST user and its file-server object,
    // and makes every server's bindery know every other server's "NET_ADDRESS".
    // Completion code; kObjectExists when the name is taken.
    uint8_t createServer(std::string_view name);
    // Creates a user with its mailbox directory SYS/MAIL/<hex ID>/.
    uint8_t createUser(std::string_view server, std::string_view name, uint32_t& id);

private:
    uint8_t linkServers(std::string_view name);
    std::string root_;
};

// Server-side connection slots of one server (connections/slots.dat).
class Connections {
public:
    explicit Connections(std::string serverDir);
    bool open();
    nwhost::File& file() { return slots_.file(); }

    std::optional<nwlayout::ConnectionRecord> get(int connection) const;  // 1..kMaxConnections
    bool put(int connection, const nwlayout::ConnectionRecord& rec);      // caller holds the lock
    std::vector<std::pair<int, nwlayout::ConnectionRecord>> inUse() const;
    int countInUse() const;

private:
    nwrec::RecordFile slots_{sizeof(nwlayout::ConnectionRecord)};
    std::string dir_;
};

constexpr uint32_t kConnectionsLock = 0;

}  // namespace nwnet
