// The shell's driver entry as any program of the workstation may call it: a run of
// requests, each a buffer-based request of every function the shell serves (and
// any other) with request and reply buffers of random lengths and length words that
// may claim less or more, or a register call, or bytes written into the tables the
// shell hands out. Buffers are exactly as long as said, so a read or write past one
// is caught. Every input starts from the same logged-in workstation.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "fuzz_network.h"
#include "netware/netware_call.h"
#include "platform/nwshell/netware_request.h"

namespace {

// Requests in one input; more only repeat.
constexpr int kMaxRequests = 12;
constexpr std::size_t kMaxBuffer = 320;

// (function, subfunction) of the buffer-based requests the shell serves.
constexpr std::uint8_t kPackets[][2] = {
    {0xE1, 0x00}, {0xE1, 0x01}, {0xE2, 0x12}, {0xE2, 0x14}, {0xE3, 0x11}, {0xE3, 0x14},
    {0xE3, 0x15}, {0xE3, 0x16}, {0xE3, 0x35}, {0xE3, 0x36}, {0xE3, 0x37}, {0xE3, 0x3D},
};
// (AH, AL) of the register calls.
constexpr std::uint8_t kRegisterCalls[][2] = {
    {0xDC, 0x00}, {0xF0, 0x00}, {0xF0, 0x01}, {0xF0, 0x02}, {0xF0, 0x04}, {0xF0, 0x05}, {0xEF, 0x00},
    {0xEF, 0x01}, {0xEF, 0x02}, {0xEF, 0x03}, {0xEF, 0x04}, {0xF1, 0x00}, {0xF1, 0x01}, {0xF1, 0x02},
    {0xE9, 0x00}, {0xB8, 0x02},
};

// A length word of a buffer of `room` bytes after it: the truth, or what a careless
// or hostile caller claims.
std::uint16_t lengthWord(FuzzedDataProvider& in, std::size_t room) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegral<std::uint16_t>();
    case 1: return static_cast<std::uint16_t>(in.ConsumeIntegralInRange<std::size_t>(0, room));
    default: return static_cast<std::uint16_t>(room);
    }
}

void packet(FuzzedDataProvider& in) {
    std::uint8_t ah, sub;
    if (in.ConsumeBool()) {
        const auto& p = kPackets[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPackets) - 1)];
        ah = p[0];
        sub = p[1];
    } else {
        ah = in.ConsumeIntegral<std::uint8_t>();
        sub = in.ConsumeIntegral<std::uint8_t>();
    }
    const bool sizesGiven = in.ConsumeIntegralInRange(0, 7) != 0;
    std::vector<std::uint8_t> body = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, kMaxBuffer));
    std::vector<std::uint8_t> request(3 + body.size());
    request[2] = sub;
    std::copy(body.begin(), body.end(), request.begin() + 3);
    std::vector<std::uint8_t> reply(2 + in.ConsumeIntegralInRange<std::size_t>(0, kMaxBuffer));
    NetWareRegisters regs;
    regs.ah = ah;
    regs.dsSi = request.data();
    regs.esDi = reply.data();
    if (sizesGiven) {
        // The shell never goes past sizes it is given, whatever the length words say.
        nwpacket::putWord(request, 0, lengthWord(in, request.size() - 2));
        nwpacket::putWord(reply, 0, lengthWord(in, reply.size() - 2));
        regs.requestSize = request.size();
        regs.replySize = reply.size();
    } else {
        // Without sizes it goes by the length words, which then must tell the truth.
        nwpacket::putWord(request, 0, static_cast<std::uint16_t>(request.size() - 2));
        nwpacket::putWord(reply, 0, static_cast<std::uint16_t>(reply.size() - 2));
    }
    NETWAREREQUEST(regs);
}

void registerCall(FuzzedDataProvider& in) {
    NetWareRegisters regs;
    if (in.ConsumeBool()) {
        const auto& c = kRegisterCalls[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kRegisterCalls) - 1)];
        regs.ah = c[0];
        regs.al = c[1];
    } else {
        regs.ah = in.ConsumeIntegral<std::uint8_t>();
        regs.al = in.ConsumeIntegral<std::uint8_t>();
    }
    regs.dx = in.ConsumeIntegral<std::uint16_t>();
    // The capture flags go into a buffer of CX bytes.
    regs.cx = in.ConsumeIntegralInRange<std::uint16_t>(0, 100);
    std::vector<std::uint8_t> flags(regs.cx);
    regs.esBx = flags.empty() ? nullptr : flags.data();
    NETWAREREQUEST(regs);
    if (regs.esSi) {
        const auto* layout = reinterpret_cast<const std::uint8_t*>(&NWCURRENTSHELL()->state());
        VLFUZZ_CHECK(regs.esSi >= layout && regs.esSi < layout + sizeof(nwlayout::StationLayout));
    }
}

// Another program of the workstation writes the tables it was handed.
void writeTable(FuzzedDataProvider& in) {
    const bool names = in.ConsumeBool();
    std::uint8_t* table = names ? GETFILESERVERNAMETABLE() : GETCONNECTIONIDTABLE();
    VLFUZZ_CHECK(table != nullptr);
    const std::size_t size = NW_CONNECTION_SLOTS * (names ? NW_SERVER_NAME_ENTRY : NW_CONNECTION_ENTRY);
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, size - 1);
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(1, 32));
    if (!bytes.empty()) std::memcpy(table + at, bytes.data(), std::min(bytes.size(), size - at));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vlfuzz::network().snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vlfuzz::network().restore();
    FuzzedDataProvider in(data, size);
    for (int n = 0; n < kMaxRequests && in.remaining_bytes() > 0; ++n) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: registerCall(in); break;
        case 1: writeTable(in); break;
        default: packet(in); break;
        }
    }
    return 0;
}
