// Deliveries per second to one recipient on the emulated network, against the floor
// every delivery stands on: one 1096-byte record appended to a folder file under
// the append sharing mode. A delivery adds the check pass (attach, bindery lookup
// of the user), the alias lookup, the mailbox path, the append itself and the
// new-mail broadcast lookup; registered mail adds the sender's mail log copy.
// The ...OverTcp figures are the same with the server behind nwserver (on threads of
// this process, so its CPU time counts too): the shell its client over loopback TCP.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "addressing/recipient_entry.h"
#include "compose/delivery.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/mailbox_path.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/nwserver/nw_config.h"
#include "platform/nwserver/nw_listener.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwshell/netware_request.h"
#include "platform/nwshell/nw_shell.h"
#include "store/mail_message.h"

namespace {

// A one-server network in a temporary directory with the recipient BOB, and this
// process as a workstation attached to it as GUEST, the sender; served, the server
// is an nwserver on a loopback port and the shell reaches it over TCP.
class BenchNetwork {
public:
    explicit BenchNetwork(bool served = false) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() / ("vl-delivery-bench-" + std::to_string(tick));
        nwnet::Network net(root_.string());
        std::uint32_t id = 0;
        ok_ = net.createServer("CORP") == 0 && net.createUser("CORP", "BOB", id) == 0 &&
              (!served || serve()) && NWSTARTSHELL(root_.string(), "BENCH") && attachAsGuest("CORP", served);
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
        listener_.reset();
        server_.reset();
        ::unsetenv("NWTRANSPORT");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }
    const std::string& inbox() const { return inbox_; }

private:
    bool serve() {
        nwserve::Options o;
        o.root = root_.string();
        server_ = std::make_unique<nwserve::Server>(o);
        std::string error;
        if (!server_->open(error)) return false;
        listener_ = std::make_unique<nwserve::Listener>(*server_);
        const int port = listener_->listen("CORP", "127.0.0.1", 0, error);
        if (!port || !listener_->start(error)) return false;
        std::FILE* conf = std::fopen(nwserve::configPath(root_.string()).c_str(), "w");
        if (!conf) return false;
        const std::string line = nwserve::formatConfig({{"CORP", "127.0.0.1", port}});
        const bool written = std::fputs(line.c_str(), conf) >= 0;
        std::fclose(conf);
        // The workstation's state goes beside the network, not into the user's own.
        return written && ::setenv("NWTRANSPORT", "tcp", 1) == 0 &&
               ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1) == 0;
    }

    // What a workstation's ATTACH does before the client can reach a bindery: the
    // slot gets the server's address, the shell attaches, and the client logs in
    // as GUEST on its own. Over TCP an attachment has no connection to the server
    // until a login, so the workstation logs in as GUEST first, as nw login does.
    static bool attachAsGuest(const char* server, bool served) {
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
        if (!served) return LOGINANDATTACHTOFILESERVER(server) == 1;
        const std::uint8_t login[] = {10, 0, 0x14, 0x00, 0x01, 5, 'G', 'U', 'E', 'S', 'T', 0};
        std::uint8_t reply[2] = {};
        return NETWARECALL(0xE3, std::span(login), reply) == 0 &&
               LOGINANDATTACHTOFILESERVER(server) == ATTACH_LOGGED_IN;
    }

    std::filesystem::path root_;
    std::unique_ptr<nwserve::Server> server_;
    std::unique_ptr<nwserve::Listener> listener_;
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

void appendLoop(benchmark::State& state, bool served) {
    BenchNetwork net(served);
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

void deliverLoop(benchmark::State& state, char registered, bool served = false) {
    BenchNetwork net(served);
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

void BM_RawLockedAppend(benchmark::State& state) { appendLoop(state, false); }
void BM_RawLockedAppendOverTcp(benchmark::State& state) { appendLoop(state, true); }
void BM_DeliverToOneRecipient(benchmark::State& state) { deliverLoop(state, REGISTERED_NO); }
void BM_DeliverToOneRecipientOverTcp(benchmark::State& state) { deliverLoop(state, REGISTERED_NO, true); }
void BM_DeliverRegisteredToOneRecipient(benchmark::State& state) { deliverLoop(state, REGISTERED_YES); }

}  // namespace

BENCHMARK(BM_RawLockedAppend);
BENCHMARK(BM_DeliverToOneRecipient);
BENCHMARK(BM_DeliverRegisteredToOneRecipient);
// The server's threads work for the client here: the process's CPU time is the cost.
BENCHMARK(BM_RawLockedAppendOverTcp)->MeasureProcessCPUTime();
BENCHMARK(BM_DeliverToOneRecipientOverTcp)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
