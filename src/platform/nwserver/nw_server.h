// The file servers of one network root as a server process sees them: every frame
// (nwwire) is answered here for the connection that sent it. LOGIN checks the
// password and hands out a session secret; every other request must carry that
// secret's tag and a fresh sequence number, and then gets only what its login's
// rights allow (docs/nwserver.md). No sockets here: nw_listener carries the frames.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/nwwire/nw_auth.h"

namespace nwserve {

struct Options {
    std::string root;                  // the network root
    std::vector<std::string> servers;  // the file servers served; empty: every one there
    // Throttling of wrong passwords: the reply to a login after n failures waits
    // failureDelayMs * 2^(n-1), at most maxDelayMs; after lockoutAfter failures the
    // account takes no login for lockoutMs.
    uint64_t failureDelayMs = 250;
    uint64_t maxDelayMs = 8000;
    uint32_t lockoutAfter = 10;
    uint64_t lockoutMs = 15 * 60 * 1000;
    // A session with no request for this long is logged out.
    uint64_t sessionIdleMs = 60 * 60 * 1000;
    std::size_t maxOpenFiles = 64;  // per session
    // GUEST proves no password: its sessions take at most this many of the 250
    // connection slots (the rest stay for logins that prove one), and at most
    // guestSessionsPerStation from one station name.
    std::size_t maxGuestSessions = 125;
    std::size_t guestSessionsPerStation = 8;
    // Makes every file and directory of the served servers its account's alone at
    // open() (what the daemon does when it takes a network over).
    bool ownerOnly = false;
    // Frees at open() every connection slot left taken on disk: the daemon that owns
    // the servers alone knows every session there is, and has none yet.
    bool freeStaleSlots = false;
    std::function<uint64_t()> clock;                    // milliseconds; default the steady clock
    std::function<void(const std::string&)> log;        // the server's log; default none
};

struct SocketFiles;

// What a socket remembers between its frames.
struct Peer {
    // The files opened on this socket, closed when the last copy of the peer goes
    // with the socket: a program killed mid-write leaves nothing open (and locked)
    // in the session its workstation's other programs go on using.
    std::shared_ptr<SocketFiles> files;
    uint32_t failures = 0;  // wrong passwords sent on this socket
    // The CHALLENGE last answered on this socket: its nonce serves the next LOGIN
    // here once, so that a recorded proof never serves again.
    struct Challenge {
        bool issued = false;
        uint16_t type = 0;
        std::string name;
        nwwire::Salt salt{};
        uint32_t iterations = 0;
        nwwire::Nonce nonce{};
    } challenge;
};

struct Outcome {
    std::vector<uint8_t> reply;  // empty: nothing to send
    uint64_t notBefore = 0;      // the clock time before which the reply is held
    bool close = false;          // the frame was not one: close the socket after the reply
};

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the files of the servers to serve; false and why when one cannot be.
    bool open(std::string& error);
    std::vector<std::string> served() const;

    // Answers one whole frame that came for the file server named (one the server
    // serves) on a socket with that peer state.
    Outcome handle(const std::string& server, std::span<const uint8_t> frame, Peer& peer);
    // Logs out the sessions that have been idle too long.
    void expire();
    uint64_t now() const;

private:
    struct Session;
    struct Served;
    struct Failures;
    struct Request;
    Served* find(const std::string& server);
    Outcome challenge(Served* s, const nwwire::Header& h, std::span<const uint8_t> payload, Peer& peer);
    Outcome login(Served* s, const nwwire::Header& h, std::span<const uint8_t> payload, Peer& peer);
    // Whether a login that proved itself may take a session now (kOk), or why not.
    uint8_t admit(Served& s, const std::string& name, const std::string& station);
    void log(const std::string& line) const;

    friend struct SocketFiles;
    void closeSocketFiles(const SocketFiles& files);

    Options options_;
    std::map<std::string, std::unique_ptr<Served>> served_;
    std::shared_ptr<Server*> self_;  // what a socket's files reach this server by
};

}  // namespace nwserve
