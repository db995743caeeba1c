#include "platform/nwserver/nw_listener.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/nwserver/nw_listener_io.h"
#include "platform/nwwire/nw_wire.h"

namespace nwserve {

namespace {
constexpr uint64_t kExpireEveryMs = 10 * 1000;
constexpr int kMaxPollWaitMs = 1000;
}  // namespace

struct Listener::Impl {
    Server& server;
    ListenerOptions options;

    struct Port {
        io::Handle socket;
        std::string server;
    };
    std::vector<Port> ports;

    enum class State { Reading, Busy, Delayed, Writing };
    struct Client {
        io::Handle socket = io::kNone;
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
    };
    std::map<uint64_t, Client> clients;  // by an id never used twice
    uint64_t nextId = 1;
    std::atomic<std::size_t> open{0};

    struct Job {
        uint64_t id;
        std::string server;
        std::vector<uint8_t> frame;
        Peer peer;
    };
    struct Done {
        uint64_t id;
        Outcome outcome;
        Peer peer;
    };
    std::mutex mutex;
    std::condition_variable work;
    std::deque<Job> jobs, logins;
    std::deque<Done> done;
    bool stopping = false;

    io::Wake wake;
    std::thread thread;
    std::vector<std::thread> workers;
    bool started = false;

    Impl(Server& s, ListenerOptions o) : server(s), options(o) {}

    void worker(bool forLogins) {
        std::unique_lock lock(mutex);
        for (;;) {
            std::deque<Job>& queue = forLogins ? logins : jobs;
            work.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) return;
            Job job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            Done d{job.id, server.handle(job.server, job.frame, job.peer), job.peer};
            lock.lock();
            done.push_back(std::move(d));
            io::wakeUp(wake);
        }
    }

    void close(std::map<uint64_t, Client>::iterator it) {
        io::closeSocket(it->second.socket);
        clients.erase(it);
        open = clients.size();
    }

    void accept(const Port& port, uint64_t now) {
        for (;;) {
            const io::Handle s = io::acceptOne(port.socket);
            if (s == io::kNone) return;
            if (clients.size() >= options.maxConnections) {
                io::closeSocket(s);
                continue;
            }
            Client c;
            c.socket = s;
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
            const long n = io::receiveSome(c.socket, buffer, want);
            if (n == 0) return false;
            if (n < 0) return n == io::kAgain;
            if (c.reader.pending() == 0) c.frameStart = now;
            c.lastActivity = now;
            if (!c.reader.feed({buffer, static_cast<std::size_t>(n)})) return false;
            std::vector<uint8_t> frame;
            if (c.reader.next(frame)) {
                c.state = State::Busy;
                const bool login = frame.size() > 3 && frame[3] == nwwire::kLogin;
                std::lock_guard lock(mutex);
                (login ? logins : jobs).push_back(Job{id, c.server, std::move(frame), c.peer});
                work.notify_all();
                return true;
            }
        }
        return true;
    }

    bool write(Client& c, uint64_t now) {
        while (c.sent < c.out.size()) {
            const long n = io::sendSome(c.socket, c.out.data() + c.sent, c.out.size() - c.sent);
            if (n < 0) return n == io::kAgain;
            c.sent += static_cast<std::size_t>(n);
            c.lastActivity = now;
        }
        if (c.closeAfter) return false;
        c.out.clear();
        c.sent = 0;
        c.state = State::Reading;
        return true;
    }

    void run() {
        uint64_t lastExpire = server.now();
        std::vector<io::Polled> polled;
        std::vector<uint64_t> ids;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
            }
            uint64_t now = server.now();
            uint64_t wait = kMaxPollWaitMs;
            polled.clear();
            ids.clear();
            polled.push_back({wake.readEnd, io::kRead});
            for (const Port& p : ports) polled.push_back({p.socket, io::kRead});
            for (auto& [id, c] : clients) {
                unsigned want = 0;
                uint64_t deadline = UINT64_MAX;
                switch (c.state) {
                case State::Reading:
                    want = io::kRead;
                    deadline = c.reader.pending() ? c.frameStart + options.frameTimeoutMs
                                                  : c.lastActivity + options.idleTimeoutMs;
                    break;
                case State::Writing:
                    want = io::kWrite;
                    deadline = c.lastActivity + options.frameTimeoutMs;
                    break;
                case State::Delayed:
                    // The peer closing its end is asked for while a request is
                    // answered or its reply held, so that a peer gone meanwhile costs
                    // nothing until then.
                    want = io::kHangUp;
                    deadline = c.notBefore;
                    break;
                case State::Busy: want = io::kHangUp; break;
                }
                if (deadline != UINT64_MAX) wait = std::min(wait, deadline > now ? deadline - now : 0);
                if (c.gone) continue;  // a hung-up socket would wake every poll
                polled.push_back({c.socket, want});
                ids.push_back(id);
            }
            io::pollAll(polled, static_cast<int>(wait));
            now = server.now();

            if (polled[0].got & io::kRead) io::drainWake(wake);
            std::deque<Done> finished;
            {
                std::lock_guard lock(mutex);
                finished.swap(done);
            }
            for (Done& d : finished) {
                const auto it = clients.find(d.id);
                if (it == clients.end()) continue;
                Client& c = it->second;
                if (c.gone) {
                    close(it);
                    continue;
                }
                c.peer = d.peer;
                c.out = std::move(d.outcome.reply);
                c.sent = 0;
                c.closeAfter = d.outcome.close;
                c.lastActivity = now;
                if (c.out.empty()) {
                    close(it);
                    continue;
                }
                c.notBefore = d.outcome.notBefore;
                c.state = c.notBefore > now ? State::Delayed : State::Writing;
            }
            for (std::size_t i = 0; i < ports.size(); ++i)
                if (polled[1 + i].got & io::kRead) accept(ports[i], now);

            const std::size_t base = 1 + ports.size();
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const auto it = clients.find(ids[i]);
                if (it == clients.end()) continue;
                Client& c = it->second;
                const unsigned got = polled[base + i].got;
                bool keep = true;
                if (c.state == State::Delayed && c.notBefore <= now) c.state = State::Writing;
                if (c.state == State::Reading && (got & (io::kRead | io::kHangUp))) keep = read(ids[i], c, now);
                else if (c.state == State::Writing) keep = write(c, now);
                else if (got & io::kHangUp) {
                    // Nobody is left to take a reply: a held one goes now, a request
                    // being answered takes the socket with it when it is done.
                    if (c.state == State::Busy) c.gone = true;
                    else keep = false;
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
    for (const auto& p : impl_->ports) io::closeSocket(p.socket);
}

int Listener::listen(const std::string& server, const std::string& address, int port, std::string& error) {
    int bound = 0;
    const io::Handle s = io::listenOn(address, port, bound, error);
    if (s == io::kNone) return 0;
    impl_->ports.push_back({s, server});
    return bound;
}

bool Listener::start(std::string& error) {
    Impl& m = *impl_;
    if (m.started) return true;
    if (!io::openWake(m.wake, error)) return false;
    m.started = true;
    for (int i = 0; i < std::max(1, m.options.workers); ++i) m.workers.emplace_back([&m] { m.worker(false); });
    for (int i = 0; i < std::max(1, m.options.loginWorkers); ++i) m.workers.emplace_back([&m] { m.worker(true); });
    m.thread = std::thread([&m] { m.run(); });
    return true;
}

void Listener::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    {
        std::lock_guard lock(m.mutex);
        m.stopping = true;
    }
    m.work.notify_all();
    io::wakeUp(m.wake);
    m.thread.join();
    for (std::thread& t : m.workers) t.join();
    m.workers.clear();
    for (auto it = m.clients.begin(); it != m.clients.end();) {
        io::closeSocket(it->second.socket);
        it = m.clients.erase(it);
    }
    io::closeWake(m.wake);
    m.started = false;
}

std::size_t Listener::connections() const { return impl_->open; }

}  // namespace nwserve
