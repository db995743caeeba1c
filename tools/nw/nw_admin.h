// The bindery changes of nw's administration commands, made one of two ways: on the
// server's own files (the shared root, for the server's account on its host), or as
// the bindery's administration requests to nwserver after a login as a
// supervisor-equivalent, when the network is served.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "nw_tool.h"
#include "platform/nwshell/nw_bindery.h"

namespace nwtool {

class Admin {
public:
    virtual ~Admin() = default;
    // A new object; a user gets its mailbox directory too. id: its bindery ID.
    virtual uint8_t createObject(const std::string& name, uint16_t type, uint32_t& id) = 0;
    virtual uint8_t deleteObject(const std::string& name, uint16_t type) = 0;
    // Writes one segment of an item property (made when there is none).
    virtual uint8_t writeProperty(const std::string& name, uint16_t type, const std::string& property, int segment,
                                  const nwbind::Segment& value) = 0;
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

// True when SERVER's bindery is administered through nwserver: NWTRANSPORT=tcp and a
// nwserver.conf in the root, unless --local.
bool served(const Context& ctx, const AdminChoice& choice);

// The administration of SERVER as chosen; null after a message saying why not (no
// such server, no server reachable, a refused login).
std::unique_ptr<Admin> openAdmin(const Context& ctx, const std::string& server, const AdminChoice& choice);

// "no console rights (C6h)" and the like: a completion code as one line's end.
std::string codeText(uint8_t cc);

}  // namespace nwtool
