// A network for the fuzz targets whose readers go through the NetWare layer, made
// once per process: servers CORP and SALES, this workstation logged in to CORP as
// ALICE ("Alice Archer", preferred), BOB and CAROL beside her, the group STAFF (ALICE,
// BOB) and the hidden group ADMINS; DAVE on SALES. The program's strings, identity
// and mailbox are set as the start-up leaves them.
#pragma once
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "common/scripted_ui.h"
#include "fuzz_support.h"
#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_shell.h"
#include "resources/string_table.h"
#include "shell/program_globals.h"
#include "shell/startup.h"

namespace vlfuzz {

class FuzzNetwork {
public:
    static constexpr char kPassword[] = "s3cret pw";

    FuzzNetwork() : root_(scratchDirectory("net")), net_(root_) {
        nwbind::setHashIterations(nwbind::kMinIterations);
        uint32_t bob = 0, carol = 0, dave = 0, admins = 0;
        need(net_.createServer("CORP") == 0 && net_.createServer("SALES") == 0, "servers");
        need(net_.createUser("CORP", "ALICE", alice_) == 0 && net_.createUser("CORP", "BOB", bob) == 0 &&
                 net_.createUser("CORP", "CAROL", carol) == 0 && net_.createUser("SALES", "DAVE", dave) == 0,
             "users");
        nwbind::Bindery b(net_.serverDir("CORP"));
        need(b.open(), "bindery");
        setText(b, alice_, "Alice Archer");
        need(b.setPassword(alice_, kPassword) == 0, "password");
        need(b.createObject("STAFF", nwlayout::kTypeGroup, 0, staff_) == 0 &&
                 b.createObject("ADMINS", nwlayout::kTypeGroup, 0, admins) == 0,
             "groups");
        setText(b, admins, ".Administrators");
        need(b.addToSet(staff_, "GROUP_MEMBERS", alice_) == 0 && b.addToSet(staff_, "GROUP_MEMBERS", bob) == 0,
             "members");

        need(NWSTARTSHELL(root_, "FUZZ") == 1, "shell");
        const auto corp = net_.serverAddress("CORP");
        need(corp && attach(1, *corp) == 0, "attach");
        need(loginAs(1, "ALICE", kPassword) == 0, "login");
        LOADPROGRAMSTRINGS();
        LOADIDENTITY();
        need(std::strcmp(CURRENT_USER, "ALICE") == 0, "identity");
    }
    ~FuzzNetwork() { NWSTOPSHELL(); }
    FuzzNetwork(const FuzzNetwork&) = delete;
    FuzzNetwork& operator=(const FuzzNetwork&) = delete;

    const std::string& root() const { return root_; }
    nwnet::Network& network() { return net_; }
    uint32_t alice() const { return alice_; }
    uint32_t staff() const { return staff_; }
    // ALICE's mailbox directory as the host sees it.
    std::string mailboxHost() const { return net_.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(alice_); }

    // Remembers what requests change (the workstation's tables, the servers'
    // connection files), so that each input starts from the same network.
    void snapshot() {
        std::memcpy(&station_, &NWCURRENTSHELL()->state(), sizeof station_);
        preferred_ = PREFERREDCONNECTION;
        connections_.clear();
        for (const std::string& s : net_.servers()) {
            const std::string path = net_.serverDir(s) + "/connections/slots.dat";
            connections_[path] = readFile(path);
        }
    }
    void restore() {
        std::memcpy(&NWCURRENTSHELL()->state(), &station_, sizeof station_);
        PREFERREDCONNECTION = preferred_;
        for (const auto& [path, bytes] : connections_) writeFile(path, bytes);
    }

    // What a program does to attach a connection: fills the slot of the connection
    // ID table with the server's address, then Attach To File Server. The code.
    static std::uint8_t attach(std::uint8_t id, std::span<const std::uint8_t, NW_ADDRESS_SIZE> address) {
        std::uint8_t* entry = GETCONNECTIONIDTABLE() + (id - 1) * NW_CONNECTION_ENTRY;
        entry[0] = NW_SLOT_IN_USE;
        entry[1] = 1;
        std::memcpy(entry + 2, address.data(), address.size());
        return NETWAREREGISTERCALL(0xF1, 0x00, id).al;
    }
    // Login To File Server on connection id, which becomes the preferred one.
    static std::uint8_t loginAs(std::uint8_t id, std::string_view user, std::string_view password) {
        SETPREFERREDCONNECTION(id);
        std::vector<std::uint8_t> rq{0, 0, 0x14, 0, static_cast<std::uint8_t>(OT_USER)};
        for (std::string_view field : {user, password}) {
            rq.push_back(static_cast<std::uint8_t>(field.size()));
            rq.insert(rq.end(), field.begin(), field.end());
        }
        nwpacket::putWord(rq, 0, static_cast<std::uint16_t>(rq.size() - 2));
        std::array<std::uint8_t, 2> reply{0, 0};
        return NETWARECALL(NW_CONNECTION_SERVICES, rq, reply);
    }

private:
    static void need(bool ok, const char* what) {
        if (ok) return;
        std::fprintf(stderr, "fuzz network: cannot set up %s\n", what);
        std::abort();
    }
    static void setText(nwbind::Bindery& b, uint32_t id, std::string_view text) {
        nwbind::Segment seg{};
        std::memcpy(seg.data(), text.data(), std::min(text.size(), seg.size()));
        need(b.writeSegment(id, "IDENTIFICATION", 1, seg, 0) == 0, "full name");
    }

    std::string root_;
    nwnet::Network net_;
    uint32_t alice_ = 0, staff_ = 0;
    nwlayout::StationLayout station_{};
    std::uint8_t preferred_ = 0;
    std::map<std::string, std::string> connections_;
};

// The network and a scripted Ui that answers every box with its default button,
// made at the first call and kept for the life of the process.
inline FuzzNetwork& network() {
    static ScriptedUi* ui = new ScriptedUi;  // lives as long as the process
    static FuzzNetwork* net = new FuzzNetwork;
    (void)ui;
    return *net;
}
// The boxes shown so far, forgotten so that a long run does not keep them all.
inline void forgetBoxes() {
    if (auto* ui = dynamic_cast<ScriptedUi*>(&UI())) ui->boxes.clear();
}

// An input that stands for files of the user's mailbox: the mailbox emptied, the
// boxes of the last input forgotten, and the input cut into its parts.
struct MailboxInput {
    std::string box;  // ALICE's mailbox directory on the host, with its '/'
    std::vector<Bytes> parts;
};
inline MailboxInput startMailboxInput(const std::uint8_t* data, std::size_t size) {
    MailboxInput in{network().mailboxHost() + "/", splitParts(data, size)};
    forgetBoxes();
    removeFiles(in.box);
    return in;
}

}  // namespace vlfuzz
