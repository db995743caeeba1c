// What the listener asks of the system's sockets: one POSIX and one Winsock backend
// (nw_listener_posix.cpp, nw_listener_win32.cpp); the listener above is portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nwserve::io {

using Handle = intptr_t;
constexpr Handle kNone = -1;

// Interests and readiness of one socket in a poll.
enum : unsigned {
    kRead = 1,
    kWrite = 2,
    kHangUp = 4,  // asked: the peer closing its end; got: that, or an error
};
struct Polled {
    Handle handle;
    unsigned want;
    unsigned got = 0;
};
// Waits up to timeoutMs for any of set; sets each got.
void pollAll(std::vector<Polled>& set, int timeoutMs);

// A non-blocking socket listening on address:port (port 0: a free one), its port
// in bound; kNone and why.
Handle listenOn(const std::string& address, int port, int& bound, std::string& error);
// A connection waiting on a listening socket, non-blocking and without delay; kNone
// when there is none.
Handle acceptOne(Handle listening);

constexpr long kAgain = -1;   // nothing now, try when ready
constexpr long kFailed = -2;
// Bytes received (0: the peer closed), or kAgain or kFailed.
long receiveSome(Handle h, uint8_t* out, std::size_t size);
// Bytes sent, or kAgain or kFailed; never raises a signal.
long sendSome(Handle h, const uint8_t* data, std::size_t size);
void closeSocket(Handle h);

// Wakes a poll from another thread: the read end polls readable once woken.
struct Wake {
    Handle readEnd = kNone;
    Handle writeEnd = kNone;
};
bool openWake(Wake& wake, std::string& error);
void wakeUp(const Wake& wake);
void drainWake(const Wake& wake);
void closeWake(Wake& wake);

}  // namespace nwserve::io
