// Deliveries per second to one recipient on the emulated network, against the floor
// every delivery stands on: one 1096-byte record appended to a folder file under
// the append sharing mode. A delivery adds the check pass (attach, bindery lookup
// of the user), the alias lookup, the mailbox path, the append itself and the
// new-mail broadcast lookup; registered mail adds the sender's mail log copy.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "addressing/recipient_entry.h"
#include "compose/delivery.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/mailbox_path.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/netware_request.h"
#include "platform/nwshell/nw_shell.h"
#include "store/mail_message.h"

namespace {

// A one-server network in a temporary directory with the recipient BOB, and this
// process as a workstation attached to it as GUEST, the sender.
class BenchNetwork {
public:
    BenchNetwork() {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() / ("vl-delivery-bench-" + std::to_string(tick));
        nwnet::Network net(root_.string());
        std::uint32_t id = 0;
        ok_ = net.createServer("CORP") == 0 && net.createUser("CORP", "BOB", id) == 0 &&
              NWSTARTSHELL(root_.string(), "BENCH") && attachAsGuest("CORP");
        if (!ok_) return;
        PREFERREDCONNECTION = GETPREFERREDCONNECTION();
        std::memset(CURRENT_USER, 0, sizeof CURRENT_USER);
        std::memset(CURRENT_SERVER, 0, sizeof CURRENT_SERVER);
        std::memcpy(CURRENT_USER, "GUEST", 5);
        std::memcpy(CURRENT_SERVER, "CORP", 4);
        char inbox[MAILBOXPATH_ROOM];
        ok_ = BUILDFILENAME(inbox, "BOB", "NEW-Mail") == 1;
        inbox_ = inbox;
    }
    ~BenchNetwork() {
        NWSTOPSHELL();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }
    const std::string& inbox() const { return inbox_; }

private:
    // What a workstation's ATTACH does before the client can reach a bindery: the
    // slot gets the server's address, the shell attaches, and the client logs in
    // as GUEST on its own.
    static bool attachAsGuest(const char* server) {
        NwShell* shell = NWCURRENTSHELL();
        std::uint8_t* table = GETCONNECTIONIDTABLE();
        std::uint8_t* names = GETFILESERVERNAMETABLE();
        const auto address = shell ? shell->locateServer(server) : std::nullopt;
        if (!table || !names || !address) return false;
        table[0] = NW_SLOT_IN_USE;
        table[1] = 1;
        std::memcpy(table + 2, address->data(), address->size());
        std::memcpy(names, server, std::strlen(server));
        NetWareRegisters regs;
        regs.ah = 0xF1;
        regs.al = 0x00;
        regs.dx = 1;
        NETWAREREQUEST(regs);
        if (regs.al != 0) return false;
        SETPREFERREDCONNECTION(1);
        return LOGINANDATTACHTOFILESERVER(server) == 1;
    }

    std::filesystem::path root_;
    std::string inbox_;
    bool ok_ = false;
};

MAILMESSAGE outgoing(char registered) {
    MAILMESSAGE r{};
    r.status = STATUS_UNREAD;
    r.registered = registered;
    std::memcpy(r.user.data(), "GUEST", 5);
    std::memcpy(r.host.data(), "CORP", 4);
    std::memcpy(r.subject.data(), "Benchmark", 9);
    return r;
}

void BM_RawLockedAppend(benchmark::State& state) {
    BenchNetwork net;
    if (!net.ok()) {
        state.SkipWithError("no network");
        return;
    }
    const MAILMESSAGE record = outgoing(REGISTERED_NO);
    DOSCREATENEW(net.inbox());
    for (auto _ : state) {
        DosFile f = DOSOPEN(net.inbox(), DosAccess::Write, DosShare::DenyWrite);
        if (!f || f.seek(0, DosSeek::End) < 0 || f.write(&record, sizeof record) != sizeof record) {
            state.SkipWithError("append failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void deliverLoop(benchmark::State& state, char registered) {
    BenchNetwork net;
    if (!net.ok()) {
        state.SkipWithError("no network");
        return;
    }
    MAILMESSAGE record = outgoing(registered);
    MESSAGETEXT text{};
    std::memcpy(text[0].data(), "One line of text.", 17);
    for (auto _ : state) {
        RECIPIENTLIST list{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)};
        if (POSTMAILMESSAGE(list, record, text, {}) != 1) {
            state.SkipWithError("delivery failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DeliverToOneRecipient(benchmark::State& state) { deliverLoop(state, REGISTERED_NO); }
void BM_DeliverRegisteredToOneRecipient(benchmark::State& state) { deliverLoop(state, REGISTERED_YES); }

}  // namespace

BENCHMARK(BM_RawLockedAppend);
BENCHMARK(BM_DeliverToOneRecipient);
BENCHMARK(BM_DeliverRegisteredToOneRecipient);
BENCHMARK_MAIN();
