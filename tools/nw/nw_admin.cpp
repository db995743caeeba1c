/*
 * Administers a file server's bindery through one interface with two back ends: one works directly
 * on the server's files, the other sends request packets to the running server under a login.
 * openAdmin chooses between them and hands back an object that is already opened or logged in, or
 * null once the reason has been reported. On the remote path the address is looked up, the server
 * has to confirm its own name, and only then is a password asked for and the login made. After
 * that each remote operation builds a packet, sends it through one shared call and unpacks the
 * reply at fixed offsets. Both back ends answer with the same completion codes, so callers need
 * not know which one they hold.
 */
#include "nw_admin.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/nwserver/nw_config.h"
#include "platform/nwserver/nw_transport.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_shell.h"
#include "platform/nwwire/nw_wire.h"

using namespace nwlayout;

namespace nwtool {

std::string codeText(uint8_t cc) {
    switch (cc) {
    case nwcc::kOk: return "done";
    case nwcc::kObjectExists: return "already exists";
    case nwcc::kIllegalName: return "not a valid name";
    case nwcc::kNoSuchObject: return "no such object";
    case nwcc::kNoSuchProperty: return "no such property";
    case nwcc::kNoSuchSegment: return "no such segment";
    case nwcc::kLocked: return "the bindery is busy; try again";
    case nwcc::kInvalidPath: return "no such directory";
    case nwcc::kNoConsoleRights: return "no console rights (C6h): the request needs a supervisor-equivalent login";
    case nwcc::kNotLoggedIn: return "not logged in (FDh)";
    case nwcc::kLoginLockout: return "the account is locked after too many wrong passwords (C5h)";
    default: {
        char hex[8];
        // Two digits at least, so a code of 5 reads "failed (05h)"; with the h and the terminator
        // that fits the buffer.
        std::snprintf(hex, sizeof hex, "%02Xh", cc);
        return std::string("failed (") + hex + ")";
    }
    }
}

namespace {

// An ID as a packet or a set's segment holds it: high-low.
uint32_t be32(const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// On the server's files themselves.
class LocalAdmin final : public Admin {
public:
    // b_ is built from net_, so net_ has to stay declared before it: members are initialised in
    // declaration order, whatever this list says.
    LocalAdmin(const std::string& root, const std::string& server) : net_(root), server_(server), b_(net_.serverDir(server)) {}
    // Must succeed before any other method is used; openAdmin calls it and drops the object on
    // failure.
    bool open() { return b_.open(); }

    uint8_t objects(uint16_t type, std::vector<BinderyObject>& out) override {
        out.clear();
        for (const auto& o : b_.objects())
            if (type == kTypeWild || o.type == type) out.push_back(objectOf(o));
        return nwcc::kOk;
    }
    // The methods below that take a name and type resolve them to an ID this way first, since the
    // bindery's own calls work on IDs.
    std::optional<BinderyObject> find(const std::string& name, uint16_t type) override {
        const auto o = b_.find(name, type);
        return o ? std::optional(objectOf(*o)) : std::nullopt;
    }
    std::string nameOf(uint32_t id) override {
        const auto o = b_.byId(id);
        return o ? nwbind::recordName(o->name, kMaxName) : std::string();
    }
    uint8_t properties(const std::string& name, uint16_t type, std::vector<PropertyName>& out) override {
        out.clear();
        const auto o = b_.find(name, type);
        if (!o) return nwcc::kNoSuchObject;
        for (const auto& p : b_.properties(o->id)) out.push_back({p.name, p.flags});
        return nwcc::kOk;
    }
    uint8_t readSegment(const std::string& name, uint16_t type, const std::string& property, int segment,
                        nwbind::Segment& value, bool& more) override {
        const auto o = b_.find(name, type);
        // The segment's flags come back from the bindery but are not part of this interface, so
        // they end here.
        uint8_t flags = 0;
        return o ? b_.readSegment(o->id, property, segment, value, more, flags) : nwcc::kNoSuchObject;
    }
    uint8_t deleteProperty(const std::string& name, uint16_t type, const std::string& property) override {
        const auto o = b_.find(name, type);
        return o ? b_.deleteProperty(o->id, property) : nwcc::kNoSuchObject;
    }

    uint8_t createObject(const std::string& name, uint16_t type, uint32_t& id) override {
        // Users are created through the network object rather than as a bare bindery record, which
        // is why server_ is kept beside b_.
        if (type == kTypeUser) return net_.createUser(server_, name, id);
        const uint8_t cc = b_.createObject(name, type, 0, id);
        // A group starts with an empty member set.
        if (cc == nwcc::kOk && type == kTypeGroup) b_.writeSegment(id, "GROUP_MEMBERS", 1, nwbind::Segment{}, kPropSet);
        return cc;
    }
    uint8_t deleteObject(const std::string& name, uint16_t type) override {
        const auto o = b_.find(name, type);
        return o ? b_.deleteObject(o->id) : nwcc::kNoSuchObject;
    }
    uint8_t writeProperty(const std::string& name, uint16_t type, const std::string& property, int segment,
                          const nwbind::Segment& value) override {
        const auto o = b_.find(name, type);
        return o ? b_.writeSegment(o->id, property, segment, value, 0) : nwcc::kNoSuchObject;
    }
    uint8_t changeSet(const std::string& name, uint16_t type, const std::string& property, const std::string& member,
                      uint16_t memberType, bool add) override {
        const auto o = b_.find(name, type);
        const auto m = b_.find(member, memberType);
        // A missing object and a missing member give the same code, so the caller cannot tell from
        // it which name was wrong.
        if (!o || !m) return nwcc::kNoSuchObject;
        return add ? b_.addToSet(o->id, property, m->id) : b_.removeFromSet(o->id, property, m->id);
    }
    uint8_t setPassword(const std::string& name, uint16_t type, const std::string& password) override {
        const auto o = b_.find(name, type);
        if (!o) return nwcc::kNoSuchObject;
        // An empty password means removing the password, not storing an empty one.
        return password.empty() ? b_.clearPassword(o->id) : b_.setPassword(o->id, password);
    }

private:
    static BinderyObject objectOf(const ObjectRecord& o) {
        return {o.id, o.type, nwbind::recordName(o.name, kMaxName)};
    }

    nwnet::Network net_;
    std::string server_;
    nwbind::Bindery b_;
};

// A NetWare request packet: length word (low byte first, as a program passes it),
// subfunction, then the fields high-low.
class Packet {
public:
    // The first two bytes are a placeholder for the length, which is unknown until the last field
    // is in; done() fills it.
    explicit Packet(uint8_t subfunction) { w_.u16(0).u8(subfunction); }
    Packet& u8(uint8_t v) { w_.u8(v); return *this; }
    Packet& u16(uint16_t v) { w_.u16(v); return *this; }
    Packet& u32(uint32_t v) { w_.u32(v); return *this; }
    Packet& name(const std::string& s) { w_.text(s); return *this; }
    Packet& bytes(std::span<const uint8_t> b) { w_.bytes(b); return *this; }
    // Call it after the last field. The reference is to the packet's own buffer, so the packet
    // must outlive its use.
    const std::vector<uint8_t>& done() {
        auto& d = w_.data();
        // The length leaves out its own two bytes: subfunction 36h with one 32-bit ID makes 7
        // bytes in all, so n is 5 and the packet starts 05 00.
        const std::size_t n = d.size() - 2;
        d[0] = static_cast<uint8_t>(n & 0xFF);
        d[1] = static_cast<uint8_t>(n >> 8);
        return d;
    }

private:
    nwwire::Writer w_;
};

// Through nwserver, logged in as the administrator for as long as this lives.
class RemoteAdmin final : public Admin {
public:
    // The logout runs here while t_ still exists, as members are destroyed after this body, and
    // only if the login succeeded. The kept password is overwritten before its string is released.
    ~RemoteAdmin() override {
        if (loggedIn_) t_.logout();
        nwhost::secureZero(password_.data(), password_.size());
    }
    nwserve::Transport& transport() { return t_; }
    // The completion code of the login.
    uint8_t login(const std::string& server, const std::string& station, const std::string& name,
                  std::string password) {
        // Name and password are kept for setPassword, which needs the old password when the
        // administrator changes their own.
        login_ = name;
        password_ = std::move(password);
        const uint8_t cc = t_.login(server, station, 0, kTypeUser, name, password_);
        loggedIn_ = cc == nwcc::kOk;
        return cc;
    }

    uint8_t objects(uint16_t type, std::vector<BinderyObject>& out) override {
        out.clear();
        // FFFFFFFFh asks for the first object, and each later request passes the ID found last.
        // With objects 1 and 5 the requests carry FFFFFFFFh, 1 and 5, and the third is answered
        // with "no such object", which is success here. An error on the way returns its code with
        // the objects found so far still in out.
        for (uint32_t last = 0xFFFFFFFFu;;) {
            BinderyObject o;
            const uint8_t cc = scan("*", type, last, o);
            if (cc == nwcc::kNoSuchObject) return nwcc::kOk;  // the scan's end
            if (cc != nwcc::kOk) return cc;
            // IDs rise through a scan; anything else would never end.
            if (last != 0xFFFFFFFFu && o.id <= last) return nwcc::kFailure;
            last = o.id;
            out.push_back(std::move(o));
        }
    }
    // Any failed request also gives nullopt, so a lost connection looks the same here as an object
    // that does not exist.
    std::optional<BinderyObject> find(const std::string& name, uint16_t type) override {
        // A valid name has no wildcards: as a pattern it matches itself only.
        BinderyObject o;
        if (!nwbind::validObjectName(name) || scan(name, type, 0xFFFFFFFFu, o) != nwcc::kOk) return std::nullopt;
        return o;
    }
    std::string nameOf(uint32_t id) override {
        Packet p(0x36);
        p.u32(id);
        std::vector<uint8_t> body;
        // An empty name stands for every failure, not just for an unknown ID.
        if (call(p, 54, body) != nwcc::kOk) return {};
        return nameAt(body, 6);
    }
    // Walks the properties one reply at a time, like objects(), with the instance number as the
    // cursor. It has two normal ends: the server finds no further property, or the reply just read
    // says that none follows.
    uint8_t properties(const std::string& name, uint16_t type, std::vector<PropertyName>& out) override {
        out.clear();
        for (uint32_t last = 0xFFFFFFFFu;;) {
            Packet p(0x3C);
            p.u16(type).name(name).u32(last).name("*");
            std::vector<uint8_t> body;
            const uint8_t cc = call(p, 24, body);
            if (cc == nwcc::kNoSuchProperty) return nwcc::kOk;
            if (cc != nwcc::kOk) return cc;
            // Reply layout as read here: name from 0, flags at 16, instance number at 18 to 21,
            // and at 23 a byte that is zero on the last property. call() has already made sure
            // that 24 bytes came, so these offsets exist.
            const uint32_t instance = be32(body.data() + 18);
            // The instance number has to rise, or a server repeating itself would keep this loop
            // running for ever.
            if (last != 0xFFFFFFFFu && instance <= last) return nwcc::kFailure;
            last = instance;
            out.push_back({nameAt(body, 0, kMaxPropertyName), body[16]});
            if (body[23] == 0) return nwcc::kOk;
        }
    }
    uint8_t readSegment(const std::string& name, uint16_t type, const std::string& property, int segment,
                        nwbind::Segment& value, bool& more) override {
        Packet p(0x3D);
        p.u16(type).name(name).u8(static_cast<uint8_t>(segment)).name(property);
        std::vector<uint8_t> body;
        const uint8_t cc = call(p, 130, body);
        if (cc != nwcc::kOk) return cc;
        // The first 128 bytes are the segment, 32 IDs of 4 bytes when it holds a set; the byte
        // after them tells whether another segment follows. value and more are left alone on
        // failure.
        std::memcpy(value.data(), body.data(), value.size());
        more = body[128] != 0;
        return nwcc::kOk;
    }
    uint8_t deleteProperty(const std::string& name, uint16_t type, const std::string& property) override {
        Packet p(0x3B);
        p.u16(type).name(name).name(property);
        return send(p);
    }

    // Takes two requests, since the reply to the creation is not read for an ID. id is set only
    // when both succeed.
    uint8_t createObject(const std::string& name, uint16_t type, uint32_t& id) override {
        Packet p(0x32);
        p.u8(0).u8(0x31).u16(type).name(name);  // static; read by anyone logged in, written by the supervisor
        if (const uint8_t cc = send(p); cc != nwcc::kOk) return cc;
        // Get Bindery Object ID: what the new object was given.
        Packet q(0x35);
        q.u16(type).name(name);
        std::vector<uint8_t> body;
        if (const uint8_t cc = call(q, 54, body); cc != nwcc::kOk) return cc;
        id = be32(body.data());
        return nwcc::kOk;
    }
    uint8_t deleteObject(const std::string& name, uint16_t type) override {
        Packet p(0x33);
        p.u16(type).name(name);
        return send(p);
    }
    uint8_t writeProperty(const std::string& name, uint16_t type, const std::string& property, int segment,
                          const nwbind::Segment& value) override {
        Packet p(0x3E);
        p.u16(type).name(name).u8(static_cast<uint8_t>(segment)).u8(0).name(property).bytes(value);
        return send(p);
    }
    uint8_t changeSet(const std::string& name, uint16_t type, const std::string& property, const std::string& member,
                      uint16_t memberType, bool add) override {
        // Adding and removing differ in the subfunction alone; the fields and their order are the
        // same. The server looks both names up, where the local version does it itself.
        Packet p(add ? 0x41 : 0x42);
        p.u16(type).name(name).name(property).u16(memberType).name(member);
        return send(p);
    }
    uint8_t setPassword(const std::string& name, uint16_t type, const std::string& password) override {
        // One's own password changes with the old one, which is the login's.
        const std::string old = nwbind::equalNoCase(name, login_) ? password_ : std::string();
        const auto r = t_.setPassword(type, name, old, password);
        if (!r.ok || r.refused) return nwcc::kNotLoggedIn;
        return r.code;
    }

private:
    // For requests where the completion code is the whole answer: with no room asked for, call()
    // accepts a reply of any length.
    uint8_t send(Packet& p) {
        std::vector<uint8_t> body;
        return call(p, 0, body);
    }
    // A request with room bytes for its reply, all of which came.
    uint8_t call(Packet& p, uint16_t room, std::vector<uint8_t>& body) {
        const auto r = t_.netware(0xE3, p.done(), room);
        if (!r.ok || r.refused) return nwcc::kNotLoggedIn;
        if (r.code == nwcc::kOk && r.body.size() < room) return nwcc::kFailure;
        body = r.body;
        return r.code;
    }
    // One step of Scan Bindery Object.
    uint8_t scan(const std::string& pattern, uint16_t type, uint32_t last, BinderyObject& o) {
        Packet p(0x37);
        p.u32(last).u16(type).name(pattern);
        std::vector<uint8_t> body;
        const uint8_t cc = call(p, 57, body);
        if (cc != nwcc::kOk) return cc;
        // ID at 0 to 3, type at 4 and 5, both high byte first, then the name from 6.
        o = {be32(body.data()), static_cast<uint16_t>(body[4] << 8 | body[5]), nameAt(body, 6)};
        return nwcc::kOk;
    }
    // A NUL-padded name field of a reply.
    static std::string nameAt(const std::vector<uint8_t>& body, std::size_t at, std::size_t size = kMaxName) {
        return nwbind::recordName(reinterpret_cast<const char*>(body.data() + at), size);
    }

    nwserve::Transport t_;
    bool loggedIn_ = false;
    std::string login_, password_;
};

std::string readText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    // A file that cannot be opened gives an empty string rather than an error.
    s << f.rdbuf();
    return s.str();
}

// Where SERVER answers: its line in nwserver.conf, or for a line with port 0 the
// address the running daemon took (ROOT/nwserver/ports).
bool addressOf(const std::string& root, const std::string& server, nwserve::ServerAddress& out, std::string& error) {
    std::vector<nwserve::ServerAddress> conf, ports;
    if (!nwserve::readConfig(root, conf, error)) {
        error = nwserve::configPath(root) + ": " + error;
        return false;
    }
    // The first line with the name decides; a later duplicate is not looked at. The comparison is
    // exact, so the caller passes the name in the case the configuration uses; openAdmin
    // upper-cases it first.
    for (const auto& a : conf)
        if (a.server == server) {
            out = a;
            if (a.port) return true;
            std::string ignored;
            // A ports file that is missing, unreadable or silent about this server all end in the
            // one message below, so the parser's own error is dropped.
            if (nwserve::parseConfig(readText(root + "/nwserver/ports"), ports, ignored))
                for (const auto& p : ports)
                    if (p.server == server && p.port) {
                        out = p;
                        return true;
                    }
            error = server + " takes a free port and no running nwserver says which (nw server start)";
            return false;
        }
    error = "no file server " + server + " in " + nwserve::configPath(root);
    return false;
}

// Connects to SERVER's nwserver and has HELLO say that it is the one answering there.
bool reach(const std::string& root, const std::string& server, nwserve::Transport& t, std::string& where,
           std::array<uint8_t, 12>& address, std::string& error) {
    nwserve::ServerAddress at;
    // Leaves where untouched on failure. Both callers rely on that: openAdmin tells an unknown
    // address from a silent server by it, and servedServers keeps the address it had filled in.
    if (!addressOf(root, server, at, error)) return false;
    where = at.address + ":" + std::to_string(at.port);
    std::string name;
    // The steps run in this order and stop at the first that fails. Comparing the name catches
    // another server answering on that port, for instance after a port was reused.
    if (!t.connect(at.address, at.port, error) || !t.hello(name, address) || name != server) {
        error = "no nwserver answers for " + server + " at " + where;
        return false;
    }
    return true;
}

}  // namespace

// Returns false only when the configuration cannot be read, and out is then unchanged. A server
// that does not answer is still listed, just without a network address.
bool servedServers(const Context& ctx, std::vector<ServedServer>& out, std::string& error) {
    std::vector<nwserve::ServerAddress> conf;
    if (!nwserve::readConfig(ctx.root, conf, error)) {
        error = nwserve::configPath(ctx.root) + ": " + error;
        return false;
    }
    out.clear();
    for (const auto& line : conf) {
        // Starts with the address as configured, so a port 0 line whose daemon is not running
        // shows as port 0; reach() replaces it once the real address is known.
        ServedServer s{line.server, line.address + ":" + std::to_string(line.port), std::nullopt};
        nwserve::Transport t;
        std::array<uint8_t, 12> address{};
        std::string ignored;
        if (reach(ctx.root, line.server, t, s.where, address, ignored)) s.address = address;
        out.push_back(std::move(s));
    }
    return true;
}

std::vector<uint32_t> readSet(Admin& admin, const std::string& name, uint16_t type, const std::string& property) {
    std::vector<uint32_t> members;
    // Has to start true for the first segment to be read. A set of 33 members takes two passes: 32
    // IDs with more set, then one ID and a zero.
    bool more = true;
    for (int segment = 1; more && segment <= kMaxSegments; ++segment) {
        nwbind::Segment value{};
        // An error ends the reading without being reported, so the result holds what was gathered
        // up to then, and an absent property looks like an empty set. The segment limit stops a
        // server that always claims more.
        if (admin.readSegment(name, type, property, segment, value, more) != nwcc::kOk) break;
        // 32 IDs to a segment, high-low; a zero ID ends the segment's list.
        for (std::size_t k = 0; k + 4 <= value.size(); k += 4) {
            const uint32_t id = be32(value.data() + k);
            if (!id) break;
            members.push_back(id);
        }
    }
    return members;
}

// All three must hold for the remote path: no request for local work, the transport set to exactly
// "tcp", and a configuration file present. Otherwise the files are used.
bool served(const Context& ctx, const AdminChoice& choice) {
    return !choice.local && nwhost::environment("NWTRANSPORT") == "tcp" && nwhost::isFile(nwserve::configPath(ctx.root));
}

// The caller owns the result. For a remote one its lifetime is the session: destroying it logs
// out.
std::unique_ptr<Admin> openAdmin(const Context& ctx, const std::string& serverName, const AdminChoice& choice) {
    const std::string server = nwbind::upperName(serverName);
    if (!served(ctx, choice)) {
        if (!nwnet::Network(ctx.root).serverExists(server)) {
            fail("no file server " + server);
            return nullptr;
        }
        auto local = std::make_unique<LocalAdmin>(ctx.root, server);
        if (!local->open()) {
            fail("cannot open the bindery of " + server);
            return nullptr;
        }
        return local;
    }
    auto remote = std::make_unique<RemoteAdmin>();
    std::string error, where;
    std::array<uint8_t, 12> address{};
    // Done before the password is asked for, so nobody types one for a server that cannot be
    // reached.
    if (!reach(ctx.root, server, remote->transport(), where, address, error)) {
        // An empty where means that no address was found, and the error already says why; the hint
        // about starting the server is added only when an address was tried.
        fail(where.empty() ? error : error + " (nw server start; on the server's host --local works on its files)");
        return nullptr;
    }
    // An explicit name wins over the NWADMIN variable, and SUPERVISOR is used if both are empty.
    std::string as = nwbind::upperName(!choice.as.empty() ? choice.as : nwhost::environment("NWADMIN"));
    if (as.empty()) as = "SUPERVISOR";
    std::string password;
    if (!readPassword(choice.passwordStdin, false, "Password of " + as + " on " + server + ": ", password, error)) {
        fail(error);
        return nullptr;
    }
    const std::string station = ctx.station.empty() ? NWDEFAULTSTATION() : ctx.station;
    // On failure the object is dropped on return, and as loggedIn_ is still false its destructor
    // sends no logout.
    const uint8_t cc = remote->login(server, station, as, std::move(password));
    if (cc != nwcc::kOk) {
        // A wrong password and an unknown name get the same answer.
        fail("login of " + as + " to " + server + " failed: " +
             (cc == nwcc::kFailure ? std::string("wrong name or password (FFh)") : codeText(cc)));
        return nullptr;
    }
    return remote;
}

}  // namespace nwtool
