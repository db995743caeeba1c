// The listener's sockets over Winsock: WSAPoll, and a loopback socket pair to wake
// it (WSAPoll waits on sockets only).
#include <algorithm>
#include <string>

#include "platform/nwserver/nw_listener_io.h"
#include "platform/nwserver/nw_socket_address.h"

namespace nwserve::io {

namespace {
using nwsock::winsockStarted;
SOCKET sock(Handle h) { return static_cast<SOCKET>(h); }
Handle handleOf(SOCKET s) { return s == INVALID_SOCKET ? kNone : static_cast<Handle>(s); }

// Not inherited by any process this one starts, non-blocking, and without delay
// for the small frames of one exchange.
bool prepare(SOCKET s, bool stream) {
    u_long on = 1;
    const BOOL one = TRUE;
    // Stops at the first call that fails. A listening socket passes stream as false and goes
    // without TCP_NODELAY.
    return SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0) &&
           ioctlsocket(s, FIONBIO, &on) == 0 &&
           (!stream || setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) == 0);
}

long transferred(int n) {
    if (n >= 0) return n;
    const int e = WSAGetLastError();
    // WSAGetLastError holds only the latest failure, so this must directly follow the call whose
    // result is n.
    return e == WSAEWOULDBLOCK || e == WSAEINTR ? kAgain : kFailed;
}

std::string winsockError(const std::string& what) { return what + ": Winsock error " + std::to_string(WSAGetLastError()); }

// A socket on 127.0.0.1 listening on a free port, for the wake-up pair.
SOCKET loopbackListener(sockaddr_in& a) {
    // The zeroed address leaves the port 0, so bind picks a free one; getsockname then writes that
    // port into a, where openWake connects to it.
    a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}
}  // namespace

void pollAll(std::vector<Polled>& set, int timeoutMs) {
    thread_local std::vector<WSAPOLLFD> fds;
    fds.clear();
    for (const Polled& p : set) {
        // A peer's closing is always reported (POLLHUP): nothing to ask for it.
        SHORT events = 0;
        if (p.want & kRead) events |= POLLRDNORM;
        if (p.want & kWrite) events |= POLLWRNORM;
        fds.push_back({sock(p.handle), events, 0});
    }
    WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    // Entries match by index, as fds was filled in set's order. Each revents was pushed as 0, so a
    // socket without an event ends with got at 0.
    for (std::size_t i = 0; i < set.size(); ++i) {
        const SHORT re = fds[i].revents;
        set[i].got = ((re & POLLRDNORM) ? kRead : 0u) | ((re & POLLWRNORM) ? kWrite : 0u) |
                     ((re & (POLLHUP | POLLERR | POLLNVAL)) ? kHangUp : 0u);
    }
}

Handle listenOn(const std::string& address, int port, int& bound, std::string& error) {
    if (!winsockStarted()) {
        error = "Winsock did not start";
        return kNone;
    }
    sockaddr_in a;
    if (!nwsock::ipv4(address, port, a)) {
        error = nwsock::notAnAddress(address, port);
        return kNone;
    }
    // Exclusive: SO_REUSEADDR on Windows would let another program take the port over.
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL one = TRUE;
    // SO_EXCLUSIVEADDRUSE works only if set before bind. prepare makes the socket non-blocking,
    // which acceptOne needs for its loop to end when no connection waits.
    if (s == INVALID_SOCKET || !prepare(s, false) ||
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 128) != 0) {
        // The text is made before closesocket, which could replace the error code it reports.
        error = winsockError("cannot listen on " + address + ":" + std::to_string(port));
        if (s != INVALID_SOCKET) closesocket(s);
        return kNone;
    }
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return handleOf(s);
}

Handle acceptOne(Handle listening) {
    for (;;) {
        const SOCKET s = ::accept(sock(listening), nullptr, nullptr);
        if (s == INVALID_SOCKET) return kNone;
        // A connection that cannot be prepared is dropped and the next one tried, so kNone means
        // that accept itself had nothing to give, not that one socket was bad.
        if (prepare(s, true)) return handleOf(s);
        closesocket(s);
    }
}

long receiveSome(Handle h, uint8_t* out, std::size_t size) {
    // Winsock takes the length as an int, so one call is capped at 1 << 20 bytes. A request for 3
    // MiB receives at most 1048576, and the caller learns the real count from the result.
    return transferred(::recv(sock(h), reinterpret_cast<char*>(out), static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0));
}

long sendSome(Handle h, const uint8_t* data, std::size_t size) {
    // Capped like a receive: a larger buffer is sent in part, and the caller must go on from the
    // returned count.
    return transferred(
        ::send(sock(h), reinterpret_cast<const char*>(data), static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0));
}

void closeSocket(Handle h) { closesocket(sock(h)); }

bool openWake(Wake& wake, std::string& error) {
    if (!winsockStarted()) {
        error = "Winsock did not start";
        return false;
    }
    // Connected over loopback, and then only to each other: the accepted end must be
    // the one that connected, checked by its port.
    sockaddr_in a{};
    const SOCKET l = loopbackListener(a);
    SOCKET w = l == INVALID_SOCKET ? INVALID_SOCKET : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKET r = INVALID_SOCKET;
    // One thread can do both sides: the listening socket's backlog completes the connect before
    // accept is called. Both sockets still block here, so neither call returns early with
    // WSAEWOULDBLOCK.
    if (w != INVALID_SOCKET && ::connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        sockaddr_in mine{}, peer{};
        int mineLen = sizeof mine, peerLen = sizeof peer;
        r = ::accept(l, reinterpret_cast<sockaddr*>(&peer), &peerLen);
        // Another local program may have connected to the port first. If w has port 50001 and the
        // accepted peer reports 50002, the accepted socket is a stranger's and is closed.
        if (r != INVALID_SOCKET && (::getsockname(w, reinterpret_cast<sockaddr*>(&mine), &mineLen) != 0 ||
                                    mine.sin_port != peer.sin_port || mine.sin_addr.s_addr != peer.sin_addr.s_addr)) {
            closesocket(r);
            r = INVALID_SOCKET;
        }
    }
    // Only now made non-blocking; done before connect, it would make connect report
    // WSAEWOULDBLOCK, which the test above takes for a failure.
    const bool ok = r != INVALID_SOCKET && prepare(r, true) && prepare(w, true);
    if (!ok) error = winsockError("cannot make the wake-up sockets");
    // The listening socket has served its one connection and goes in either case; an accepted pair
    // stays connected without it.
    if (l != INVALID_SOCKET) closesocket(l);
    if (!ok) {
        if (r != INVALID_SOCKET) closesocket(r);
        if (w != INVALID_SOCKET) closesocket(w);
        return false;
    }
    wake = {handleOf(r), handleOf(w)};
    return true;
}

void wakeUp(const Wake& wake) {
    // If the send buffer is full, bytes already wait at the read end, so a send that fails for
    // that reason loses no wake.
    const char byte = 1;
    ::send(sock(wake.writeEnd), &byte, 1, 0);
}

void drainWake(const Wake& wake) {
    char drain[256];
    // Ends when the non-blocking socket has nothing left and recv returns a negative result; bytes
    // left unread would wake the next poll again.
    while (::recv(sock(wake.readEnd), drain, sizeof drain, 0) > 0) {
    }
}

void closeWake(Wake& wake) {
    closesocket(sock(wake.readEnd));
    closesocket(sock(wake.writeEnd));
    wake = {};
}

}  // namespace nwserve::io
