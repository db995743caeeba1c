#include "platform/nwserver/nw_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/nwwire/nw_wire.h"

namespace nwserve {

namespace {
constexpr uint64_t kExpireEveryMs = 10 * 1000;
constexpr int kMaxPollWaitMs = 1000;
// The peer closed its end: asked for while a request is answered or its reply held,
// so that a peer gone meanwhile costs nothing until then.
#ifdef POLLRDHUP
constexpr short kHangUp = POLLRDHUP;
#else
constexpr short kHangUp = 0;
#endif

bool nonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
}  // namespace

struct Listener::Impl {
    Server& server;
    ListenerOptions options;

    struct Port {
        int fd;
        std::string server;
    };
    std::vector<Port> ports;

    enum class State { Reading, Busy, Delayed, Writing };
    struct Client {
        int fd = -1;
        std::string server;
        nwwire::FrameReader reader;
        Peer peer;
        State state = State::Reading;
        std::vector<uint8_t> out;
        std::size_t sent = 0;
        bool closeAfter = false;
        uint64_t lastActivity = 0;
        uint64_t frameStart = 0;
        uint64_t notBefore = 0;
        bool gone = false;  // the peer hung up while its request was being answered
        bool awaiting = false;  // in awaited: the outcome must wake the I/O thread
    };
    std::map<uint64_t, Client> clients;  // by an id never used twice
    uint64_t nextId = 1;
    std::atomic<std::size_t> open{0};

    struct Job {
        uint64_t id;
        int fd;
        std::string server;
        std::vector<uint8_t> frame;
        Peer peer;
    };
    struct Done {
        uint64_t id;
        Outcome outcome;
        Peer peer;
        std::size_t sent = 0;  // how much of the reply the worker sent itself
    };
    std::mutex mutex;
    // One each, so that a request wakes one worker of its own pool and no other.
    std::condition_variable jobReady, loginReady;
    std::deque<Job> jobs, logins;
    std::deque<Done> done;
    bool stopping = false;

    int wake[2] = {-1, -1};
    bool wakePending = false;  // a byte is in the pipe that the I/O thread has not drained
    // A reply the worker sent whole wakes nobody: the I/O thread takes the outcome
    // when it next wakes, mostly for the same peer's next request. It waits for one
    // only where the peer is gone or sent more meanwhile; those are here.
    std::set<uint64_t> awaited;
    bool pollNow = false;  // an outcome came while the I/O thread asked for one
    std::thread io;
    std::vector<std::thread> workers;
    bool started = false;

    Impl(Server& s, ListenerOptions o) : server(s), options(o) {}

    void worker(bool forLogins) {
        std::deque<Job>& queue = forLogins ? logins : jobs;
        std::condition_variable& ready = forLogins ? loginReady : jobReady;
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) return;
            Job job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            Done d{job.id, server.handle(job.server, job.frame, job.peer), job.peer};
            d.sent = sendNow(job.fd, d.outcome);
            lock.lock();
            const bool wanted = awaited.erase(job.id) > 0;
            const bool whole = !d.outcome.reply.empty() && d.sent == d.outcome.reply.size();
            done.push_back(std::move(d));
            if ((wanted || !whole) && !wakePending) {
                wakePending = true;
                const uint8_t byte = 1;
                [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
            }
        }
    }

    // A reply due now goes out from the worker, without a trip through the I/O thread
    // first: the socket is the request's until the I/O thread takes the outcome, and
    // is non-blocking, so what it does not take at once the I/O thread sends later.
    // A reply held back, or one the socket is closed after, is the I/O thread's.
    std::size_t sendNow(int fd, const Outcome& outcome) {
        if (outcome.close || outcome.reply.empty() || outcome.notBefore > server.now()) return 0;
        std::size_t sent = 0;
        while (sent < outcome.reply.size()) {
            const ssize_t n = ::send(fd, outcome.reply.data() + sent, outcome.reply.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        return sent;
    }

    void close(std::map<uint64_t, Client>::iterator it) {
        ::close(it->second.fd);
        clients.erase(it);
        open = clients.size();
    }

    void accept(const Port& port, uint64_t now) {
        for (;;) {
            const int fd = ::accept4(port.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (clients.size() >= options.maxConnections) {
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Client c;
            c.fd = fd;
            c.server = port.server;
            c.lastActivity = now;
            clients.emplace(nextId++, std::move(c));
            open = clients.size();
        }
    }

    // Reads what the socket has, up to the end of the frame begun; false to close it.
    bool read(uint64_t id, Client& c, uint64_t now) {
        uint8_t buffer[16384];
        for (;;) {
            const std::size_t want = std::min(c.reader.wanted(), sizeof buffer);
            if (want == 0) break;
            const ssize_t n = ::recv(c.fd, buffer, want, 0);
            if (n == 0) return false;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (c.reader.pending() == 0) c.frameStart = now;
            c.lastActivity = now;
            if (!c.reader.feed({buffer, static_cast<std::size_t>(n)})) return false;
            std::vector<uint8_t> frame;
            if (c.reader.next(frame)) {
                c.state = State::Busy;
                const bool login = frame.size() > 3 && frame[3] == nwwire::kLogin;
                {
                    std::lock_guard lock(mutex);
                    (login ? logins : jobs).push_back(Job{id, c.fd, c.server, std::move(frame), c.peer});
                }
                (login ? loginReady : jobReady).notify_one();
                return true;
            }
        }
        return true;
    }

    bool write(Client& c, uint64_t now) {
        while (c.sent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            c.sent += static_cast<std::size_t>(n);
            c.lastActivity = now;
        }
        if (c.closeAfter) return false;
        c.out.clear();
        c.sent = 0;
        c.state = State::Reading;
        return true;
    }

    // The outcome of a request being answered is wanted at once.
    void await(uint64_t id, Client& c) {
        std::lock_guard lock(mutex);
        awaited.insert(id);
        c.awaiting = true;
        if (!done.empty()) pollNow = true;  // it may be there already, unannounced
    }

    void run() {
        uint64_t lastExpire = server.now();
        std::vector<pollfd> fds;
        std::vector<uint64_t> ids;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
            }
            uint64_t now = server.now();
            uint64_t wait = kMaxPollWaitMs;
            fds.clear();
            ids.clear();
            fds.push_back({wake[0], POLLIN, 0});
            for (const Port& p : ports) fds.push_back({p.fd, POLLIN, 0});
            for (auto& [id, c] : clients) {
                short events = 0;
                uint64_t deadline = UINT64_MAX;
                switch (c.state) {
                case State::Reading:
                    events = POLLIN;
                    deadline = c.reader.pending() ? c.frameStart + options.frameTimeoutMs
                                                  : c.lastActivity + options.idleTimeoutMs;
                    break;
                case State::Writing:
                    events = POLLOUT;
                    deadline = c.lastActivity + options.frameTimeoutMs;
                    break;
                case State::Delayed:
                    events = kHangUp;
                    deadline = c.notBefore;
                    break;
                case State::Busy: events = c.awaiting ? kHangUp : static_cast<short>(POLLIN | kHangUp); break;
                }
                if (deadline != UINT64_MAX) wait = std::min(wait, deadline > now ? deadline - now : 0);
                if (c.gone) continue;  // a hung-up socket would wake every poll
                fds.push_back({c.fd, events, 0});
                ids.push_back(id);
            }
            if (pollNow) wait = 0;
            pollNow = false;
            ::poll(fds.data(), fds.size(), static_cast<int>(wait));
            now = server.now();

            std::deque<Done> finished;
            {
                std::lock_guard lock(mutex);
                if (wakePending) {
                    uint8_t drain[256];
                    while (::read(wake[0], drain, sizeof drain) > 0) {
                    }
                    wakePending = false;
                }
                finished.swap(done);
            }
            for (Done& d : finished) {
                const auto it = clients.find(d.id);
                if (it == clients.end()) continue;
                Client& c = it->second;
                if (c.awaiting) {
                    std::lock_guard lock(mutex);
                    awaited.erase(d.id);
                    c.awaiting = false;
                }
                if (c.gone) {
                    close(it);
                    continue;
                }
                c.peer = d.peer;
                c.out = std::move(d.outcome.reply);
                c.sent = d.sent;
                c.closeAfter = d.outcome.close;
                c.lastActivity = now;
                if (c.out.empty()) {
                    close(it);
                    continue;
                }
                c.notBefore = d.outcome.notBefore;
                c.state = c.notBefore > now ? State::Delayed : State::Writing;
                // Most replies went whole from the worker: the socket reads again at once.
                if (c.state == State::Writing && c.sent == c.out.size() && !write(c, now)) close(it);
            }
            for (std::size_t i = 0; i < ports.size(); ++i)
                if (fds[1 + i].revents & POLLIN) accept(ports[i], now);

            const std::size_t base = 1 + ports.size();
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const auto it = clients.find(ids[i]);
                if (it == clients.end()) continue;
                Client& c = it->second;
                const short re = fds[base + i].revents;
                bool keep = true;
                if (c.state == State::Delayed && c.notBefore <= now) c.state = State::Writing;
                if (c.state == State::Reading && (re & (POLLIN | POLLHUP | POLLERR))) keep = read(ids[i], c, now);
                else if (c.state == State::Writing) keep = write(c, now);
                else if (re & (POLLHUP | POLLERR | POLLNVAL | kHangUp)) {
                    // Nobody is left to take a reply: a held one goes now, a request
                    // being answered takes the socket with it when it is done.
                    if (c.state == State::Busy) {
                        c.gone = true;
                        await(ids[i], c);
                    } else {
                        keep = false;
                    }
                } else if (c.state == State::Busy && (re & POLLIN)) {
                    await(ids[i], c);  // the next request waits for this one's outcome
                }
                if (keep && c.state == State::Reading) {
                    const uint64_t deadline = c.reader.pending() ? c.frameStart + options.frameTimeoutMs
                                                                 : c.lastActivity + options.idleTimeoutMs;
                    keep = now < deadline;
                }
                if (keep && c.state == State::Writing && now >= c.lastActivity + options.frameTimeoutMs) keep = false;
                if (!keep) close(it);
            }
            if (now - lastExpire >= kExpireEveryMs) {
                lastExpire = now;
                server.expire();
            }
        }
    }
};

Listener::Listener(Server& server, ListenerOptions options) : impl_(std::make_unique<Impl>(server, options)) {}

Listener::~Listener() {
    stop();
    for (const auto& p : impl_->ports) ::close(p.fd);
}

int Listener::listen(const std::string& server, const std::string& address, int port, std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address and port: " + address + " " + std::to_string(port);
        return 0;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return 0;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    impl_->ports.push_back({fd, server});
    return ntohs(a.sin_port);
}

bool Listener::start(std::string& error) {
    Impl& m = *impl_;
    if (m.started) return true;
    if (::pipe(m.wake) != 0 || !nonBlocking(m.wake[0]) || !nonBlocking(m.wake[1])) {
        error = std::string("cannot make the wake-up pipe: ") + std::strerror(errno);
        return false;
    }
    m.started = true;
    for (int i = 0; i < std::max(1, m.options.workers); ++i) m.workers.emplace_back([&m] { m.worker(false); });
    for (int i = 0; i < std::max(1, m.options.loginWorkers); ++i) m.workers.emplace_back([&m] { m.worker(true); });
    m.io = std::thread([&m] { m.run(); });
    return true;
}

void Listener::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    {
        std::lock_guard lock(m.mutex);
        m.stopping = true;
    }
    m.jobReady.notify_all();
    m.loginReady.notify_all();
    const uint8_t byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m.wake[1], &byte, 1);
    m.io.join();
    for (std::thread& t : m.workers) t.join();
    m.workers.clear();
    for (auto it = m.clients.begin(); it != m.clients.end();) {
        ::close(it->second.fd);
        it = m.clients.erase(it);
    }
    ::close(m.wake[0]);
    ::close(m.wake[1]);
    m.started = false;
}

std::size_t Listener::connections() const { return impl_->open; }

}  // namespace nwserve
