// Carries nwserver's frames over TCP: one thread polls every socket, whole frames go
// to a small fixed pool of workers (logins, with their slow hash, to a pool of their
// own), one request per socket at a time. Every buffer is bounded by one frame; a
// socket that sends half a frame for too long, or nothing for too long, is closed;
// past the connection limit new sockets are closed at once. A slow or hostile peer
// costs its own buffer and nothing else.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/nwserver/nw_server.h"

namespace nwserve {

struct ListenerOptions {
    std::size_t maxConnections = 1024;
    uint64_t frameTimeoutMs = 10 * 1000;       // from a frame's first byte to its last
    uint64_t idleTimeoutMs = 15 * 60 * 1000;   // between frames
    int workers = 4;
    int loginWorkers = 2;
};

class Listener {
public:
    Listener(Server& server, ListenerOptions options = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Listens for the file server on address:port (port 0: a free one). The port, or 0
    // and why.
    int listen(const std::string& server, const std::string& address, int port, std::string& error);
    // Serves on threads of its own until stop().
    bool start(std::string& error);
    void stop();
    // Sockets open now (for the tests of the limits).
    std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nwserve
