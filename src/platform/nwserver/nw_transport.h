// A workstation's end of one TCP connection to nwserver: LOGIN, then requests signed
// with the session secret and a rising sequence number, each waiting for its reply
// (bounded by a timeout). The replies are checked the same way before they count.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/nwserver/nw_socket.h"
#include "platform/nwwire/nw_wire.h"

namespace nwserve {

struct Reply {
    bool ok = false;       // a reply came and its tag was right
    bool refused = false;  // the server took the request for no session's (REFUSED)
    uint8_t code = 0xFF;   // the completion code (NetWare or DOS, by request)
    std::vector<uint8_t> body;  // what follows the completion code
};

class Transport {
public:
    Transport() = default;
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    bool connect(const std::string& address, int port, std::string& error);
    void close();
    bool connected() const { return stream_.isOpen(); }
    void setTimeout(int ms) { timeoutMs_ = ms; }

    // HELLO: the server's name and internetwork address ("NET_ADDRESS"), asked
    // before any login. False when no good answer came.
    bool hello(std::string& server, std::array<uint8_t, 12>& address);
    // CHALLENGE and LOGIN: the completion code; on success the connection and the
    // secret derived on both ends are kept. Neither the password nor the secret
    // travels, and the server must prove it holds the password's hash.
    uint8_t login(std::string_view server, std::string_view station, int slot, uint16_t type, std::string_view name,
                  std::string_view password);
    // Takes over a session another transport logged in (a second program of the
    // same workstation); also how tests forge one.
    void useSession(uint32_t connection, const nwwire::Secret& secret, uint64_t sequence);
    uint32_t connection() const { return connection_; }
    const nwwire::Secret& secret() const { return secret_; }
    uint64_t sequence() const { return sequence_; }
    // The programs of one workstation share its session but each has a socket of
    // its own: they number their requests from one counter (the shell's state
    // file), which next gives out. Without it the transport counts by itself.
    void setSequenceSource(std::function<uint64_t()> next) { nextSequence_ = std::move(next); }

    // One signed request and its reply.
    Reply call(uint8_t type, std::span<const uint8_t> payload);

    Reply logout() { return call(nwwire::kLogout, {}); }
    // A NetWare request packet (with its length word) and the room for the reply:
    // the completion code, and the reply bytes in body.
    Reply netware(uint8_t function, std::span<const uint8_t> request, uint16_t room);
    // The passwords travel sealed under a key of the session.
    Reply setPassword(uint16_t type, std::string_view name, std::string_view oldPassword,
                      std::string_view newPassword);
    // Body: handle (4 bytes) and size (8), then for CREATE the name.
    Reply open(std::string_view path, DosAccess access, DosShare share);
    Reply create(uint8_t kind, std::string_view path);
    Reply read(uint32_t handle, uint64_t offset, uint32_t count);
    Reply write(uint32_t handle, uint64_t offset, std::span<const uint8_t> data);
    Reply closeFile(uint32_t handle);
    // Body: the file's size now (8 bytes).
    Reply size(uint32_t handle);
    Reply remove(std::string_view path);
    Reply rename(std::string_view from, std::string_view to);
    // Moves from over to in one step, replacing a file there.
    Reply replace(std::string_view from, std::string_view to);
    // Body: count, more (0/1), then per entry name, attributes, time, date, size.
    Reply search(std::string_view pattern, uint8_t attributes, uint32_t index);

    // The raw stream, for what must not be a well-made frame.
    bool sendBytes(std::span<const uint8_t> bytes);
    // One whole frame within the timeout; false when none came (or the socket closed).
    bool receiveFrame(std::vector<uint8_t>& frame);

private:
    uint64_t takeSequence();
    Reply exchange(const std::vector<uint8_t>& frame, uint8_t type, bool signedReply);

    nwsock::Stream stream_;
    int timeoutMs_ = 30000;
    uint32_t connection_ = 0;
    nwwire::Secret secret_{};
    uint64_t sequence_ = 0;
    std::function<uint64_t()> nextSequence_;
};

// The handle in a reply to OPEN or CREATE.
uint32_t handleOf(const Reply& r);

// Called with each frame's type before any transport of the process sends it: where
// tests stop a workstation between two of its requests (an empty function removes
// it). Returns the hook it replaces.
using RequestHook = std::function<void(uint8_t type)>;
RequestHook setRequestHook(RequestHook hook);

}  // namespace nwserve
