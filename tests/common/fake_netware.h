// A scripted NetWare shell and file servers for tests of the client's NetWare layer.
// It stands in front of the real shell while it lives, records every request
// byte for byte, and answers from small in-memory binderies in the request and reply
// layouts the shell speaks. Failures are scripted per request.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/nwshell/netware_request.h"

namespace fakenw {
inline std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Bindery wildcards: "*" any run, "?" one character; letter case ignored.
inline bool matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    // A star either stands for nothing and is dropped, or takes one character of name and stays
    // for the next round. This is tested before the empty-name check so that "*" also matches an
    // empty name.
    if (pattern[0] == '*')
        return matches(pattern.substr(1), name) ||
               (!name.empty() && matches(pattern, name.substr(1)));
    if (name.empty()) return false;
    if (pattern[0] != '?' && upper(pattern.substr(0, 1)) != upper(name.substr(0, 1))) return false;
    return matches(pattern.substr(1), name.substr(1));
}

// High byte first, as ids and types travel in requests and replies; the length words at the head
// of the buffers are low byte first and are read in serve instead.
inline std::uint32_t getHL32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint16_t getHL16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline void putHL32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline void putHL16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Completion codes the fake answers with.
enum : std::uint8_t {
    NO_SUCH_SEGMENT = 0xEC, NO_SUCH_PROPERTY = 0xFB, NO_SUCH_OBJECT = 0xFC,
    NOT_LOGGED_IN = 0xFD, FAILURE = 0xFF,
};
}  // namespace fakenw

struct FakeObject {
    std::uint32_t id;
    std::uint16_t type;
    std::string name;
    // Each property is a list of 128-byte segments; segment 1 of the protocol is index 0 here.
    std::map<std::string, std::vector<std::array<std::uint8_t, 128>>> properties;
};

struct FakeServer {
    std::string name;
    std::array<std::uint8_t, 12> address{};
    // The order of this vector is the order in which a bindery scan (E3/37) reports objects.
    std::vector<FakeObject> objects;
    // Connection numbers on which a user is logged in (key in upper case).
    std::map<std::string, std::vector<std::uint8_t>> connectionsOf;
    bool attachFails = false;
    bool guestLoginFails = false;

    FakeObject& add(std::uint32_t id, std::uint16_t type, std::string objectName) {
        // The reference returned here, like the pointers from find and findId, holds only until
        // the next add, which may move the vector's elements.
        objects.push_back({id, type, std::move(objectName), {}});
        return objects.back();
    }
    FakeObject* find(std::uint16_t type, std::string_view objectName) {
        for (auto& o : objects)
            if (o.type == type && fakenw::upper(o.name) == fakenw::upper(objectName)) return &o;
        return nullptr;
    }
    FakeObject* findId(std::uint32_t id) {
        for (auto& o : objects)
            if (o.id == id) return &o;
        return nullptr;
    }
    // Segment `segment` (from 1) of a property; earlier missing segments are zero.
    void setProperty(std::string_view objectName, std::uint16_t type, const std::string& property,
                     const std::vector<std::uint8_t>& value, std::size_t segment = 1) {
        // The object must have been added before, and segment must be at least 1.
        FakeObject* o = find(type, objectName);
        auto& segs = o->properties[property];
        // The list only grows: writing segment 3 of a one-segment property leaves segment 2 all
        // zero, and rewriting segment 1 keeps the later ones.
        if (segs.size() < segment) segs.resize(segment, std::array<std::uint8_t, 128>{});
        auto& seg = segs[segment - 1];
        seg.fill(0);
        std::copy_n(value.begin(), std::min<std::size_t>(value.size(), 128), seg.begin());
    }
    void setText(std::string_view objectName, std::uint16_t type, const std::string& property,
                 std::string_view text) {
        // Text is not spread over segments: what goes beyond 128 bytes is dropped, and shorter
        // text is followed by zeros.
        setProperty(objectName, type, property, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
};

struct FakeCall {
    std::uint8_t ah = 0;   // function
    std::uint8_t sub = 0;  // AL of a register call, byte 2 of a request buffer
    std::uint16_t dx = 0;
    std::vector<std::uint8_t> request;  // the request buffer, its length word included
    std::uint16_t replyRoom = 0;
    bool buffered = false;
};

// Every request passes through serve, which logs it and then answers from two linked records of
// the connections: the raw tables that the client reads and writes itself, and slots, which holds
// the server, user and number behind each entry. Tests set up servers and connections first, run
// the client, then look at calls.
class FakeNetWare {
public:
    FakeNetWare() {
        // The handler holds this object's address, which is why the class cannot be copied and why
        // the destructor puts the previous handler back. Nested fakes must therefore end in
        // reverse order.
        previous_ = NWSETREQUESTHANDLER([this](NetWareRegisters& r) { serve(r); });
    }
    ~FakeNetWare() { NWSETREQUESTHANDLER(std::move(previous_)); }
    FakeNetWare(const FakeNetWare&) = delete;
    FakeNetWare& operator=(const FakeNetWare&) = delete;

    // A server with a unique address; every server's bindery knows every other's
    // NET_ADDRESS, as on a real network.
    FakeServer& addServer(const std::string& serverName) {
        FakeServer& s = servers.emplace_back();
        s.name = serverName;
        // Taken after the insertion, so the first server gets 1 and the second 2. It fills bytes 3
        // and 9 of the address, and attach finds a server by that address alone.
        const auto net = static_cast<std::uint8_t>(servers.size());
        s.address = {0x00, 0x00, 0x0C, net, 0x00, 0x00, 0x1B, 0x02, 0x7F, net, 0x04, 0x51};
        // The new server is in the list already, so it also enters its own bindery; for the others
        // the entry is made in both directions.
        for (FakeServer& other : servers) {
            serverObject(other, s);
            if (&other != &s) serverObject(s, other);
        }
        return s;
    }

    // Puts a connection to s into a slot (0-based) of the shell's table, logged in as
    // user (empty: attached only).
    void connect(int slot, FakeServer& s, const std::string& user = "", std::uint8_t number = 0) {
        // A 32-byte entry holds the in-use mark 0xFF at byte 0, the order number at 1 and the 12
        // address bytes from 2. The name table has 48 bytes per slot, of which at most 47 are
        // filled so that a NUL remains.
        std::uint8_t* e = &connectionTable[slot * 32];
        e[0] = 0xFF;
        std::copy(s.address.begin(), s.address.end(), e + 2);
        std::memset(&nameTable[slot * 48], 0, 48);
        std::memcpy(&nameTable[slot * 48], s.name.data(), std::min<std::size_t>(s.name.size(), 47));
        // Without a number given, slot 0 becomes connection 10, slot 1 connection 11, and so on.
        slots[slot] = {&s, user, number ? number : static_cast<std::uint8_t>(10 + slot)};
        // Order numbers are dealt out afresh over the whole table: with slots 0 and 3 in use they
        // get 1 and 2, whichever was connected first.
        std::uint8_t order = 0;
        for (int i = 0; i < 8; ++i)
            if (connectionTable[i * 32] == 0xFF) connectionTable[i * 32 + 1] = ++order;
    }

    FakeServer* preferredServer() {
        // preferred counts from 1, and 0 means none; a value beyond the eight slots also yields no
        // server.
        return preferred >= 1 && preferred <= 8 ? slots[preferred - 1].server : nullptr;
    }

    std::vector<FakeCall> callsOf(std::uint8_t ah, std::uint8_t sub) const {
        std::vector<FakeCall> out;
        for (const auto& c : calls)
            if (c.ah == ah && c.sub == sub) out.push_back(c);
        return out;
    }
    // "F0/01 E3/3D ..." for reading a call sequence in a failure message.
    std::string trace() const {
        std::string t;
        char b[8];
        for (const auto& c : calls) {
            std::snprintf(b, sizeof b, "%02X/%02X ", c.ah, c.sub);
            t += b;
        }
        return t;
    }

    // A deque, because slots and callers keep pointers and references to servers, which must stay
    // valid when another is added at the end.
    std::deque<FakeServer> servers;
    // EF/03 hands out the address of this array itself, so what the client writes into it is what
    // a later attach reads.
    std::array<std::uint8_t, 8 * 32> connectionTable{};
    std::array<std::uint8_t, 8 * 48> nameTable{};
    std::uint8_t preferred = 0;
    struct Slot {
        FakeServer* server = nullptr;
        std::string user;
        std::uint8_t number = 0;
    };
    std::array<Slot, 8> slots{};
    struct Drive {
        std::uint8_t handle = 0;
        std::uint8_t flags = 0;
    };
    std::array<Drive, 26> drives{};
    std::uint8_t nextHandle = 0x21;
    bool handsOutTables = true;
    // (function, subfunction) -> completion code given instead of the answer.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint8_t> failures;
    std::vector<FakeCall> calls;

private:
    void serverObject(FakeServer& in, const FakeServer& of) {
        // An object already there under that name is left alone, its properties included.
        if (in.find(4, of.name)) return;
        // The id follows from the bindery's size: 0x0100 for the first object, 0x0102 for the
        // third.
        in.add(0x0100 + static_cast<std::uint32_t>(in.objects.size()), 4, of.name);
        in.setProperty(of.name, 4, "NET_ADDRESS",
                       std::vector<std::uint8_t>(of.address.begin(), of.address.end()));
    }

    void serve(NetWareRegisters& r) {
        FakeCall call;
        call.ah = r.ah;
        call.dx = r.dx;
        call.buffered = r.ah == 0xE1 || r.ah == 0xE2 || r.ah == 0xE3;
        if (call.buffered) {
            // The length word does not count itself: 05 00 means seven bytes to record. A length
            // of 0 leaves no subfunction byte, hence the check on n below.
            const std::size_t n = 2u + (r.dsSi[0] | (r.dsSi[1] << 8));
            call.request.assign(r.dsSi, r.dsSi + n);
            call.replyRoom = static_cast<std::uint16_t>(r.esDi[0] | (r.esDi[1] << 8));
            call.sub = n > 2 ? r.dsSi[2] : 0;
        } else {
            call.sub = r.al;
        }
        // Logged before failures are looked up, so a request that is made to fail still shows in
        // calls.
        calls.push_back(call);
        auto f = failures.find({call.ah, call.sub});
        // A scripted failure changes no state and leaves the reply buffer untouched. It is not
        // used up: it applies to each such request until the test removes it.
        if (f != failures.end()) {
            r.al = f->second;
            return;
        }
        if (call.buffered) {
            // The answer is built in a zeroed buffer of the caller's size, so bytes that no branch
            // sets arrive as 0. It is copied behind the reply's length word, and only on success.
            std::vector<std::uint8_t> reply(call.replyRoom, 0);
            r.al = buffered(call, reply);
            if (r.al == 0) std::copy(reply.begin(), reply.end(), r.esDi + 2);
        } else {
            registerCall(call, r);
        }
    }

    void registerCall(const FakeCall& c, NetWareRegisters& r) {
        // The low byte of DX names a slot from 1; a 0 there becomes -1, which the F1 calls refuse.
        const int slot = (c.dx & 0xFF) - 1;
        switch (c.ah) {
        case 0xDC: r.al = preferred ? slots[preferred - 1].number : 0; return;
        case 0xF0:
            if (c.sub == 0x01) r.al = preferred;
            else if (c.sub == 0x00) preferred = static_cast<std::uint8_t>(c.dx & 0xFF);
            return;
        case 0xEF:
            // With handsOutTables off the pointer stays as the caller left it, while AL reports
            // success either way.
            if (handsOutTables)
                r.esSi = c.sub == 0x03 ? connectionTable.data() : c.sub == 0x04 ? nameTable.data() : nullptr;
            r.al = 0;
            return;
        case 0xF1:
            if (slot < 0 || slot > 7) { r.al = fakenw::FAILURE; return; }
            if (c.sub == 0x00) {  // attach: the server whose address the client put into the slot
                // Failure is the answer unless a server matches: the client must first have marked
                // the entry 0xFF and written the address, and the server must accept attachments.
                r.al = fakenw::FAILURE;
                if (connectionTable[slot * 32] != 0xFF) return;
                for (FakeServer& s : servers)
                    if (std::equal(s.address.begin(), s.address.end(), &connectionTable[slot * 32 + 2]) &&
                        !s.attachFails) {
                        slots[slot] = {&s, "", static_cast<std::uint8_t>(10 + slot)};
                        r.al = 0;
                    }
            } else if (c.sub == 0x01) {  // detach frees the slot
                // 14 bytes are the mark, the order number and the 12 address bytes; the rest of
                // the entry is left as it was.
                std::memset(&connectionTable[slot * 32], 0, 14);
                std::memset(&nameTable[slot * 48], 0, 48);
                slots[slot] = {};
                r.al = 0;
            } else if (c.sub == 0x02) {
                // Only the user goes; the server, the connection number and the table entry stay,
                // so the slot is still attached.
                slots[slot].user.clear();
                r.al = 0;
            }
            return;
        case 0xE9: {
            // Drive 0 is A; a number of 26 or more reads as an unmapped drive, with handle and
            // flags 0.
            const Drive d = c.dx < 26 ? drives[c.dx] : Drive{};
            r.al = d.handle;
            r.ah = d.flags;
            return;
        }
        default: r.al = fakenw::FAILURE; return;
        }
    }

    std::uint8_t buffered(const FakeCall& c, std::vector<std::uint8_t>& reply) {
        // In q, bytes 0 and 1 are the length word, 2 is the subfunction, and parameters start at
        // 3.
        const std::uint8_t* q = c.request.data();
        const std::size_t qn = c.request.size();
        FakeServer* s = preferredServer();
        // Id in 4 bytes, type in 2, then the name from offset 6, cut to 47 characters.
        auto putName = [&](std::size_t at, const FakeObject& o) {
            fakenw::putHL32(&reply[at], o.id);
            fakenw::putHL16(&reply[at + 4], o.type);
            std::memcpy(&reply[at + 6], o.name.data(), std::min<std::size_t>(o.name.size(), 47));
        };
        auto text = [&](std::size_t at, std::size_t n) {
            // The field is clipped to the bytes the request really has, then cut at its first NUL:
            // 8 characters asked for at offset 6 of a 10-byte request give at most 4.
            std::string t(reinterpret_cast<const char*>(q + at), std::min(n, qn - std::min(at, qn)));
            return t.substr(0, t.find('\0'));
        };
        if (c.ah == 0xE1) return 0;  // broadcasts: recorded
        if (c.ah == 0xE2) {
            // Each mapping takes a fresh handle, 0x21 first, even when the drive was mapped
            // before.
            if (c.sub == 0x12 && q[4] >= 'A' && q[4] <= 'Z') drives[q[4] - 'A'] = {nextHandle++, 0x80};
            if (c.sub == 0x14)
                for (Drive& d : drives)
                    if (d.handle == q[3]) d = {};
            return 0;
        }
        // Bindery requests go to the preferred server; the E1 and E2 requests above are answered
        // even without one.
        if (!s) return fakenw::FAILURE;
        const std::uint8_t sub = c.sub;
        if (sub == 0x16) {  // connection information
            // Only this shell's own slots are searched, not connectionsOf. The user must also
            // exist as a type 1 object, which connect does not create.
            for (const Slot& sl : slots)
                if (sl.server == s && sl.number == q[3] && !sl.user.empty()) {
                    const FakeObject* o = s->find(1, sl.user);
                    if (!o) return fakenw::NO_SUCH_OBJECT;
                    putName(0, *o);
                    return 0;
                }
            return fakenw::NOT_LOGGED_IN;
        }
        if (sub == 0x11) {
            std::memcpy(&reply[0], s->name.data(), std::min<std::size_t>(s->name.size(), 47));
            return 0;
        }
        // These three share one request layout: type at 3, name length at 5, name from 6.
        if (sub == 0x35 || sub == 0x15 || sub == 0x14) {
            const std::uint16_t type = fakenw::getHL16(q + 3);
            FakeObject* o = s->find(type, text(6, q[5]));
            if (!o) return fakenw::NO_SUCH_OBJECT;
            if (sub == 0x35) {
                putName(0, *o);
            } else if (sub == 0x15) {
                const auto& cs = s->connectionsOf[fakenw::upper(o->name)];
                // The count is the full one even when the list is cut to the reply's room: five
                // connections in a 4-byte reply give 5 and the first three numbers.
                reply[0] = static_cast<std::uint8_t>(cs.size());
                for (std::size_t i = 0; i < cs.size() && 1 + i < reply.size(); ++i) reply[1 + i] = cs[i];
            } else {
                // Login succeeds only for an object stored as "GUEST" in capitals, though the
                // lookup above ignores case.
                if (s->guestLoginFails || o->name != "GUEST") return fakenw::FAILURE;
                slots[preferred - 1].user = o->name;
            }
            return 0;
        }
        if (sub == 0x36) {
            FakeObject* o = s->findId(fakenw::getHL32(q + 3));
            if (!o) return fakenw::NO_SUCH_OBJECT;
            putName(0, *o);
            return 0;
        }
        if (sub == 0x37) {
            const std::uint32_t last = fakenw::getHL32(q + 3);
            const std::uint16_t type = fakenw::getHL16(q + 7);
            const std::string pattern = text(10, q[9]);
            std::size_t i = 0;
            // 0xFFFFFFFF starts a scan; another id resumes just behind its object. An id that is
            // not found puts i past the end, so the scan reports no object.
            if (last != 0xFFFFFFFFu) {
                while (i < s->objects.size() && s->objects[i].id != last) ++i;
                ++i;
            }
            for (; i < s->objects.size(); ++i)
                if (s->objects[i].type == type && fakenw::matches(pattern, s->objects[i].name)) {
                    putName(0, s->objects[i]);
                    return 0;
                }
            return fakenw::NO_SUCH_OBJECT;
        }
        if (sub == 0x3D) {
            const std::uint8_t n = q[5];
            FakeObject* o = s->find(fakenw::getHL16(q + 3), text(6, n));
            if (!o) return fakenw::NO_SUCH_OBJECT;
            // Offsets move with the object name: for n = 5 the segment number is at 11, the
            // property name's length at 12 and the name from 13. Unlike object names, the property
            // name must match in letter case.
            const std::uint8_t segment = q[6 + n];
            auto p = o->properties.find(text(8 + n, q[7 + n]));
            if (p == o->properties.end()) return fakenw::NO_SUCH_PROPERTY;
            if (segment == 0 || segment > p->second.size()) return fakenw::NO_SUCH_SEGMENT;
            std::copy(p->second[segment - 1].begin(), p->second[segment - 1].end(), reply.begin());
            return 0;
        }
        return fakenw::FAILURE;
    }

    NetWareRequestHandler previous_;
};
