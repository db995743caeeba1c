// A client's TCP stream: connect, send all, receive within a timeout. One POSIX and
// one Winsock backend; the transport above is portable.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace nwsock {

class Stream {
public:
    Stream() = default;
    ~Stream() { close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // IPv4 address and port; false and why.
    bool connect(const std::string& address, int port, std::string& error);
    void close();
    bool isOpen() const { return handle_ != kClosed; }
    bool sendAll(std::span<const uint8_t> bytes);
    // Bytes received (at least 1), 0 when the peer closed, -1 on an error or when
    // nothing came within timeoutMs.
    int64_t receive(std::span<uint8_t> out, int timeoutMs);

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;
};

}  // namespace nwsock
