#include "platform/nwserver/nw_listener.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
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
        bool awaiting = false;  // in awaited: the outcome must wake the I/O thread
    };
    std::map<uint64_t, Client> clients;  // by an id never used twice
    uint64_t nextId = 1;
    std::atomic<std::size_t> open{0};

    struct Job {
        uint64_t id;
        io::Handle socket;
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

    io::Wake wake;
    bool wakePending = false;  // the wake is set and the I/O thread has not drained it
    // A reply the worker sent whole wakes nobody: the I/O thread takes the outcome
    // when it next wakes, mostly for the same peer's next request. It waits for one
    // only where the peer is gone or sent more meanwhile; those are here.
    std::set<uint64_t> awaited;
    bool pollNow = false;  // an outcome came while the I/O thread asked for one
    std::thread thread;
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
            d.sent = sendNow(job.socket, d.outcome);
            lock.lock();
            const bool wanted = awaited.erase(job.id) > 0;
            const bool whole = !d.outcome.reply.empty() && d.sent == d.outcome.reply.size();
            done.push_back(std::move(d));
            if ((wanted || !whole) && !wakePending) {
                wakePending = true;
                io::wakeUp(wake);
            }
        }
    }

    // A reply due now goes out from the worker, without a trip through the I/O thread
    // first: the socket is the request's until the I/O thread takes the outcome, and
    // is non-blocking, so what it does not take at once the I/O thread sends later.
    // A reply held back, or one the socket is closed after, is the I/O thread's.
    std::size_t sendNow(io::Handle socket, const Outcome& outcome) {
        if (outcome.close || outcome.reply.empty() || outcome.notBefore > server.now()) return 0;
        std::size_t sent = 0;
        while (sent < outcome.reply.size()) {
            const long n = io::sendSome(socket, outcome.reply.data() + sent, outcome.reply.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        return sent;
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
                {
                    std::lock_guard lock(mutex);
                    (login ? logins : jobs).push_back(Job{id, c.socket, c.server, std::move(frame), c.peer});
                }
                (login ? loginReady : jobReady).notify_one();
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

    // The outcome of a request being answered is wanted at once.
    void await(uint64_t id, Client& c) {
        std::lock_guard lock(mutex);
        awaited.insert(id);
        c.awaiting = true;
        if (!done.empty()) pollNow = true;  // it may be there already, unannounced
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
                case State::Busy: want = c.awaiting ? io::kHangUp : (io::kRead | io::kHangUp); break;
                }
                if (deadline != UINT64_MAX) wait = std::min(wait, deadline > now ? deadline - now : 0);
                if (c.gone) continue;  // a hung-up socket would wake every poll
                polled.push_back({c.socket, want});
                ids.push_back(id);
            }
            if (pollNow) wait = 0;
            pollNow = false;
            io::pollAll(polled, static_cast<int>(wait));
            now = server.now();

            std::deque<Done> finished;
            {
                std::lock_guard lock(mutex);
                if (wakePending) {
                    io::drainWake(wake);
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
                    if (c.state == State::Busy) {
                        c.gone = true;
                        await(ids[i], c);
                    } else {
                        keep = false;
                    }
                } else if (c.state == State::Busy && (got & io::kRead)) {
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
    m.jobReady.notify_all();
    m.loginReady.notify_all();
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
