/*
 * Answers a NetWare-style file server's requests out of two shared stores, the bindery and the
 * table of connection slots. A caller frames raw buffers with framePacket, then hands the packet
 * to answer, which picks a handler by function and subfunction; the handler reads its fields in
 * wire order, looks things up and writes one reply. Login runs apart from that, as a password
 * check with no lock held and then markLoggedIn. Code that changes a connection record holds the
 * connections lock from reading the record to writing it back.
 */
#include "platform/nwshell/nw_answers.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_host.h"

using namespace nwlayout;
using nwbind::setField;

namespace nwanswer {

namespace {
// Stores the value high byte first, whatever the host's byte order: 0x01020304 becomes 01 02 03
// 04. The packet's own length words go the other way, low byte first.
void store32hl(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
void store16hl(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Object ID, type and 48-byte name: the head of several replies.
void putObject(uint8_t* out, const ObjectRecord& o) {
    store32hl(out, o.id);
    store16hl(out + 4, o.type);
    std::memset(out + 6, 0, kMaxName);
    // At most kMaxName - 1 bytes are copied over a zeroed field, so the name in the reply always
    // ends in a NUL.
    std::memcpy(out + 6, o.name, strnlen(o.name, kMaxName - 1));
}

// Who may read a property: the read level of NetWare's property security (the low
// half of its security byte). 1 anyone logged in, 2 the object itself, 3 a
// supervisor-equivalent, 4 nobody. The bindery keeps 31h for every property, so the
// properties NetWare keeps private are known by name; passwords are never properties
// here, but one written under such a name stays unreadable too.
constexpr int kReadLoggedIn = 1, kReadObject = 2, kReadSupervisor = 3, kReadNobody = 4;
// Names are compared without regard to case, since a request may spell a property either way. The
// levels rise with strictness, which mayRead relies on when it compares them with <= and >=.
int readLevel(std::string_view property) {
    for (std::string_view p : {"PASSWORD", "OLD_PASSWORDS"})
        if (nwbind::equalNoCase(p, property)) return kReadNobody;
    for (std::string_view p : {"SECURITY_EQUALS", "LOGIN_CONTROL", "ACCOUNT_BALANCE", "MISC_LOGIN_INFO"})
        if (nwbind::equalNoCase(p, property)) return kReadObject;
    return kReadLoggedIn;
}
}  // namespace

// Sets only the buffers and their sizes; pos and ok keep what the caller's Packet holds, so each
// request needs a fresh one. A size of 0 means the caller does not know the buffer's size, and the
// checks against it are skipped.
uint8_t framePacket(const uint8_t* request, std::size_t requestSize, uint8_t* reply, std::size_t replySize,
                    Packet& p) {
    if (!request || !reply) return nwcc::kBoundaryCheckFailed;
    // Two length bytes and the subfunction are the least a request can have.
    if (requestSize && requestSize < 3) return nwcc::kBoundaryCheckFailed;
    if (replySize && replySize < 2) return nwcc::kBoundaryCheckFailed;
    p.req = request;
    // The length word is low byte first and does not count itself: 05 00 announces 5 bytes, so the
    // buffer must have at least 7.
    p.reqLen = std::size_t{request[0]} | (std::size_t{request[1]} << 8);
    p.reply = reply;
    p.room = std::size_t{reply[0]} | (std::size_t{reply[1]} << 8);
    // At least one byte must follow the length word, because subfunction() reads req[2] without a
    // check of its own.
    if (p.reqLen < 1 || p.reqLen > kMaxPacket) return nwcc::kBoundaryCheckFailed;
    if (requestSize && 2 + p.reqLen > requestSize) return nwcc::kBoundaryCheckFailed;
    if (replySize && 2 + p.room > replySize) return nwcc::kBoundaryCheckFailed;
    return nwcc::kOk;
}

uint8_t ServerAnswers::answer(uint8_t function, Packet& p, const Mine& mine, Admin admin) {
    const uint8_t sub = p.subfunction();
    // The administration requests are sorted out first, so that no handler that changes the
    // bindery is reached without Admin::Allowed. NotServed gives the same code as a request
    // unknown here, while Refused tells the caller that rights are missing.
    if (function == 0xE3 && (sub == 0x32 || sub == 0x33 || sub == 0x3B || sub == 0x3E || sub == 0x41 || sub == 0x42)) {
        if (admin == Admin::NotServed) return nwcc::kUnknownRequest;
        if (admin == Admin::Refused) return nwcc::kNoConsoleRights;
        switch (sub) {
        case 0x32: return createObject(p);
        case 0x33: return deleteObject(p);
        case 0x3B: return deleteProperty(p);
        case 0x3E: return writeProperty(p);
        case 0x41: return changeSet(p, true);
        default: return changeSet(p, false);
        }
    }
    if (function == 0xE1) {
        if (sub == 0x00) return sendBroadcast(p);
        if (sub == 0x01) return getBroadcast(p, mine);
    } else if (function == 0xE3) {
        switch (sub) {
        case 0x11: return fileServerInformation(p);
        case 0x15: return objectConnectionNumbers(p);
        case 0x16: return connectionInformation(p);
        case 0x35: return objectId(p);
        case 0x36: return objectName(p);
        case 0x37: return scanObject(p);
        case 0x3C: return scanProperty(p, admin);
        case 0x3D: return readProperty(p, admin);
        }
    }
    return nwcc::kUnknownRequest;
}

uint8_t ServerAnswers::checkLogin(Packet& p, uint32_t& objectId, uint16_t& objectType) {
    // A read past the end clears p.ok, and later reads then yield 0 or an empty string. One test
    // after the last field therefore covers them all, here and in the other handlers.
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    std::string password = p.name();
    if (!p.ok) {
        nwhost::secureZero(password.data(), password.size());
        return nwcc::kBoundaryCheckFailed;
    }
    return checkPassword(type, name, password, objectId, objectType);
}

// Wipes the caller's password string whatever the outcome, so the caller cannot use it again
// afterwards. An unknown name and a wrong password both come back as kFailure.
uint8_t ServerAnswers::checkPassword(uint16_t type, const std::string& name, std::string& password,
                                     uint32_t& objectId, uint16_t& objectType) {
    objectId = 0;  // 0: no such object, which no password matches
    objectType = 0;
    // The wild type is turned away because a login must name one object, not the first of any type
    // that has the name.
    if (nwbind::validObjectName(name) && type != kTypeWild)
        if (auto o = bindery_.find(name, type)) {
            objectId = o->id;
            objectType = o->type;
        }
    // Asked even with ID 0: the bindery then spends a hash as it would for a real record, so an
    // unknown name is not answered sooner than a wrong password.
    const bool ok = bindery_.checkPassword(objectId, password);
    nwhost::secureZero(password.data(), password.size());
    if (!objectId || !ok) {
        objectId = 0;
        return nwcc::kFailure;
    }
    return nwcc::kOk;
}

// Second step of a login. The password was checked without the lock, so the slot may have been
// freed or taken by another station since; the record is read again under the lock and mine must
// still accept it. A connection already logged in passes too and gets the new object and time.
uint8_t ServerAnswers::markLoggedIn(int connection, const Mine& mine, uint32_t objectId, uint16_t objectType) {
    nwhost::FileLock cl(conns_.file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
    if (!cl.held()) return nwcc::kLocked;
    auto rec = conns_.get(connection);
    if (!rec || rec->state == kConnFree || !mine(*rec)) return nwcc::kNoSuchConnection;
    rec->state = kConnLoggedIn;
    rec->objectId = objectId;
    rec->objectType = objectType;
    rec->loginTime = nwhost::unixTimeSeconds();
    return conns_.put(connection, *rec) ? nwcc::kOk : nwcc::kFailure;
}

// Finds and fills the slot under one lock, or two stations could pick the same free one. Numbers
// start at 1, which leaves 0 to mean that none was found.
uint8_t ServerAnswers::takeSlot(std::string_view station, int stationSlot, int& number, uint32_t& serial) {
    nwhost::FileLock cl(conns_.file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
    if (!cl.held()) return nwcc::kLocked;
    number = 0;
    // The lowest free number wins, and a record that cannot be read is passed over.
    for (int c = 1; c <= kMaxConnections && !number; ++c) {
        auto rec = conns_.get(c);
        if (rec && rec->state == kConnFree) number = c;
    }
    if (!number) return nwcc::kNoFreeServerSlot;
    // Starting from an empty record keeps the former user's login and waiting broadcasts from
    // reaching the new one.
    ConnectionRecord rec{};
    rec.state = kConnAttached;
    nwhost::randomBytes({reinterpret_cast<uint8_t*>(&rec.serial), sizeof rec.serial});
    // Forces the serial odd and so never 0: a random 0x10 becomes 0x11.
    rec.serial |= 1;
    rec.stationSlot = static_cast<uint16_t>(stationSlot);
    rec.attachTime = nwhost::unixTimeSeconds();
    setField(rec.station, station);
    if (!conns_.put(number, rec)) {
        number = 0;
        return nwcc::kFailure;
    }
    serial = rec.serial;
    return nwcc::kOk;
}

uint8_t ServerAnswers::freeSlot(int connection, const Mine& mine) {
    nwhost::FileLock cl(conns_.file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
    if (!cl.held()) return nwcc::kLocked;
    auto rec = conns_.get(connection);
    if (!rec || rec->state == kConnFree || !mine(*rec)) return nwcc::kNoSuchConnection;
    // One write of an empty record drops the login, the serial and any queued broadcasts together.
    return conns_.put(connection, ConnectionRecord{}) ? nwcc::kOk : nwcc::kFailure;
}

// Reads, shortens and writes back the queue under the lock, so a broadcast being added by
// sendBroadcast at the same moment is not lost. The outputs are cleared first, so an early return
// leaves an empty text and sender 0.
int ServerAnswers::takeBroadcast(int connection, const Mine& mine, std::string& text, uint8_t* sender) {
    text.clear();
    if (sender) *sender = 0;
    nwhost::FileLock cl(conns_.file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
    if (!cl.held()) return 0;
    auto rec = conns_.get(connection);
    if (!rec || rec->state == kConnFree || !mine(*rec) || rec->queued == 0) return 0;
    // This refers into the queue itself, so the text and sender must be copied out before the
    // entries move down.
    const BroadcastEntry& e = rec->queue[0];
    text.assign(e.text, std::min<std::size_t>(e.length, kMaxBroadcast));
    if (sender) *sender = e.fromConnection;
    // The stored count is capped at the queue's depth before it is used as an index. With 3
    // waiting, left is 2: entries 1 and 2 move to 0 and 1, and entry 2 is cleared.
    const int left = std::min<int>(rec->queued, kQueueDepth) - 1;
    std::memmove(&rec->queue[0], &rec->queue[1], sizeof(BroadcastEntry) * static_cast<std::size_t>(left));
    std::memset(&rec->queue[left], 0, sizeof(BroadcastEntry));
    rec->queued = static_cast<uint8_t>(left);
    return conns_.put(connection, *rec) ? 1 : 0;
}

// With nothing waiting, the reply is a single zero length byte and the code is still kOk.
uint8_t ServerAnswers::getBroadcast(Packet& p, const Mine& mine) {
    if (p.room < 1) return nwcc::kBoundaryCheckFailed;
    // Looks at the first message before taking it, because takeBroadcast removes it from the
    // queue. A text of 10 characters needs a room of 11.
    auto rec = conns_.get(p.connection);
    if (rec && mine(*rec) && rec->queued > 0 && 1 + std::size_t{rec->queue[0].length} > p.room)
        return nwcc::kBoundaryCheckFailed;  // kept for a caller with room for it
    std::string text;
    uint8_t sender = 0;
    takeBroadcast(p.connection, mine, text, &sender);
    // Length and text; then the sending connection's number for a caller that left
    // room for it (one that did not reads the message as before).
    std::vector<uint8_t> out{static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    // With that text of 10, a room of 12 or more also gets the sender, while a room of 11 gets
    // just the length and the text.
    if (!text.empty() && out.size() < p.room) out.push_back(sender);
    return p.answer(out.data(), out.size());
}

uint8_t ServerAnswers::connectionInformation(Packet& p) {
    const int number = p.u8();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    auto rec = conns_.get(number);
    // An attached connection without a login is reported like one that does not exist, and so is
    // one whose object has since been deleted.
    if (!rec || rec->state != kConnLoggedIn) return nwcc::kNoSuchConnection;
    auto o = bindery_.byId(rec->objectId);
    if (!o) return nwcc::kNoSuchConnection;
    // The first 54 bytes are the object (4 of ID, 2 of type, 48 of name), the next seven are the
    // login time, and the last stays zero.
    uint8_t out[62] = {};
    putObject(out, *o);
    const std::time_t t = static_cast<std::time_t>(rec->loginTime);
    std::tm tm{};
#ifdef _WIN32
    // The Windows call takes its arguments in the opposite order from the POSIX one. Both give
    // UTC, so the time does not depend on the server's zone.
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    // tm_year counts from 1900 and keeps only two digits here: 2024 is 124 and goes out as 24.
    // tm_mon counts from 0, hence the 1 added below.
    out[54] = static_cast<uint8_t>(tm.tm_year % 100);
    out[55] = static_cast<uint8_t>(tm.tm_mon + 1);
    out[56] = static_cast<uint8_t>(tm.tm_mday);
    out[57] = static_cast<uint8_t>(tm.tm_hour);
    out[58] = static_cast<uint8_t>(tm.tm_min);
    out[59] = static_cast<uint8_t>(tm.tm_sec);
    out[60] = static_cast<uint8_t>(tm.tm_wday);
    return p.answer(out, sizeof out);
}

uint8_t ServerAnswers::fileServerInformation(Packet& p) { return serverInformation(p, server_, conns_.countInUse()); }

// Needs neither the bindery nor the slots, since name and count come from the caller. A long name
// is cut to leave a NUL, and bytes not set below go out as zero.
uint8_t serverInformation(Packet& p, std::string_view server, int inUse) {
    uint8_t out[128] = {};
    std::memcpy(out, server.data(), std::min<std::size_t>(server.size(), kMaxName - 1));
    out[48] = 3;   // NetWare version 3.11
    out[49] = 11;
    store16hl(out + 50, kMaxConnections);
    store16hl(out + 52, static_cast<uint16_t>(inUse));
    store16hl(out + 54, 1);  // volumes: SYS
    return p.answer(out, sizeof out);
}

// Lists the connections on which the object is logged in, as a count byte followed by one byte for
// each number.
uint8_t ServerAnswers::objectConnectionNumbers(Packet& p) {
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    auto o = bindery_.find(name, type);
    if (!o) return nwcc::kNoSuchObject;
    if (p.room < 1) return nwcc::kBoundaryCheckFailed;
    std::vector<uint8_t> out(1, 0);
    for (const auto& [number, rec] : conns_.inUse()) {
        if (rec.state != kConnLoggedIn || rec.objectId != o->id) continue;
        // out already includes the count byte, so its size is the number of entries plus one. The
        // list ends when the room is full or at 255 entries, the most the count byte can express;
        // a room of 3 gives two numbers, and the code is still kOk.
        if (out.size() >= p.room || out.size() > 255) break;
        out.push_back(static_cast<uint8_t>(number));
        ++out[0];
    }
    return p.answer(out.data(), out.size());
}

// The wild type is let through here, unlike in objectOf, and find then returns the first object of
// that name whatever its type.
uint8_t ServerAnswers::objectId(Packet& p) {
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    if (name.size() > static_cast<std::size_t>(kMaxName - 1)) return nwcc::kIllegalName;
    // An empty name is answered as no such object, without a lookup.
    auto o = name.empty() ? std::nullopt : bindery_.find(name, type);
    if (!o) return nwcc::kNoSuchObject;
    // Needs no clearing, because putObject fills all 54 bytes.
    uint8_t out[54];
    putObject(out, *o);
    return p.answer(out, sizeof out);
}

uint8_t ServerAnswers::objectName(Packet& p) {
    const uint32_t id = p.hl32();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    auto o = bindery_.byId(id);
    if (!o) return nwcc::kNoSuchObject;
    uint8_t out[54];
    putObject(out, *o);
    return p.answer(out, sizeof out);
}

// One step of a walk through the objects: the caller passes the ID from the previous reply, or
// FFFFFFFFh to begin, and stops at kNoSuchObject. The pattern may hold wildcards, so only its
// length is checked.
uint8_t ServerAnswers::scanObject(Packet& p) {
    const uint32_t last = p.hl32();
    const uint16_t type = p.hl16();
    const std::string pattern = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    if (pattern.size() > static_cast<std::size_t>(kMaxName - 1)) return nwcc::kIllegalName;
    auto o = bindery_.scan(pattern, type, last);
    if (!o) return nwcc::kNoSuchObject;
    uint8_t out[57] = {};
    putObject(out, *o);
    out[54] = o->objectFlag;
    out[55] = o->security;
    out[56] = bindery_.hasProperties(o->id) ? 0xFF : 0x00;
    return p.answer(out, sizeof out);
}

// ID 0 stands for no login and is never equal. Equivalence goes one step only: an object whose
// SECURITY_EQUALS names a user who is in turn equal to SUPERVISOR does not count.
bool ServerAnswers::supervisorEquivalent(uint32_t objectId) const {
    const auto sup = objectId ? bindery_.find("SUPERVISOR", kTypeUser) : std::nullopt;
    if (!sup) return false;
    const auto equals = bindery_.readSet(objectId, "SECURITY_EQUALS");
    return objectId == sup->id || std::find(equals.begin(), equals.end(), sup->id) != equals.end();
}

bool ServerAnswers::mayRead(const Packet& p, Admin admin, const ObjectRecord& o, std::string_view property) const {
    const int level = readLevel(property);
    // The two ends of the scale are settled without looking at the connection: the lowest level is
    // open, and the highest stays closed even to a supervisor.
    if (level <= kReadLoggedIn) return true;
    if (level >= kReadNobody) return false;
    const auto rec = conns_.get(p.connection);
    // The asker counts only while the connection is logged in; otherwise 0 is used, which neither
    // test below accepts.
    const uint32_t asker = rec && rec->state == kConnLoggedIn ? rec->objectId : 0;
    // nwserver says whether the session is a supervisor's equal; the shell asks the bindery.
    const bool supervisor =
        admin == Admin::Allowed || (admin == Admin::NotServed && supervisorEquivalent(asker));
    // The object itself may read at level 2 but not at level 3, which is left to supervisors.
    return supervisor || (level == kReadObject && asker != 0 && asker == o.id);
}

uint8_t ServerAnswers::readProperty(Packet& p, Admin admin) {
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    const int segment = p.u8();
    const std::string property = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    if (segment < 1 || segment > kMaxSegments) return nwcc::kNoSuchSegment;
    if (!nwbind::validPropertyName(property)) return nwcc::kIllegalName;
    // A name that could not be stored is answered as no such object, while a bad property name
    // above gets kIllegalName.
    auto o = nwbind::validObjectName(name) ? bindery_.find(name, type) : std::nullopt;
    if (!o) return nwcc::kNoSuchObject;
    nwbind::Segment value{};
    bool more = false;
    uint8_t flags = 0;
    if (uint8_t cc = bindery_.readSegment(o->id, property, segment, value, more, flags); cc != nwcc::kOk) return cc;
    // Rights are tested after the read, so a missing property or segment is reported as missing.
    // The value has reached only a local buffer by now, and nothing goes into the reply before
    // this test passes.
    if (!mayRead(p, admin, *o, property)) return nwcc::kNoPropertyReadPrivilege;
    uint8_t out[130];
    std::memcpy(out, value.data(), kSegmentSize);
    // Tells the caller to ask again with the next segment number; the last segment has 00h here.
    out[128] = more ? 0xFF : 0x00;
    out[129] = flags;
    return p.answer(out, sizeof out);
}

// Scan Property: the next property after the instance given (FFFFFFFFh starts) whose
// name matches the pattern and that the login may read. An instance is the
// property's place in the object's properties by name, counted from 1.
uint8_t ServerAnswers::scanProperty(Packet& p, Admin admin) {
    ObjectRecord o{};
    if (const uint8_t cc = objectOf(p, o); cc != nwcc::kOk) return cc;
    const uint32_t last = p.hl32();
    const std::string pattern = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    if (pattern.empty() || pattern.size() > static_cast<std::size_t>(kMaxPropertyName - 1)) return nwcc::kIllegalName;
    const auto all = bindery_.properties(o.id);
    // Hidden properties are skipped like names that do not match, so the reply does not reveal
    // that they exist.
    const auto visible = [&](std::size_t i) {
        return DOSMATCHWILDCARDS(pattern, all[i].name) && mayRead(p, admin, o, all[i].name);
    };
    // An instance counts from 1 and the index from 0, so the last instance is already the index of
    // the next property. With A, B and C, last = 1 starts at B, which is returned as instance 2. A
    // value past the end falls through to kNoSuchProperty.
    std::size_t i = last == 0xFFFFFFFFu ? 0 : last;
    while (i < all.size() && !visible(i)) ++i;
    if (i >= all.size()) return nwcc::kNoSuchProperty;
    // Looks ahead with the same test, so that the flag for more properties is set only if another
    // scan would find one.
    std::size_t next = i + 1;
    while (next < all.size() && !visible(next)) ++next;
    uint8_t out[24] = {};
    std::memcpy(out, all[i].name.data(), std::min<std::size_t>(all[i].name.size(), kMaxPropertyName - 1));
    out[16] = all[i].flags;
    // The high half is the write level and the low half the read level: a property that its own
    // object may read gives 32h.
    out[17] = static_cast<uint8_t>(0x30 | readLevel(all[i].name));  // written by a supervisor-equivalent
    store32hl(out + 18, static_cast<uint32_t>(i + 1));
    out[22] = 0xFF;  // a property here always has a value: it exists by its segments
    out[23] = next < all.size() ? 0xFF : 0x00;
    return p.answer(out, sizeof out);
}

// Queues one message on several connections. The request holds a count, that many connection
// numbers, a length and the text; the reply holds the count and one result for each target, in the
// same order.
uint8_t ServerAnswers::sendBroadcast(Packet& p) {
    const int n = p.u8();
    if (!p.need(static_cast<std::size_t>(n))) return nwcc::kBoundaryCheckFailed;
    std::vector<int> targets(p.req + 2 + p.pos, p.req + 2 + p.pos + n);
    p.pos += static_cast<std::size_t>(n);
    const std::size_t length = p.u8();
    if (!p.need(length)) return nwcc::kBoundaryCheckFailed;
    const char* text = reinterpret_cast<const char*>(p.req + 2 + p.pos);
    // The text ends at its first NUL, and what remains must fit an entry: a longer text is
    // refused, not cut.
    const std::size_t chars = strnlen(text, length);
    if (chars > static_cast<std::size_t>(kMaxBroadcast)) return nwcc::kBoundaryCheckFailed;
    // The reply's room is tested before anything is queued, so a refusal here means that no one
    // got the message.
    if (static_cast<std::size_t>(n) + 1 > p.room) return nwcc::kBoundaryCheckFailed;

    // Held over the whole loop, since each target's record is read, extended and written back.
    nwhost::FileLock cl(conns_.file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
    if (!cl.held()) return nwcc::kLocked;
    std::vector<uint8_t> out(1 + static_cast<std::size_t>(n));
    out[0] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        // Read anew for each target, so a connection listed twice finds its first copy queued and
        // gets a second. A bad or full target only sets its own result, and the others are still
        // served.
        auto rec = conns_.get(targets[i]);
        uint8_t result = nwcc::kBroadcastBadConnection;
        if (rec && rec->state != kConnFree) {
            if (rec->queued >= kQueueDepth) {
                result = nwcc::kBroadcastQueueFull;
            } else {
                // New entries go in at the end and takeBroadcast takes from the front, so messages
                // arrive in the order sent.
                BroadcastEntry& e = rec->queue[rec->queued++];
                std::memset(&e, 0, sizeof e);
                e.length = static_cast<uint8_t>(chars);
                e.fromConnection = static_cast<uint8_t>(p.connection);
                std::memcpy(e.text, text, chars);
                result = conns_.put(targets[i], *rec) ? nwcc::kBroadcastSent : nwcc::kFailure;
            }
        }
        out[1 + i] = result;
    }
    return p.answer(out.data(), out.size());
}
// Moves the packet on past the type and name, so a caller must call it exactly where those fields
// stand. The wild type and unstorable names give kNoSuchObject, which keeps a request from acting
// on an object it did not name exactly.
uint8_t ServerAnswers::objectOf(Packet& p, ObjectRecord& out) {
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    const auto o = nwbind::validObjectName(name) && type != kTypeWild ? bindery_.find(name, type) : std::nullopt;
    if (!o) return nwcc::kNoSuchObject;
    out = *o;
    return nwcc::kOk;
}

uint8_t ServerAnswers::createObject(Packet& p) {
    const uint8_t flag = p.u8();
    p.u8();  // the security asked for: every object gets the bindery's own
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    if (!nwbind::validObjectName(name) || type == kTypeWild) return nwcc::kIllegalName;
    uint32_t id = 0;
    // The object comes first because its new ID names the mailbox directory.
    if (const uint8_t cc = bindery_.createObject(name, type, flag, id); cc != nwcc::kOk) return cc;
    // A user has a mailbox from the start, as the nw tool makes one.
    if (type == kTypeUser && !nwhost::makeDirectories(dir_ + "/SYS/MAIL/" + nwnet::hexId(id))) return nwcc::kFailure;
    return p.answer(nullptr, 0);
}

uint8_t ServerAnswers::deleteObject(Packet& p) {
    ObjectRecord o{};
    if (const uint8_t cc = objectOf(p, o); cc != nwcc::kOk) return cc;
    // The supervisor and the servers themselves stay; a user's mailbox stays too: its
    // mail is not the bindery's to throw away.
    if (o.type == kTypeFileServer || (o.type == kTypeUser && nwbind::equalNoCase(o.name, "SUPERVISOR")))
        return nwcc::kNoConsoleRights;
    if (const uint8_t cc = bindery_.deleteObject(o.id); cc != nwcc::kOk) return cc;
    return p.answer(nullptr, 0);
}

uint8_t ServerAnswers::writeProperty(Packet& p) {
    ObjectRecord o{};
    if (const uint8_t cc = objectOf(p, o); cc != nwcc::kOk) return cc;
    const int segment = p.u8();
    p.u8();  // more segments follow: each is written by a request of its own
    const std::string property = p.name();
    // need also fails when an earlier field ran past the end, so this one test covers the whole
    // request.
    if (!p.need(kSegmentSize)) return nwcc::kBoundaryCheckFailed;
    nwbind::Segment value{};
    std::memcpy(value.data(), p.req + 2 + p.pos, kSegmentSize);
    p.pos += kSegmentSize;
    if (!nwbind::validPropertyName(property)) return nwcc::kIllegalName;
    // A property keeps its flags (item or set); a new one is an item.
    nwbind::Segment old{};
    bool more = false;
    uint8_t flags = 0;
    // The flags come from segment 1 whichever segment is written, so all segments of a property
    // agree. Only the flags are used from this read, and the segment number is checked by
    // writeSegment.
    if (bindery_.readSegment(o.id, property, 1, old, more, flags) != nwcc::kOk) flags = 0;
    if (const uint8_t cc = bindery_.writeSegment(o.id, property, segment, value, flags); cc != nwcc::kOk) return cc;
    return p.answer(nullptr, 0);
}

uint8_t ServerAnswers::deleteProperty(Packet& p) {
    ObjectRecord o{};
    if (const uint8_t cc = objectOf(p, o); cc != nwcc::kOk) return cc;
    const std::string property = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    // Tested ahead of the name check, which would also refuse these characters but with a
    // different code.
    if (property.find_first_of("*?") != std::string::npos) return nwcc::kWildcardNotAllowed;
    if (!nwbind::validPropertyName(property)) return nwcc::kIllegalName;
    if (const uint8_t cc = bindery_.deleteProperty(o.id, property); cc != nwcc::kOk) return cc;
    return p.answer(nullptr, 0);
}

// The request names the owner, the property and then the member, so objectOf is called twice with
// the property read in between. Both objects must exist, even for a removal.
uint8_t ServerAnswers::changeSet(Packet& p, bool add) {
    ObjectRecord o{}, member{};
    if (const uint8_t cc = objectOf(p, o); cc != nwcc::kOk) return cc;
    const std::string property = p.name();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    if (const uint8_t cc = objectOf(p, member); cc != nwcc::kOk) return cc;
    // removeFromSet does not check the name itself, so this test serves both directions.
    if (!nwbind::validPropertyName(property)) return nwcc::kIllegalName;
    const uint8_t cc = add ? bindery_.addToSet(o.id, property, member.id) : bindery_.removeFromSet(o.id, property, member.id);
    return cc != nwcc::kOk ? cc : p.answer(nullptr, 0);
}

}  // namespace nwanswer
