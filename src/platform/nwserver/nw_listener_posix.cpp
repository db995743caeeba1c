// The listener's sockets over POSIX: poll(2), and a pipe to wake it.
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/nwserver/nw_listener_io.h"
#include "platform/nwserver/nw_socket_address.h"

namespace nwserve::io {

namespace {
#ifdef POLLRDHUP
constexpr short kPeerClosed = POLLRDHUP;
#else
// Without a bit for a peer's half-close, asking for kHangUp adds no event here; that close then
// shows as a read of 0 bytes.
constexpr short kPeerClosed = 0;
#endif

bool nonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
int fdOf(Handle h) { return static_cast<int>(h); }
long transferred(ssize_t n) {
    if (n >= 0) return static_cast<long>(n);
    // A call broken off by a signal moved no bytes, so EINTR counts as kAgain and the connection
    // is kept for the next try.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kAgain : kFailed;
}
}  // namespace

void pollAll(std::vector<Polled>& set, int timeoutMs) {
    thread_local std::vector<pollfd> fds;
    fds.clear();
    for (const Polled& p : set) {
        short events = 0;
        if (p.want & kRead) events |= POLLIN;
        if (p.want & kWrite) events |= POLLOUT;
        if (p.want & kHangUp) events |= kPeerClosed;
        fds.push_back({fdOf(p.handle), events, 0});
    }
    ::poll(fds.data(), fds.size(), timeoutMs);
    // fds was filled in set's order, so index i means the same socket in both. POLLHUP, POLLERR
    // and POLLNVAL arrive unasked, so kHangUp can be got even where want left it out.
    for (std::size_t i = 0; i < set.size(); ++i) {
        const short re = fds[i].revents;
        set[i].got = ((re & POLLIN) ? kRead : 0u) | ((re & POLLOUT) ? kWrite : 0u) |
                     ((re & (POLLHUP | POLLERR | POLLNVAL | kPeerClosed)) ? kHangUp : 0u);
    }
}

Handle listenOn(const std::string& address, int port, int& bound, std::string& error) {
    sockaddr_in a;
    if (!nwsock::ipv4(address, port, a)) {
        error = nwsock::notAnAddress(address, port);
        return kNone;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // The steps stop at the first failure, so errno still tells of that step. SO_REUSEADDR has to
    // come before bind to let a restarted server take its port while old connections linger in
    // TIME_WAIT.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return kNone;
    }
    // For port 0 the system chose the port at bind; reading the address back is the way to learn
    // it.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return fd;
}

Handle acceptOne(Handle listening) {
    const int fd = ::accept4(fdOf(listening), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return kNone;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

long receiveSome(Handle h, uint8_t* out, std::size_t size) { return transferred(::recv(fdOf(h), out, size, 0)); }

long sendSome(Handle h, const uint8_t* data, std::size_t size) {
    // Sending to a closed peer would raise SIGPIPE and by default end the process; with
    // MSG_NOSIGNAL it comes back as kFailed.
    return transferred(::send(fdOf(h), data, size, MSG_NOSIGNAL));
}

void closeSocket(Handle h) { ::close(fdOf(h)); }

bool openWake(Wake& wake, std::string& error) {
    int fds[2];
    // Both ends must be non-blocking: a full pipe must not hold up the waking thread, and
    // drainWake's loop ends only when a read finds the pipe empty.
    if (::pipe2(fds, O_CLOEXEC) != 0 || !nonBlocking(fds[0]) || !nonBlocking(fds[1])) {
        error = std::string("cannot make the wake-up pipe: ") + std::strerror(errno);
        return false;
    }
    wake = {fds[0], fds[1]};
    return true;
}

void wakeUp(const Wake& wake) {
    const uint8_t byte = 1;
    // The result can be ignored when the pipe is full: unread bytes already make the read end
    // readable, so the wake is not lost.
    [[maybe_unused]] const ssize_t n = ::write(fdOf(wake.writeEnd), &byte, 1);
}

void drainWake(const Wake& wake) {
    uint8_t drain[256];
    // Several wakes may have piled up. Bytes left behind would make the following poll return at
    // once.
    while (::read(fdOf(wake.readEnd), drain, sizeof drain) > 0) {
    }
}

void closeWake(Wake& wake) {
    ::close(fdOf(wake.readEnd));
    ::close(fdOf(wake.writeEnd));
    wake = {};
}

}  // namespace nwserve::io
