// Winsock backend. Winsock is started at the first connect and left running for the
// life of the process.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/nwserver/nw_socket.h"
#include "platform/nwserver/nw_socket_address.h"

namespace nwsock {

namespace {
// The header keeps the handle as an intptr_t so that it needs no Winsock types; this turns it
// back.
SOCKET sock(intptr_t h) { return static_cast<SOCKET>(h); }
}  // namespace

bool Stream::connect(const std::string& address, int port, std::string& error) {
    close();
    if (!nwsock::winsockStarted()) {
        error = "Winsock did not start";
        return false;
    }
    sockaddr_in a;
    if (port == 0 || !nwsock::ipv4(address, port, a)) {
        error = nwsock::notAnAddress(address, port);
        return false;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The error code is fetched before closesocket, which could replace it.
        error = "cannot reach " + address + ":" + std::to_string(port) + ": Winsock error " +
                std::to_string(WSAGetLastError());
        if (s != INVALID_SOCKET) closesocket(s);
        return false;
    }
    const BOOL one = TRUE;
    // Sends small frames at once instead of letting Nagle's algorithm hold them back for an
    // acknowledgement.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    handle_ = static_cast<intptr_t>(s);
    return true;
}

void Stream::close() {
    if (handle_ != kClosed) closesocket(sock(handle_));
    handle_ = kClosed;
}

bool Stream::sendAll(std::span<const uint8_t> bytes) {
    std::size_t sent = 0;
    while (handle_ != kClosed && sent < bytes.size()) {
        // Winsock's send takes an int length, so a size_t is cut to at most 1 MiB before the cast:
        // 2.5 MiB needs at least three rounds. send may also take less than offered, and the loop
        // goes on from what it reported.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - sent, 1 << 20);
        const int n = ::send(sock(handle_), reinterpret_cast<const char*>(bytes.data() + sent), static_cast<int>(chunk), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return handle_ != kClosed;
}

int64_t Stream::receive(std::span<uint8_t> out, int timeoutMs) {
    if (handle_ == kClosed) return -1;
    WSAPOLLFD p{sock(handle_), POLLRDNORM, 0};
    // Zero (nothing came in time) and SOCKET_ERROR both end as -1; a peer that closed makes the
    // poll return, and recv then gives the 0.
    if (WSAPoll(&p, 1, timeoutMs) <= 0) return -1;
    const int n = ::recv(sock(handle_), reinterpret_cast<char*>(out.data()),
                         static_cast<int>(std::min<std::size_t>(out.size(), 1 << 20)), 0);
    return n < 0 ? -1 : n;
}

}  // namespace nwsock
