// The client's own layer over the shell's driver entry: the one caller of the
// buffer-based requests, the register calls for connections, the byte-order swaps,
// the request/reply buffers that live for the whole run, and the connection state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/nwshell/netware_request.h"

// Connection IDs (slot index + 1, 0 = none) of the shell's connection table.
// PREFERREDCONNECTION: the current mail server; every window puts it back as the
// shell's preferred connection on every message, since other programs share it.
extern std::uint8_t PREFERREDCONNECTION;
// The shell's preferred connection as it was when the program started.
extern std::uint8_t SAVEPREFERREDCONNECTION;

// Function groups of the buffer-based requests.
inline constexpr std::uint8_t NW_MESSAGE_SERVICES = 0xE1;
inline constexpr std::uint8_t NW_DIRECTORY_SERVICES = 0xE2;
inline constexpr std::uint8_t NW_CONNECTION_SERVICES = 0xE3;

// Completion code of a request the layer refuses to build because a name does not
// fit the request's fields (sending a cut name could reach another object).
inline constexpr std::uint8_t NW_INVALID_NAME = 0xEF;
// Completion code when the shell gives no answer (no shell, no table address).
inline constexpr std::uint8_t NW_NO_SHELL = 0xFF;

// Bindery object types.
inline constexpr std::uint16_t OT_USER = 1;
inline constexpr std::uint16_t OT_GROUP = 2;
inline constexpr std::uint16_t OT_FILE_SERVER = 4;

// Bindery names: 47 characters and a NUL.
inline constexpr std::size_t NW_NAME_ROOM = 48;

// The shell's tables, read and written in place.
inline constexpr int NW_CONNECTION_SLOTS = 8;
inline constexpr std::size_t NW_CONNECTION_ENTRY = 32;   // byte 0 state, 1 order, 2-13 address
inline constexpr std::size_t NW_SERVER_NAME_ENTRY = 48;  // NUL-terminated server name
inline constexpr std::size_t NW_ADDRESS_SIZE = 12;       // network 4, node 6, socket 2
inline constexpr std::uint8_t NW_SLOT_IN_USE = 0xFF;

constexpr std::uint16_t WORDSWAP(std::uint16_t value) {
    return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

constexpr std::uint32_t LONGSWAP(std::uint32_t value) {
    return (value << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           (value >> 24);
}

// The fixed request/reply pairs: each is its length word plus the bytes it states.
// They keep their contents between calls; one request at a time per pair.
extern std::array<std::uint8_t, 2 + 2> A_REQUEST_BUFFER;     // Get Connection Information
extern std::array<std::uint8_t, 2 + 62> A_REPLY_BUFFER;
extern std::array<std::uint8_t, 2 + 51> C_REQUEST_BUFFER;    // Get Bindery Object ID
extern std::array<std::uint8_t, 2 + 54> C_REPLY_BUFFER;
extern std::array<std::uint8_t, 2 + 51> I_REQUEST_BUFFER;    // Get Object Connection Numbers
extern std::array<std::uint8_t, 2 + 101> I_REPLY_BUFFER;
extern std::array<std::uint8_t, 2 + 153> E_REQUEST_BUFFER;   // Send Broadcast Message
extern std::array<std::uint8_t, 2 + 101> E_REPLY_BUFFER;
extern std::array<std::uint8_t, 2 + 104> T_REQUEST_BUFFER;   // Allocate Permanent Directory Handle
extern std::array<std::uint8_t, 2 + 2> T_REPLY_BUFFER;
extern std::array<std::uint8_t, 2 + 2> U_REQUEST_BUFFER;     // Deallocate Directory Handle
extern std::array<std::uint8_t, 2 + 0> U_REPLY_BUFFER;

// Issues a buffer-based request of the given function group; returns the completion
// code (0 = success). Both buffers begin with their low-high length word; a length
// word that claims more than its buffer holds is refused with NW_NO_SHELL unsent.
std::uint8_t NETWARECALL(std::uint8_t function, std::span<const std::uint8_t> request,
                         std::span<std::uint8_t> reply);

// The workstation's connection number on the preferred server (server-side number).
// A register call of the shell (AH, AL, DX); the registers come back as the shell
// left them.
NetWareRegisters NETWAREREGISTERCALL(std::uint8_t ah, std::uint8_t al, std::uint16_t dx = 0);

std::uint8_t GETCONNECTION();
// The shell's preferred connection ID, 0 when none is set.
std::uint8_t GETPREFERREDCONNECTION();
void SETPREFERREDCONNECTION(std::uint8_t id);

// The shell's connection ID table (8 x 32 bytes) and file server name table
// (8 x 48 bytes), or nullptr when the shell does not hand them out.
std::uint8_t* GETCONNECTIONIDTABLE();
std::uint8_t* GETFILESERVERNAMETABLE();

// Puts the shell's preferred connection back, when it goes out of scope, to what it
// was when this was made.
class SavedPreferredConnection {
public:
    SavedPreferredConnection() : saved_(GETPREFERREDCONNECTION()) {}
    ~SavedPreferredConnection() {
        if (armed_) SETPREFERREDCONNECTION(saved_);
    }
    SavedPreferredConnection(const SavedPreferredConnection&) = delete;
    SavedPreferredConnection& operator=(const SavedPreferredConnection&) = delete;

    std::uint8_t saved() const { return saved_; }
    // Restores now; the destructor then does nothing.
    void restore() {
        if (armed_) SETPREFERREDCONNECTION(saved_);
        armed_ = false;
    }
    // Leaves the preferred connection as it is.
    void dismiss() { armed_ = false; }

private:
    std::uint8_t saved_;
    bool armed_ = true;
};

// Packet fields at explicit offsets. Words and longs are stored low-high, as the
// registers and length words are; high-low fields go through WORDSWAP/LONGSWAP first.
namespace nwpacket {
inline void putWord(std::span<std::uint8_t> p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint16_t getWord(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}
inline void putLong(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t getLong(std::span<const std::uint8_t> p, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[at + i];
    return v;
}
// The text of a name given as a view: up to its first NUL.
inline std::string_view nameText(std::string_view name) {
    return name.substr(0, name.find('\0'));
}
// Copies the NUL-terminated text of a reply field into out, cut to fit.
void copyField(std::span<char> out, std::span<const std::uint8_t> field);
// Copies text into out, cut to fit, NUL-terminated (nothing when out is empty).
void copyText(std::span<char> out, std::string_view text);
}  // namespace nwpacket
