// The NetWare shell's driver entry: the register interface of the shell services
// for DOS. Buffer-based groups (E1h, E2h, E3h) take a request in DS:SI and a
// reply in ES:DI, each beginning with its 16-bit low-high length word; the
// completion code comes back in AL. Requests that hand out the shell's own tables
// (EFh/03h, EFh/04h) return their address in ES:SI, and the caller reads and
// writes those tables in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

struct NetWareRegisters {
    uint8_t ah = 0;
    uint8_t al = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    const uint8_t* dsSi = nullptr;  // request buffer
    uint8_t* esDi = nullptr;        // reply buffer
    uint8_t* esBx = nullptr;        // register-call buffers (capture flags)
    uint8_t* esSi = nullptr;        // returned: address of a shell table
    // Sizes of the request and reply buffers when the caller knows them (0: not
    // given). The shell never reads or writes past a size given here, whatever the
    // length words say.
    std::size_t requestSize = 0;
    std::size_t replySize = 0;
};

// Serves one request on the workstation's shell; the result is in the registers.
void NETWAREREQUEST(NetWareRegisters& regs);

using NetWareRequestHandler = std::function<void(NetWareRegisters&)>;

// The loaded shell: the emulated one installs itself here when it starts. With no
// shell loaded every request completes with FFh.
NetWareRequestHandler NWSETSHELL(NetWareRequestHandler shell);

// Puts another server of requests in front of the shell (tests record or refuse
// requests through it); an empty function goes back to the shell. Returns the
// handler it replaces.
NetWareRequestHandler NWSETREQUESTHANDLER(NetWareRequestHandler handler);
