/*
 * Passes each request to one of two process-wide handlers: the override if set, otherwise the
 * shell. The holders are function-local statics, so a handler can be installed even during another
 * file's static initialisation.
 */
#include "platform/nwshell/netware_request.h"

#include <utility>

namespace {
NetWareRequestHandler& shellHandler() {
    static NetWareRequestHandler h;
    return h;
}
NetWareRequestHandler& overrideHandler() {
    static NetWareRequestHandler h;
    return h;
}
}  // namespace

NetWareRequestHandler NWSETSHELL(NetWareRequestHandler shell) {
    return std::exchange(shellHandler(), std::move(shell));
}

NetWareRequestHandler NWSETREQUESTHANDLER(NetWareRequestHandler handler) {
    return std::exchange(overrideHandler(), std::move(handler));
}

void NETWAREREQUEST(NetWareRegisters& regs) {
    if (overrideHandler()) {
        overrideHandler()(regs);
    } else if (shellHandler()) {
        shellHandler()(regs);
    } else {
        // Only al is set; the other registers stay as the caller left them.
        regs.al = 0xFF;
    }
}
