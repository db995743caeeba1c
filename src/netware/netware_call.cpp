/*
 * Passes requests to the shell, either as bare register values or as a pair of buffers that each
 * begin with a length word. The buffer path checks both length words against the real sizes before
 * it hands over the pointers. The shared buffers start with their length words filled in, so code
 * that zeroes one must write the word again before the next request.
 */
#include "netware/netware_call.h"

#include <algorithm>
#include <cstring>

#include "platform/nwshell/netware_request.h"

std::uint8_t PREFERREDCONNECTION = 0;
std::uint8_t SAVEPREFERREDCONNECTION = 0;

// The two initialisers are the low and high byte of the length word; the rest starts as zero. The
// high byte can be 0 because each length here is below 256.
std::array<std::uint8_t, 2 + 2> A_REQUEST_BUFFER{2, 0};
std::array<std::uint8_t, 2 + 62> A_REPLY_BUFFER{62, 0};
std::array<std::uint8_t, 2 + 51> C_REQUEST_BUFFER{51, 0};
std::array<std::uint8_t, 2 + 54> C_REPLY_BUFFER{54, 0};
std::array<std::uint8_t, 2 + 51> I_REQUEST_BUFFER{51, 0};
std::array<std::uint8_t, 2 + 101> I_REPLY_BUFFER{101, 0};
std::array<std::uint8_t, 2 + 153> E_REQUEST_BUFFER{153, 0};
std::array<std::uint8_t, 2 + 101> E_REPLY_BUFFER{101, 0};
std::array<std::uint8_t, 2 + 104> T_REQUEST_BUFFER{104, 0};
std::array<std::uint8_t, 2 + 2> T_REPLY_BUFFER{2, 0};
std::array<std::uint8_t, 2 + 2> U_REQUEST_BUFFER{2, 0};
std::array<std::uint8_t, 2 + 0> U_REPLY_BUFFER{0, 0};

namespace {
// The size test comes first because getWord reads two bytes. A 53-byte buffer may state up to 51.
bool lengthFits(std::span<const std::uint8_t> buffer) {
    return buffer.size() >= 2 && 2u + nwpacket::getWord(buffer, 0) <= buffer.size();
}

}  // namespace

NetWareRegisters NETWAREREGISTERCALL(std::uint8_t ah, std::uint8_t al, std::uint16_t dx) {
    NetWareRegisters regs;
    regs.ah = ah;
    regs.al = al;
    regs.dx = dx;
    NETWAREREQUEST(regs);
    return regs;
}

std::uint8_t NETWARECALL(std::uint8_t function, std::span<const std::uint8_t> request,
                         std::span<std::uint8_t> reply) {
    // The shell trusts the length words; never let one describe more than is there.
    if (!lengthFits(request) || !lengthFits(reply)) return NW_NO_SHELL;
    NetWareRegisters regs;
    regs.ah = function;
    regs.dsSi = request.data();
    regs.esDi = reply.data();
    regs.requestSize = request.size();
    regs.replySize = reply.size();
    NETWAREREQUEST(regs);
    return regs.al;
}

std::uint8_t GETCONNECTION() { return NETWAREREGISTERCALL(0xDC, 0).al; }

std::uint8_t GETPREFERREDCONNECTION() { return NETWAREREGISTERCALL(0xF0, 0x01).al; }

// Function F0h serves both directions: AL 0 sets the preferred connection from DX, AL 1 reads it.
void SETPREFERREDCONNECTION(std::uint8_t id) { NETWAREREGISTERCALL(0xF0, 0x00, id); }

std::uint8_t* GETCONNECTIONIDTABLE() { return NETWAREREGISTERCALL(0xEF, 0x03).esSi; }

std::uint8_t* GETFILESERVERNAMETABLE() { return NETWAREREGISTERCALL(0xEF, 0x04).esSi; }

namespace nwpacket {
void copyField(std::span<char> out, std::span<const std::uint8_t> field) {
    // A field filled to its last byte has no NUL; find then gives the end, and the whole field is
    // the text.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    copyText(out, std::string_view(reinterpret_cast<const char*>(field.data()),
                                   static_cast<std::size_t>(end - field.begin())));
}

void copyText(std::span<char> out, std::string_view text) {
    if (out.empty()) return;
    const std::size_t n = std::min(text.size(), out.size() - 1);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(out.data(), text.data(), n);
    out[n] = '\0';
}
}  // namespace nwpacket
