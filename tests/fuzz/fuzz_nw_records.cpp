// A file server's bindery and connection files as a crash, a full disk or a hostile
// host may have left them: the parts of the input are server.dat, objects.dat,
// properties.dat, passwords.dat and connections/slots.dat of server FUZZ. Read with
// the bindery's own readers, then through the shell and the client's NetWare layer
// as a workstation attached to FUZZ reads them, and changed by the administration's
// writers.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_network.h"
#include "netware/bindery.h"
#include "netware/full_name.h"
#include "netware/netware_call.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_records.h"
#include "platform/nwshell/nw_shell.h"

namespace {

constexpr const char* kFiles[] = {"bindery/server.dat", "bindery/objects.dat", "bindery/properties.dat",
                                  "bindery/passwords.dat", "connections/slots.dat"};
// Objects and scan steps looked at, directly and through the shell, where each
// costs several requests; more would repeat the same reads.
constexpr std::size_t kMaxObjects = 24;
constexpr std::size_t kMaxObjectsThroughTheShell = 6;

struct State {
    std::string root;
    std::string server;  // the server's directory
    nwlayout::StationLayout station{};
};
State& state() {
    static State s;
    return s;
}

// Whether the object has a stored hash whose count is (true) or is not (false)
// within the bounds a login accepts.
bool storedCount(const std::vector<nwlayout::PasswordRecord>& passwords, uint32_t id, bool usable) {
    for (const auto& p : passwords)
        if (p.inUse && p.objectId == id && nwbind::usableIterations(p.iterations) == usable) return true;
    return false;
}
// A check the run can afford: a legitimate count costs what it costs by design, so
// only small ones are checked, and those the bounds refuse, which cost nothing.
bool cheapToCheck(const std::vector<nwlayout::PasswordRecord>& passwords, uint32_t id) {
    for (const auto& p : passwords)
        if (p.inUse && p.objectId == id && nwbind::usableIterations(p.iterations) &&
            p.iterations > 2 * nwbind::kMinIterations)
            return false;
    return true;
}

// checked: the one object whose password is checked whatever its count (each
// check is a hash).
void readBindery(const std::vector<nwlayout::PasswordRecord>& passwords, std::size_t checked) {
    nwbind::Bindery b(state().server);
    if (!b.open()) return;
    nwlayout::BinderyHeader h;
    b.header(h);
    std::vector<nwlayout::ObjectRecord> objects = b.objects();
    if (objects.size() > kMaxObjects) objects.resize(kMaxObjects);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const nwlayout::ObjectRecord& o = objects[i];
        const std::string name = nwbind::recordName(o.name, sizeof o.name);
        VLFUZZ_CHECK(b.byId(o.id).has_value());
        b.find(name, o.type);
        for (const nwbind::Property& p : b.properties(o.id)) {
            nwbind::Segment value;
            bool more = false;
            uint8_t flags = 0;
            for (int s = 1; s <= static_cast<int>(p.segments.size()) && s <= nwlayout::kMaxSegments; ++s)
                b.readSegment(o.id, p.name, s, value, more, flags);
            b.readSet(o.id, p.name);
        }
        b.hasProperties(o.id);
        // Every object whose stored counts are all out of bounds, where a check must
        // fail at once, and one other.
        const bool refused = storedCount(passwords, o.id, false) && !storedCount(passwords, o.id, true);
        if (refused || (i == checked % objects.size() && cheapToCheck(passwords, o.id)))
            b.checkPassword(o.id, "guess");
    }
    uint32_t last = 0xFFFFFFFFu;
    for (std::size_t step = 0; step < kMaxObjects; ++step) {
        const auto o = b.scan("*", nwlayout::kTypeWild, last);
        if (!o) break;
        VLFUZZ_CHECK(last == 0xFFFFFFFFu || o->id > last);
        last = o->id;
    }
    b.scan("G?EST", nwlayout::kTypeUser, 0xFFFFFFFFu);
}

void readConnections() {
    nwnet::Connections c(state().server);
    if (!c.open()) return;
    for (const auto& [number, rec] : c.inUse()) VLFUZZ_CHECK(number >= 1 && number <= nwlayout::kMaxConnections);
    for (int n : {0, 1, 2, nwlayout::kMaxConnections, nwlayout::kMaxConnections + 1}) c.get(n);
}

// Attaches slot 1 of the workstation to FUZZ by the address its header claims,
// logs in as GUEST when that is affordable, and reads as the client does.
void readThroughTheShell(const std::vector<nwlayout::PasswordRecord>& passwords) {
    std::memcpy(&NWCURRENTSHELL()->state(), &state().station, sizeof state().station);
    PREFERREDCONNECTION = 0;
    nwbind::Bindery b(state().server);
    nwlayout::BinderyHeader h;
    if (!b.header(h)) return;
    if (vlfuzz::FuzzNetwork::attach(1, std::span<const std::uint8_t, NW_ADDRESS_SIZE>(h.address)) != 0) return;
    SETPREFERREDCONNECTION(1);
    // A login with no such user checks against object 0, which the file may hold too.
    const auto guest = b.open() ? b.find("GUEST", nwlayout::kTypeUser) : std::nullopt;
    if (cheapToCheck(passwords, guest ? guest->id : 0)) vlfuzz::FuzzNetwork::loginAs(1, "GUEST", "");

    char name[NW_NAME_ROOM], fullName[FULLNAME_LENGTH + 1], group[PROPERTY_SEGMENT];
    GETLOGINNAME(name);
    GETCONNECTION();
    std::array<std::uint8_t, 12> address;
    GETNETWORKADDRESS("FUZZ", address);
    uint32_t last = 0xFFFFFFFFu;
    for (std::size_t step = 0; step < kMaxObjectsThroughTheShell; ++step) {
        std::uint16_t type = 0;
        if (SCANBINDERYOBJECT("*", 0xFFFF, last, name, type) != 0) break;
        VALIDUSER(name);
        GETFULLNAME(name, "", fullName);
        GETGROUPFULLNAME(name, group);
        GETOBJECTNAME(LONGSWAP(last), name);
        std::array<std::uint8_t, PROPERTY_SEGMENT> value;
        READPROPERTYVALUE(name, type, "GROUP_MEMBERS", 1, value);
    }
    NOTIFYUSER("GUEST");
    std::string text;
    NWCURRENTSHELL()->takeBroadcast(0, text);
}

// What administration does on top of whatever is there.
void change() {
    nwbind::Bindery b(state().server);
    if (!b.open()) return;
    uint32_t id = 0, group = 0;
    b.createObject("NEWUSER", nwlayout::kTypeUser, 0, id);
    b.createObject("NEWGROUP", nwlayout::kTypeGroup, 0, group);
    b.addToSet(group, "GROUP_MEMBERS", id);
    b.writeSegment(id, "IDENTIFICATION", 1, nwbind::Segment{}, 0);
    const auto objects = b.objects();
    if (!objects.empty()) b.deleteObject(objects.front().id);
    b.removeFromSet(group, "GROUP_MEMBERS", id);
    b.clearPassword(id);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    State& s = state();
    s.root = vlfuzz::scratchDirectory("records");
    nwbind::setHashIterations(nwbind::kMinIterations);
    nwnet::Network net(s.root);
    if (net.createServer("FUZZ") != 0 || NWSTARTSHELL(s.root, "FUZZ") != 1) {
        std::fprintf(stderr, "cannot set up the server\n");
        std::abort();
    }
    s.server = net.serverDir("FUZZ");
    std::memcpy(&s.station, &NWCURRENTSHELL()->state(), sizeof s.station);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = vlfuzz::splitParts(data, size);
    for (std::size_t i = 0; i < std::size(kFiles); ++i)
        vlfuzz::writeFile(state().server + "/" + kFiles[i], i < parts.size() ? parts[i] : vlfuzz::Bytes());
    nwrec::RecordFile passwordFile(sizeof(nwlayout::PasswordRecord));
    std::vector<nwlayout::PasswordRecord> passwords;
    if (passwordFile.open(state().server + "/bindery/passwords.dat", false))
        passwords = passwordFile.all<nwlayout::PasswordRecord>();

    readBindery(passwords, size ? data[size - 1] : 0);
    readConnections();
    readThroughTheShell(passwords);
    change();
    return 0;
}
