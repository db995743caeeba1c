// The bindery as nw's administration commands see it, one of two ways: on the
// server's own files (the shared root, for the server's account on its host), or
// through nwserver after a login (changes need a supervisor-equivalent; listings show
// what the login may read), when the network is served.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nw_tool.h"
#include "platform/nwshell/nw_bindery.h"

namespace nwtool {

struct BinderyObject {
    uint32_t id = 0;
    uint16_t type = 0;
    std::string name;
};

struct PropertyName {
    std::string name;
    uint8_t flags = 0;  // kPropSet for a set
};

class Admin {
public:
    virtual ~Admin() = default;
    // The objects of a type (kTypeWild: all), by ID. The completion code of the scan.
    virtual uint8_t objects(uint16_t type, std::vector<BinderyObject>& out) = 0;
    // The object of that name (and type; kTypeWild: any), if there is one.
    virtual std::optional<BinderyObject> find(const std::string& name, uint16_t type) = 0;
    virtual std::string nameOf(uint32_t id) = 0;
    // The object's properties by name (those the login may read).
    virtual uint8_t properties(const std::string& name, uint16_t type, std::vector<PropertyName>& out) = 0;
    virtual uint8_t readSegment(const std::string& name, uint16_t type, const std::string& property, int segment,
                                nwbind::Segment& value, bool& more) = 0;

    // A new object; a user gets its mailbox directory too. id: its bindery ID.
    virtual uint8_t createObject(const std::string& name, uint16_t type, uint32_t& id) = 0;
    virtual uint8_t deleteObject(const std::string& name, uint16_t type) = 0;
    // Writes one segment of an item property (made when there is none).
    virtual uint8_t writeProperty(const std::string& name, uint16_t type, const std::string& property, int segment,
                                  const nwbind::Segment& value) = 0;
    virtual uint8_t deleteProperty(const std::string& name, uint16_t type, const std::string& property) = 0;
    virtual uint8_t changeSet(const std::string& name, uint16_t type, const std::string& property,
                              const std::string& member, uint16_t memberType, bool add) = 0;
    // Empty: no password.
    virtual uint8_t setPassword(const std::string& name, uint16_t type, const std::string& password) = 0;
};

struct AdminChoice {
    bool local = false;     // --local: the shared root even when the network is served
    std::string as;         // --as NAME (default NWADMIN, then SUPERVISOR)
    bool passwordStdin = false;  // the login's password is the first line of standard input
};

// The members of a set property (a group's GROUP_MEMBERS): its segments read until
// one fails or says no more follow.
std::vector<uint32_t> readSet(Admin& admin, const std::string& name, uint16_t type, const std::string& property);

// True when SERVER's bindery is administered through nwserver: NWTRANSPORT=tcp and a
// nwserver.conf in the root, unless --local.
bool served(const Context& ctx, const AdminChoice& choice);

// The administration of SERVER as chosen; null after a message saying why not (no
// such server, no server reachable, a refused login).
std::unique_ptr<Admin> openAdmin(const Context& ctx, const std::string& server, const AdminChoice& choice);

// A file server of nwserver.conf and the internetwork address its nwserver gives
// before any login (none when nothing answers there).
struct ServedServer {
    std::string name;
    std::string where;  // ADDRESS:PORT
    std::optional<std::array<uint8_t, 12>> address;
};
// Every server of nwserver.conf, asked in turn; false and why when the file is bad.
bool servedServers(const Context& ctx, std::vector<ServedServer>& out, std::string& error);

// "no console rights (C6h)" and the like: a completion code as one line's end.
std::string codeText(uint8_t cc);

}  // namespace nwtool
