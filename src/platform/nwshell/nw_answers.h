// What a file server answers from its bindery and connection slots: the requests of
// the catalogue that the server, not the workstation's shell, serves. The shell of the
// shared network directory calls it on the server's files directly; nwserver calls it
// for the authenticated connection a request came on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_network.h"

namespace nwanswer {

// Requests longer than this are refused before any field is read.
constexpr std::size_t kMaxPacket = 1024;

// A buffer-based request with its bounds: every read and write goes through here.
struct Packet {
    const uint8_t* req = nullptr;
    std::size_t reqLen = 0;  // bytes after the length word
    uint8_t* reply = nullptr;
    std::size_t room = 0;    // bytes after the length word
    std::size_t pos = 1;     // next request byte (after the subfunction)
    bool ok = true;
    int slot = -1;           // the workstation's connection slot serving the request
    int connection = 0;      // its server-side connection number

    uint8_t subfunction() const { return req[2]; }
    bool need(std::size_t n) {
        if (!ok || pos + n > reqLen) ok = false;
        return ok;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return req[2 + pos++];
    }
    uint16_t hl16() {
        if (!need(2)) return 0;
        const uint16_t v = static_cast<uint16_t>((req[2 + pos] << 8) | req[2 + pos + 1]);
        pos += 2;
        return v;
    }
    uint32_t hl32() {
        if (!need(4)) return 0;
        const uint32_t v = (uint32_t{req[2 + pos]} << 24) | (uint32_t{req[3 + pos]} << 16) |
                           (uint32_t{req[4 + pos]} << 8) | req[5 + pos];
        pos += 4;
        return v;
    }
    // A length byte and that many bytes; the text ends at its first NUL.
    std::string name() {
        const std::size_t n = u8();
        if (!need(n)) return {};
        const char* p = reinterpret_cast<const char*>(req + 2 + pos);
        pos += n;
        return std::string(p, strnlen(p, n));
    }
    // Writes the reply's bytes when they fit the room; nothing otherwise.
    uint8_t answer(const uint8_t* data, std::size_t n) {
        if (n > room) return nwcc::kBoundaryCheckFailed;
        if (n) std::memcpy(reply + 2, data, n);
        return nwcc::kOk;
    }
};

// Bounds of a request buffer and a reply buffer (each with its length word), as
// given: kOk and the packet, or kBoundaryCheckFailed.
uint8_t framePacket(const uint8_t* request, std::size_t requestSize, uint8_t* reply, std::size_t replySize,
                    Packet& p);

// Get File Server Information (E3h 11h) of the server named, with that many
// connections in use.
uint8_t serverInformation(Packet& p, std::string_view server, int inUse);

// True for the record of the connection a request came from (still the same attach).
using Mine = std::function<bool(const nwlayout::ConnectionRecord&)>;

// The bindery's administration requests (create and delete objects, write and delete
// properties, add to and delete from sets): not served at all (the shell on the shared
// directory, whose administration is the nw tool's), refused (a login that is no
// supervisor's equal), or allowed.
enum class Admin { NotServed, Refused, Allowed };

class ServerAnswers {
public:
    // dir: the server's directory, where a new user's mailbox is made.
    ServerAnswers(std::string server, std::string dir, nwbind::Bindery& bindery, nwnet::Connections& connections)
        : server_(std::move(server)), dir_(std::move(dir)), bindery_(bindery), conns_(connections) {}

    // Serves E1h/E3h requests of the server for connection p.connection; the
    // completion code, kUnknownRequest for a request that is not the server's.
    uint8_t answer(uint8_t function, Packet& p, const Mine& mine, Admin admin = Admin::NotServed);

    // Login To File Server in two steps: the password checked (slow; nothing held),
    // then the connection marked logged in as that object.
    uint8_t checkLogin(Packet& p, uint32_t& objectId, uint16_t& objectType);
    // The same check for an object named outside a packet.
    uint8_t checkPassword(uint16_t type, const std::string& name, std::string& password, uint32_t& objectId,
                          uint16_t& objectType);
    uint8_t markLoggedIn(int connection, const Mine& mine, uint32_t objectId, uint16_t objectType);
    // Takes a free connection slot for a workstation's slot: its number and serial.
    uint8_t takeSlot(std::string_view station, int stationSlot, int& number, uint32_t& serial);
    // Frees a connection slot that is still the caller's.
    uint8_t freeSlot(int connection, const Mine& mine);
    // Takes the oldest broadcast waiting on the connection: 1 and its text, else 0.
    // sender, when given, receives the sending connection's number (0: the server).
    int takeBroadcast(int connection, const Mine& mine, std::string& text, uint8_t* sender = nullptr);

    const std::string& server() const { return server_; }
    nwbind::Bindery& bindery() { return bindery_; }
    nwnet::Connections& connections() { return conns_; }

private:
    uint8_t connectionInformation(Packet& p);
    uint8_t fileServerInformation(Packet& p);
    uint8_t objectConnectionNumbers(Packet& p);
    uint8_t objectId(Packet& p);
    uint8_t objectName(Packet& p);
    uint8_t scanObject(Packet& p);
    uint8_t readProperty(Packet& p, Admin admin);
    uint8_t scanProperty(Packet& p, Admin admin);
    uint8_t sendBroadcast(Packet& p);
    uint8_t getBroadcast(Packet& p, const Mine& mine);
    uint8_t createObject(Packet& p);
    uint8_t deleteObject(Packet& p);
    uint8_t writeProperty(Packet& p);
    uint8_t deleteProperty(Packet& p);
    uint8_t changeSet(Packet& p, bool add);
    // Whether the login of the connection may read the object's property, by the
    // property's read security.
    bool mayRead(const Packet& p, Admin admin, const nwlayout::ObjectRecord& o, std::string_view property) const;
    bool supervisorEquivalent(uint32_t objectId) const;
    // A type and a name from the packet, looked up; kOk and the object, or why not.
    uint8_t objectOf(Packet& p, nwlayout::ObjectRecord& out);

    std::string server_;
    std::string dir_;
    nwbind::Bindery& bindery_;
    nwnet::Connections& conns_;
};

}  // namespace nwanswer
