// Cost of serving bindery requests from the network on disk.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_shell.h"

namespace {

// A network on disk with 200 users and a shell that is already attached and logged in as GUEST, so
// the benchmarks time requests alone. The constructor's order matters: slot 1 gets the server's
// address, the attach then names that slot, and the login goes over the attachment.
struct Net {
    std::string root = (std::filesystem::temp_directory_path() / "vlnw-bench").string();
    std::unique_ptr<NwShell> shell;
    Net() {
        std::filesystem::remove_all(root);
        nwbind::setHashIterations(1);
        nwnet::Network net(root);
        net.createServer("CORP");
        for (int i = 0; i < 200; ++i) {
            uint32_t id = 0;
            net.createUser("CORP", "USER" + std::to_string(i), id);
        }
        shell = NwShell::open(root, "BENCH");
        NetWareRegisters r;
        r.ah = 0xEF;
        r.al = 0x03;
        shell->serve(r);
        // serve leaves esSi pointing at the shell's own table, so these writes fill the slot in
        // place: its mark in byte 0 and the 12-byte address from byte 2.
        r.esSi[0] = 0xFF;
        std::memcpy(r.esSi + 2, net.serverAddress("CORP")->data(), 12);
        NetWareRegisters a;
        a.ah = 0xF1;
        a.dx = 1;
        shell->serve(a);
        std::vector<uint8_t> req = {0, 0, 0x14, 0x00, 0x01, 5, 'G', 'U', 'E', 'S', 'T', 0};
        // The length leaves out its own two bytes: 12 bytes in all give 10.
        req[0] = static_cast<uint8_t>(req.size() - 2);
        std::vector<uint8_t> rep = {0, 0};
        NetWareRegisters l;
        l.ah = 0xE3;
        l.dsSi = req.data();
        l.esDi = rep.data();
        shell->serve(l);
    }
    ~Net() { std::filesystem::remove_all(root); }
};

Net& net() {
    // Built on the first call, before that benchmark's timed loop begins, and shared from then on.
    static Net n;
    return n;
}

void BM_ScanWholeBindery(benchmark::State& state) {
    NwShell& s = *net().shell;
    for (auto _ : state) {
        uint32_t last = 0xFFFFFFFFu;
        int found = 0;
        for (;;) {
            // The last id goes out high byte first, just as the reply brings it back; 0xFFFFFFFF
            // starts the scan.
            uint8_t req[12] = {10, 0, 0x37, uint8_t(last >> 24), uint8_t(last >> 16), uint8_t(last >> 8),
                               uint8_t(last), 0x00, 0x01, 1, '*', 0};
            uint8_t rep[59] = {57, 0};
            NetWareRegisters r;
            r.ah = 0xE3;
            r.dsSi = req;
            r.esDi = rep;
            s.serve(r);
            if (r.al) break;
            last = (uint32_t{rep[2]} << 24) | (uint32_t{rep[3]} << 16) | (uint32_t{rep[4]} << 8) | rep[5];
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ScanWholeBindery)->Unit(benchmark::kMillisecond);

void BM_GetBinderyObjectId(benchmark::State& state) {
    NwShell& s = *net().shell;
    // The name length of 8 counts the closing zero of USER199, the last user created.
    uint8_t req[53] = {51, 0, 0x35, 0x00, 0x01, 8, 'U', 'S', 'E', 'R', '1', '9', '9', 0};
    for (auto _ : state) {
        uint8_t rep[56] = {54, 0};
        NetWareRegisters r;
        r.ah = 0xE3;
        r.dsSi = req;
        r.esDi = rep;
        s.serve(r);
        benchmark::DoNotOptimize(rep[2]);
    }
}
BENCHMARK(BM_GetBinderyObjectId)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
