/*
 * Implements the client's TCP stream over POSIX sockets, blocking in both directions. connect
 * leaves handle_ set only when it succeeded; sendAll and receive test it first and fail on a
 * closed stream. A failed send or receive does not close the socket, so that is left to the caller
 * or the destructor.
 */
#include "platform/nwserver/nw_socket.h"
#include "platform/nwserver/nw_socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nwsock {

bool Stream::connect(const std::string& address, int port, std::string& error) {
    close();
    sockaddr_in a;
    if (port == 0 || !nwsock::ipv4(address, port, a)) {
        error = nwsock::notAnAddress(address, port);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is turned into text before ::close runs, since that call may overwrite it.
        error = "cannot reach " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    handle_ = fd;
    return true;
}

void Stream::close() {
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
    handle_ = kClosed;
}

bool Stream::sendAll(std::span<const uint8_t> bytes) {
    std::size_t sent = 0;
    while (handle_ != kClosed && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return here instead of a SIGPIPE, which
        // would end the process by default.
        const ssize_t n = ::send(static_cast<int>(handle_), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A signal that interrupts send before any byte went is no failure; the same bytes are
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return handle_ != kClosed;
}

int64_t Stream::receive(std::span<uint8_t> out, int timeoutMs) {
    if (handle_ == kClosed) return -1;
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return -1;
    ssize_t n;
    do {
        n = ::recv(static_cast<int>(handle_), out.data(), out.size(), 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace nwsock
