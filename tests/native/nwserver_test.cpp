// nwserver over real loopback TCP, the server on threads of this process: sessions
// and their proofs, the rights of a mailbox, path confinement, password changes,
// throttling and lockout, hostile frames and slow peers. The same on Windows against
// its Winsock listener, but for links.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "common/fault_plan.h"
#include "nw_test_support.h"
#include "nwserver_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_file_backend.h"
#include "platform/nwserver/nw_listener.h"
#include "platform/nwserver/nw_listener_io.h"
#include "platform/nwserver/nw_remote_files.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwserver/nw_socket.h"
#include "platform/nwserver/nw_transport.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwwire/nw_auth.h"
#include "platform/nwwire/nw_wire.h"

namespace {

using nwserve::Reply;
using nwserve::Transport;

// Length of one inbox record. The server takes appends to another user's MAIL.DAT in whole
// records, so offsets in the tests are multiples of it: SetUp writes two records, which puts the
// end of the inbox at 2 * 1096 = 2192.
constexpr std::size_t kRecord = 1096;

// Reads straight from the disk, past the server, so a test can check what a request really left
// there. A file that cannot be opened gives an empty string. Binary mode keeps Windows from
// changing line ends, so lengths here match the offsets sent over the wire.
std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
// Replaces the whole file. The stream is a temporary that is closed at the end of the statement,
// so the bytes are on their way to the file before the next request is sent. The folder must exist
// already; a failure is not reported.
void putFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}


namespace io = nwserve::io;

// A loopback socket listening on a free port, for the stand-ins below.
io::Handle listenLoopback(int& port) {
    std::string error;
    // Port 0 asks the system for a free port, and the number it picked comes back through port.
    // The error text is dropped.
    return io::listenOn("127.0.0.1", 0, port, error);
}

// Waits up to ms for a connection or bytes on h: whether any came.
bool readyWithin(io::Handle h, int ms) {
    std::vector<io::Polled> p{{h, io::kRead}};
    io::pollAll(p, ms);
    // Tests for whatever event was reported, not for kRead alone. A caller learns only that
    // something happened on h; the accept or receive that follows has to tell bytes from a
    // hang-up.
    return p[0].got != 0;
}
// Waits for h to be readable while stop is not set; false on stop.
bool readable(io::Handle h, const std::atomic<bool>& stop) {
    // Waits in slices of 50 ms so that a stop set by another thread is noticed soon. One long wait
    // on a silent socket would leave LoopbackPeer::stop() hanging in its join.
    while (!stop)
        if (readyWithin(h, 50)) return true;
    return false;
}
bool sendAll(io::Handle h, std::span<const uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take fewer bytes than offered. With 16384 bytes of which the first call takes
        // 10000, sent becomes 10000 and the next call offers the remaining 6384 from there.
        const long n = io::sendSome(h, bytes.data() + sent, bytes.size() - sent);
        if (n == io::kFailed) return false;
        if (n == io::kAgain) {
            // The socket has no room just now. Waiting for it to become writable saves a busy
            // loop, and as sent has not moved the same bytes are offered again.
            std::vector<io::Polled> p{{h, io::kWrite}};
            io::pollAll(p, 50);
            continue;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// A loopback listener with a thread of its own, for test peers that stand between a
// workstation and the server or in place of the server. A peer's destructor calls
// stop() first, so the thread never outlives what it uses.
class LoopbackPeer {
public:
    // Written in start() before the thread exists and left alone afterwards, so a test may read it
    // without a lock as soon as the constructor returns.
    int port = 0;

protected:
    template <class Body>
    void start(Body body) {
        // The socket listens before the thread is started. The thread reads listen_ without a
        // lock, and a test that connects right after construction is queued by the system even if
        // the thread has not yet got as far as accepting.
        listen_ = listenLoopback(port);
        thread_ = std::thread(std::move(body));
    }
    void stop() {
        // The order matters: raise the flag, join, then close. Closing first would take the
        // listening socket away from a thread that may still be polling it. A second call does
        // nothing, because the thread is no longer joinable and listen_ is kNone.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ != io::kNone) io::closeSocket(listen_);
        listen_ = io::kNone;
    }
    io::Handle listen_ = io::kNone;
    // Atomic because the peer's thread polls it while the test's thread sets it, with no lock
    // between them.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards what the thread gathers and the test reads: bytes_ in Recorder, types_ in FakeServer.
    std::mutex mutex_;
};

// What an eavesdropper on the wire sees: a relay between one workstation socket and
// the server that keeps every byte it passes, both ways.
class Recorder : public LoopbackPeer {
public:
    explicit Recorder(int serverPort) {
        // Started from the constructor's body, when bytes_ has already been built, since the
        // thread may append to it at once. The port is captured by value because the parameter is
        // gone by the time the thread uses it.
        start([this, serverPort] { relay(serverPort); });
    }
    ~Recorder() { stop(); }
    std::vector<uint8_t> recorded() {
        // Gives back a copy made under the lock, so the test can search it while the relay goes on
        // appending.
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    void keep(const uint8_t* bytes, std::size_t n) {
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), bytes, bytes + n);
    }
    // Serves one connection and then ends. The thread takes turns between the two sockets with a
    // wait of at most 10 ms on each, so neither direction can starve the other, and it leaves the
    // loop when either side closes, a send fails or stop_ is set.
    void relay(int serverPort) {
        if (!readable(listen_, stop_)) return;
        const io::Handle client = io::acceptOne(listen_);
        nwsock::Stream server;
        std::string error;
        if (client != io::kNone && server.connect("127.0.0.1", serverPort, error)) {
            uint8_t buffer[16384];
            while (!stop_) {
                if (readyWithin(client, 10)) {
                    const long n = io::receiveSome(client, buffer, sizeof buffer);
                    // Readiness without bytes is not the end of the connection. It goes round
                    // again here because the next test ends the relay for a count that is not
                    // positive.
                    if (n == io::kAgain) continue;
                    if (n <= 0 || !server.sendAll({buffer, static_cast<std::size_t>(n)})) break;
                    // The workstation's bytes are kept before this same thread can pass on the
                    // server's answer to them. Once a test has its reply, the request that caused
                    // it is therefore in the recording.
                    keep(buffer, static_cast<std::size_t>(n));
                }
                const int64_t n = server.receive(buffer, 10);  // -1: nothing yet
                // Zero means the server closed and ends the relay. A negative count passes both
                // tests and goes round, so a quiet server costs no more than the 10 ms wait.
                if (n == 0 || (n > 0 && !sendAll(client, {buffer, static_cast<std::size_t>(n)}))) break;
                if (n > 0) keep(buffer, static_cast<std::size_t>(n));
            }
        }
        // A raw handle with no owner, so it is closed by hand on the way out, whether the loop
        // ended or the connection to the server failed.
        if (client != io::kNone) io::closeSocket(client);
    }
    std::vector<uint8_t> bytes_;
};

// A server that is not one: answers each frame of one connection as told (an empty
// answer closes it) and keeps the types of the frames that came.
class FakeServer : public LoopbackPeer {
public:
    using Answer = std::function<std::vector<uint8_t>(const nwwire::Header&, std::span<const uint8_t>)>;
    // answer_ is moved into place before the body starts the thread that calls it. It runs on that
    // thread, so what it captures must outlive the FakeServer.
    explicit FakeServer(Answer answer) : answer_(std::move(answer)) {
        start([this] { serve(); });
    }
    ~FakeServer() { stop(); }
    std::vector<uint8_t> types() {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    void serve() {
        if (!readable(listen_, stop_)) return;
        const io::Handle h = io::acceptOne(listen_);
        if (h == io::kNone) return;
        nwwire::FrameReader reader;
        uint8_t buffer[16384];
        while (readable(h, stop_)) {
            // Takes no more than the reader asks for, capped by the buffer. The loop calls next()
            // once per receive, so it counts on one receive not completing two frames: a second
            // one would sit in the reader until more bytes came.
            const long n = io::receiveSome(h, buffer, std::min(reader.wanted(), sizeof buffer));
            if (n == io::kAgain) continue;
            if (n <= 0 || !reader.feed({buffer, static_cast<std::size_t>(n)})) break;
            std::vector<uint8_t> frame;
            if (!reader.next(frame)) continue;
            nwwire::Header hd;
            nwwire::parseHeader(frame, hd);
            {
                // The type is stored before the answer goes out, so a test whose login has
                // returned finds that frame in types(). The inner braces release the lock before
                // answer_ is called.
                std::lock_guard lock(mutex_);
                types_.push_back(hd.type);
            }
            const auto reply = answer_(hd, nwwire::payloadOf(frame));
            if (reply.empty() || !sendAll(h, reply)) break;
        }
        io::closeSocket(h);
    }
    Answer answer_;
    std::vector<uint8_t> types_;
};

bool contains(std::span<const uint8_t> haystack, std::span<const uint8_t> needle) {
    // An empty needle is found at once in a recording that has bytes. A secret that came out empty
    // by mistake would thus fail an EXPECT_FALSE instead of passing it unnoticed.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
// A view of the characters, not a copy: the string has to live as long as the span. The callers
// pass literals, which do.
std::span<const uint8_t> asBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Builds a network root of its own for each test, fills it directly through the bindery and the
// disk, then serves it over loopback. Tests send requests through a Transport and check the
// outcome behind the server's back, by reading the same folders. The server's threads use skipped,
// logLines and logMutex through the lambdas set in startServer, so these have to outlive the
// server.
class NwServerTest : public ::testing::Test {
protected:
    nwtest::TempRoot root{"nwserver"};
    nwnet::Network net{root.path};
    uint32_t alice = 0, bob = 0, supervisor = 0;
    // Atomic because the server's clock may be read on its own threads while a test adds to it.
    std::atomic<uint64_t> skipped{0};  // milliseconds the tests moved the server's clock on
    std::vector<std::string> logLines;
    std::mutex logMutex;
    // Declared last so that it is destroyed first, before the clock offset, the log and the
    // temporary root that its threads use.
    nwtest::InProcessServer wire;

    void SetUp() override {
        // Keeps password hashing cheap, and has to come before the users are added because the
        // count is stored with each password. It cannot go lower: the transport refuses a
        // challenge asking for 999 iterations and accepts 1000, as the fake server's test shows.
        nwbind::setHashIterations(1000);
        ASSERT_EQ(net.createServer("CORP"), 0);
        nwtest::addUser(net, "ALICE", "alice pw", alice);
        nwtest::addUser(net, "BOB", "bob pw", bob);
        nwtest::addUser(net, "SUPERVISOR", "super pw", supervisor);
        // An ASSERT inside addUser returns from addUser only, so a failure there has to be looked
        // for here to keep SetUp from going on with a missing user.
        if (HasFatalFailure()) return;
        // Alice's mailbox as she keeps it: two records in her inbox, her log, her book.
        putFile(box(alice) + "/MAIL.DAT", std::string(kRecord, 'a') + std::string(kRecord, 'b'));
        // Each file and record has a letter of its own, so later comparisons show which bytes were
        // touched. The 145 bytes of the address book are compared whole to prove that a refused
        // request left it alone.
        putFile(box(alice) + "/MAIL.LOG", std::string(kRecord, 'l'));
        putFile(box(alice) + "/ZRNICK.DAT", std::string(145, 'n'));
        std::filesystem::create_directories(net.serverDir("CORP") + "/SYS/PUBLIC");
        putFile(net.serverDir("CORP") + "/SYS/PUBLIC/README.TXT", "hello");
        startServer({});
    }
    void TearDown() override {
        // The server's threads are stopped before the iteration setting is changed under them.
        wire.stop();
        nwbind::setHashIterations(0);
    }

    // Replaces the running server, so a test that needs other limits may call it again after
    // SetUp; the new server has a new port, which connect() picks up. The short delays keep tests
    // with many wrong passwords fast, while the lockout of an hour is passed by moving the clock.
    void startServer(nwserve::ListenerOptions lo, const std::function<void(nwserve::Options&)>& tune = {}) {
        nwserve::Options o;
        o.failureDelayMs = 1;
        o.maxDelayMs = 4;
        o.lockoutAfter = 10;
        o.lockoutMs = 60 * 60 * 1000;
        // Real time plus what the tests skipped. Adding 60 * 60 * 1000 to skipped makes an hour
        // pass for the server at once, without a sleep.
        o.clock = [this] { return nwhost::steadyMilliseconds() + skipped.load(); };
        o.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        // Runs after the defaults so that its values win. The check is needed because calling an
        // empty std::function throws. The root is not open to tuning: wire.start sets it
        // afterwards.
        if (tune) tune(o);
        wire.start(o, root.path, lo);
    }

    // The same mailbox under two names: box() is the folder on this machine, for checks on the
    // disk, and dosBox() the volume path that is sent to the server.
    std::string box(uint32_t id) const { return net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(id); }
    std::string dosBox(uint32_t id) const { return "SYS:MAIL\\" + nwnet::hexId(id); }

    std::unique_ptr<Transport> connect() { return wire.connect(); }
    std::unique_ptr<Transport> loggedIn(const std::string& name, const std::string& password) {
        return wire.loggedIn("TEST-A", name, password);
    }
    // A CHALLENGE for name on t's socket: the answer's body after its completion code.
    static std::vector<uint8_t> challengeOf(Transport& t, const std::string& name, uint64_t sequence = 1) {
        nwwire::ClientLogin login("CORP", "TEST-A", 0, nwlayout::kTypeUser, name);
        std::vector<uint8_t> frame;
        // Built by hand instead of through Transport::login, so that a test can stop after the
        // challenge or follow it with a proof of its own. It belongs to no session: connection
        // number 0 and no secret. A failed send, no answer, an empty answer and a refusal alike
        // give an empty vector, which callers must check before slicing.
        if (!t.sendBytes(nwwire::buildFrame(nwwire::kChallenge, 0, sequence, login.challengeRequest(), nullptr)) ||
            !t.receiveFrame(frame))
            return {};
        const auto body = nwwire::payloadOf(frame);
        if (body.empty() || body[0] != nwcc::kOk) return {};
        // Drops the completion code: an answer of 1 + 16 + 4 + 32 = 53 bytes comes back as the 52
        // bytes of salt, iteration count and nonce.
        return {body.begin() + 1, body.end()};
    }
    // A LOGIN for name with a proof that is a guess: its completion code.
    static uint8_t guessedLogin(Transport& t, const std::string& name, uint64_t sequence = 2) {
        nwwire::Writer w;
        w.text("CORP").text("TEST-A").u8(0).u16(nwlayout::kTypeUser).text(name);
        // Nonce and proof have their right sizes, so the server has a well-formed frame before it
        // and the refusal is about the proof, not the length.
        w.bytes(std::vector<uint8_t>(nwwire::kNonceSize, 'n')).bytes(std::vector<uint8_t>(nwwire::kProofSize, 'p'));
        std::vector<uint8_t> frame;
        // The default sequence number 2 follows the 1 that challengeOf used on the same socket. No
        // answer at all comes back as 0, which is why callers compare with kFailure and not merely
        // with success.
        if (!t.sendBytes(nwwire::buildFrame(nwwire::kLogin, 0, sequence, w.data(), nullptr)) || !t.receiveFrame(frame))
            return 0;
        const auto body = nwwire::payloadOf(frame);
        return body.empty() ? 0 : body[0];
    }

    // A request any session may make: the bindery ID of BOB.
    static Reply objectIdOfBob(Transport& t) {
        // Serves the tests as a probe for a live session: it changes nothing, so it can be
        // repeated freely, and a dead session shows in refused and kNotLoggedIn.
        nwtest::Request rq;
        rq.u8(0x35).hl16(nwlayout::kTypeUser).name("BOB").done();
        return t.netware(0xE3, rq.bytes, 54);
    }
};

TEST_F(NwServerTest, RequestsWithoutTheSessionsProofAreRefusedAsNotLoggedIn) {
    // This local hides the fixture's alice, the bindery ID; where a test needs both, the ID is
    // reached as this->alice.
    auto alice = loggedIn("ALICE", "alice pw");
    const Reply ok = objectIdOfBob(*alice);
    ASSERT_TRUE(ok.ok);
    ASSERT_EQ(ok.code, nwcc::kOk);
    // The ID comes high byte first: 12 34 56 78 is 0x12345678. The bytes are widened to uint32_t
    // before the shift, because a plain uint8_t becomes a signed int and a high byte shifted by 24
    // may not fit in it.
    EXPECT_EQ((uint32_t{ok.body[0]} << 24 | uint32_t{ok.body[1]} << 16 | uint32_t{ok.body[2]} << 8 | ok.body[3]), bob);

    nwwire::Secret wrong = alice->secret();
    // One bit differs and the rest of the session is right, so the refusal can only come from the
    // secret.
    wrong[0] ^= 1;
    struct Case {
        const char* what;
        uint32_t connection;
        nwwire::Secret secret;
        uint64_t sequence;  // the last one taken; the next request uses one more
    };
    // Each case spoils one part of a session. The middle two start from 100, well past the numbers
    // already used, so a stale number cannot be the reason for their refusal; the last has the
    // right connection and secret and sends number 1, which is used up.
    const Case cases[] = {
        {"no login at all", 0, nwwire::Secret{}, 0},
        {"another connection's number", alice->connection() + 1, alice->secret(), 100},
        {"a wrong secret", alice->connection(), wrong, 100},
        {"a replayed sequence number", alice->connection(), alice->secret(), 0},
    };
    for (const Case& c : cases) {
        auto t = connect();
        t->useSession(c.connection, c.secret, c.sequence);
        const Reply r = objectIdOfBob(*t);
        EXPECT_TRUE(r.refused) << c.what;
        EXPECT_EQ(r.code, nwcc::kNotLoggedIn) << c.what;
    }
    // The forged requests cost the real session nothing.
    EXPECT_EQ(objectIdOfBob(*alice).code, nwcc::kOk);

    // A second program of the workstation goes on with the same session on a socket of its own.
    auto second = connect();
    // The gap of ten shows that numbers may arrive out of order. With the first program at n, the
    // second sends n + 11; the first then sends n + 1 and n + 2, lower but unused, and both are
    // accepted.
    second->useSession(alice->connection(), alice->secret(), alice->sequence() + 10);
    EXPECT_EQ(objectIdOfBob(*second).code, nwcc::kOk);

    // Their numbers interleave: each is taken once, a little out of order too.
    EXPECT_EQ(objectIdOfBob(*alice).code, nwcc::kOk);
    EXPECT_EQ(objectIdOfBob(*alice).code, nwcc::kOk);
    // Sets the first program back to n + 10, so its next request carries the n + 11 that the
    // second has already spent. The logout after it uses n + 12, which is fresh.
    alice->useSession(alice->connection(), alice->secret(), second->sequence() - 1);
    EXPECT_TRUE(objectIdOfBob(*alice).refused) << "a number taken twice";
    ASSERT_TRUE(alice->logout().ok);
    const Reply after = objectIdOfBob(*second);
    EXPECT_TRUE(after.refused);
    EXPECT_EQ(after.code, nwcc::kNotLoggedIn);
}

TEST_F(NwServerTest, TheProgramsOfOneWorkstationShareItsSessionByOneCounter) {
    auto first = loggedIn("ALICE", "alice pw");
    ASSERT_TRUE(objectIdOfBob(*first).ok);
    // A second program that counts by itself takes a number the first one used.
    auto alone = connect();
    // Counting from 0 makes its first request number 1, although connection and secret are right.
    alone->useSession(first->connection(), first->secret(), 0);
    EXPECT_TRUE(objectIdOfBob(*alone).refused);

    std::atomic<uint64_t> counter{first->sequence()};
    // Both transports draw from this one counter, so a number is handed out once whichever of them
    // asks. If the first stood at 5, the loop below gives it 6, 8, 10 and 12 and the second 7, 9,
    // 11 and 13.
    auto shared = [&counter] { return ++counter; };
    auto second = connect();
    second->useSession(first->connection(), first->secret(), 0);
    first->setSequenceSource(shared);
    second->setSequenceSource(shared);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(objectIdOfBob(*first).ok) << i;
        EXPECT_TRUE(objectIdOfBob(*second).ok) << i;
    }
}

TEST_F(NwServerTest, HelloTellsWhichServerAnswersBeforeAnyLogin) {
    auto t = connect();
    std::string name;
    std::array<uint8_t, 12> address{};
    ASSERT_TRUE(t->hello(name, address));
    EXPECT_EQ(name, "CORP");
    // Compared with the address in the network root, which was set when SetUp created the server,
    // not with a constant.
    EXPECT_EQ(address, *net.serverAddress("CORP"));
}

TEST_F(NwServerTest, TheBinderyIsAdministeredBySupervisorEquivalentsOnly) {
    using nwlayout::kTypeGroup;
    using nwlayout::kTypeUser;
    // The builders return the request's bytes without sending them, so that the very same requests
    // can be tried by users who are refused and then by a supervisor's equal.
    auto create = [](uint16_t type, const std::string& name) {
        nwtest::Request rq;
        rq.u8(0x32).u8(0).u8(0x31).hl16(type).name(name).done();
        return rq.bytes;
    };
    auto remove = [](uint16_t type, const std::string& name) {
        nwtest::Request rq;
        rq.u8(0x33).hl16(type).name(name).done();
        return rq.bytes;
    };
    auto write = [](uint16_t type, const std::string& name, const std::string& property, const std::string& text) {
        nwtest::Request rq;
        rq.u8(0x3E).hl16(type).name(name).u8(1).u8(0).name(property);
        std::string value = text;
        // Fills the value up to 128 bytes with zeros: "Carol Chen" is 10 characters and 118 zeros
        // follow. The zeros also end the string for the EXPECT_STREQ further down.
        value.resize(128, '\0');
        rq.text(value).done();
        return rq.bytes;
    };
    auto member = [](uint8_t sub, const std::string& group, const std::string& user) {
        nwtest::Request rq;
        rq.u8(sub).hl16(kTypeGroup).name(group).name("GROUP_MEMBERS").hl16(kTypeUser).name(user).done();
        return rq.bytes;
    };
    // The order is part of the test: the first four build on one another, since a membership needs
    // both the group and the user, and the last two undo them.
    const std::vector<std::vector<uint8_t>> requests = {
        create(kTypeUser, "CAROL"),  create(kTypeGroup, "STAFF"),
        member(0x41, "STAFF", "CAROL"), write(kTypeUser, "CAROL", "IDENTIFICATION", "Carol Chen"),
        member(0x42, "STAFF", "CAROL"), remove(kTypeUser, "CAROL"),
    };
    // Neither a user nor GUEST may; each request changes nothing.
    for (auto who : {std::pair<const char*, const char*>{"BOB", "bob pw"}, {"GUEST", ""}}) {
        auto t = loggedIn(who.first, who.second);
        // CAROL does not exist yet, so requests that name her as present could also fail for want
        // of the object. Expecting kNoConsoleRights for them too shows that rights are judged
        // before the name is looked up.
        for (const auto& rq : requests) EXPECT_EQ(t->netware(0xE3, rq, 0).code, nwcc::kNoConsoleRights) << who.first;
    }
    nwbind::Bindery b(net.serverDir("CORP"));
    ASSERT_TRUE(b.open());
    EXPECT_FALSE(b.find("CAROL", kTypeUser));

    // A supervisor's equal does everything, a new user's mailbox included.
    uint32_t admins = 0;
    // ADMIN is made directly in the bindery, past the server, as the first supervisor's equal has
    // to come from somewhere. Its rights rest on the SUPERVISOR's ID in its SECURITY_EQUALS set,
    // not on its name.
    ASSERT_EQ(b.createObject("ADMIN", kTypeUser, 0, admins), 0);
    ASSERT_EQ(b.setPassword(admins, "admin pw"), 0);
    ASSERT_EQ(b.addToSet(admins, "SECURITY_EQUALS", supervisor), 0);
    auto s = loggedIn("ADMIN", "admin pw");
    // Sends requests 0 to 3 and leaves 4 and 5, which undo them, until the results have been
    // checked. Adding 2 on the left avoids a subtraction from an unsigned size.
    for (std::size_t i = 0; i + 2 < requests.size(); ++i)
        ASSERT_EQ(s->netware(0xE3, requests[i], 0).code, nwcc::kOk) << i;
    // Kept until the end: after the user is deleted, her ID here is what still leads to the
    // mailbox folder.
    const auto carol = b.find("CAROL", kTypeUser);
    ASSERT_TRUE(carol);
    EXPECT_TRUE(std::filesystem::is_directory(box(carol->id)));
    const auto staff = b.find("STAFF", kTypeGroup);
    ASSERT_TRUE(staff);
    EXPECT_EQ(b.readSet(staff->id, "GROUP_MEMBERS"), std::vector<uint32_t>{carol->id});
    nwbind::Segment seg{};
    bool more = false;
    uint8_t flags = 0;
    ASSERT_EQ(b.readSegment(carol->id, "IDENTIFICATION", 1, seg, more, flags), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(seg.data()), "Carol Chen");
    EXPECT_EQ(s->netware(0xE3, requests[4], 0).code, nwcc::kOk);
    EXPECT_TRUE(b.readSet(staff->id, "GROUP_MEMBERS").empty());
    EXPECT_EQ(s->netware(0xE3, requests[5], 0).code, nwcc::kOk);
    EXPECT_FALSE(b.find("CAROL", kTypeUser));
    EXPECT_TRUE(std::filesystem::is_directory(box(carol->id))) << "the mailbox keeps its mail";
    // Even an equal of the supervisor cannot delete the SUPERVISOR itself.
    EXPECT_EQ(s->netware(0xE3, remove(kTypeUser, "SUPERVISOR"), 0).code, nwcc::kNoConsoleRights);
}

// Listings as any login may make them: Scan Property and Read Property Value answer
// what the property's read security lets the asker see; Delete Property is a
// supervisor-equivalent's alone.
TEST_F(NwServerTest, PropertiesAreReadAsTheirSecurityAllowsAndDeletedBySupervisorsOnly) {
    using nwlayout::kTypeUser;
    nwbind::Bindery b(net.serverDir("CORP"));
    ASSERT_TRUE(b.open());
    nwbind::Segment full{};
    // Nine bytes are the name without its terminating zero; the segment was zeroed, so the string
    // still ends.
    std::memcpy(full.data(), "Bob Baker", 9);
    ASSERT_EQ(b.writeSegment(bob, "IDENTIFICATION", 1, full, 0), 0);
    ASSERT_EQ(b.addToSet(bob, "SECURITY_EQUALS", alice), 0);
    // Puts something there that could leak: the property really exists, and yet the scans below
    // must not list it and nobody may read it, the SUPERVISOR included.
    ASSERT_EQ(b.writeSegment(bob, "PASSWORD", 1, full, 0), 0);  // a property of that name, set by hand
    auto read = [](Transport& t, const std::string& property) {
        nwtest::Request rq;
        rq.u8(0x3D).hl16(kTypeUser).name("BOB").u8(1).name(property).done();
        return t.netware(0xE3, rq.bytes, 130).code;
    };
    // Every name Scan Property gives, following its instances from the start.
    auto scan = [](Transport& t) {
        std::string names;
        // Starts from 0xFFFFFFFF and then passes on the instance each answer gives, so each
        // request asks for the property after the last one. It ends when the answer's last byte
        // says nothing follows, or on a completion code other than kOk, of which kNoSuchProperty
        // alone is expected.
        for (uint32_t last = 0xFFFFFFFFu;;) {
            nwtest::Request rq;
            rq.u8(0x3C).hl16(kTypeUser).name("BOB").hl32(last).name("*").done();
            const Reply r = t.netware(0xE3, rq.bytes, 24);
            if (r.code != nwcc::kOk) {
                EXPECT_EQ(r.code, nwcc::kNoSuchProperty);
                return names;
            }
            // Joined with spaces so that one comparison checks the names, their order and that no
            // other was listed. The name is a zero-terminated string at the start of the answer.
            names += (names.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(r.body.data()));
            last = uint32_t{r.body[18]} << 24 | uint32_t{r.body[19]} << 16 | uint32_t{r.body[20]} << 8 | r.body[21];
            if (r.body[23] == 0) return names;
        }
    };
    struct Case {
        const char* who;
        const char* password;
        const char* seen;             // what Scan Property lists
        uint8_t securityEquals;       // Read Property Value of SECURITY_EQUALS
    } cases[] = {
        {"GUEST", "", "IDENTIFICATION", nwcc::kNoPropertyReadPrivilege},
        {"ALICE", "alice pw", "IDENTIFICATION", nwcc::kNoPropertyReadPrivilege},
        {"BOB", "bob pw", "IDENTIFICATION SECURITY_EQUALS", nwcc::kOk},
        {"SUPERVISOR", "super pw", "IDENTIFICATION SECURITY_EQUALS", nwcc::kOk},
    };
    // One request serves the whole test: refused to GUEST, ALICE and BOB, carried out for
    // SUPERVISOR, and answered with kNoSuchProperty when sent again.
    nwtest::Request del;
    del.u8(0x3B).hl16(kTypeUser).name("BOB").name("IDENTIFICATION").done();
    for (const Case& c : cases) {
        auto t = loggedIn(c.who, c.password);
        EXPECT_EQ(scan(*t), c.seen) << c.who;
        EXPECT_EQ(read(*t, "IDENTIFICATION"), nwcc::kOk) << c.who;
        EXPECT_EQ(read(*t, "SECURITY_EQUALS"), c.securityEquals) << c.who;
        EXPECT_EQ(read(*t, "PASSWORD"), nwcc::kNoPropertyReadPrivilege) << c.who << ": readable by nobody";
        if (std::string(c.who) != "SUPERVISOR") {
            EXPECT_EQ(t->netware(0xE3, del.bytes, 0).code, nwcc::kNoConsoleRights) << c.who;
        }
    }
    bool more = false;
    uint8_t flags = 0;
    nwbind::Segment seg{};
    ASSERT_EQ(b.readSegment(bob, "IDENTIFICATION", 1, seg, more, flags), 0) << "refused deletes change nothing";

    auto s = loggedIn("SUPERVISOR", "super pw");
    EXPECT_EQ(s->netware(0xE3, del.bytes, 0).code, nwcc::kOk);
    EXPECT_EQ(b.readSegment(bob, "IDENTIFICATION", 1, seg, more, flags), nwcc::kNoSuchProperty);
    EXPECT_EQ(s->netware(0xE3, del.bytes, 0).code, nwcc::kNoSuchProperty);
    nwtest::Request wild;
    // A wildcard is allowed in Scan Property but not here. Otherwise one request could clear all
    // of a user's properties; the check after it shows that SECURITY_EQUALS is still in place.
    wild.u8(0x3B).hl16(kTypeUser).name("BOB").name("*").done();
    EXPECT_EQ(s->netware(0xE3, wild.bytes, 0).code, nwcc::kWildcardNotAllowed);
    EXPECT_EQ(b.readSet(bob, "SECURITY_EQUALS"), std::vector<uint32_t>{alice});
}

// GUEST needs no password, so its sessions are held to a share of the slots and to a
// few per station name; a login that proves a password still finds a slot.
TEST_F(NwServerTest, GuestSessionsAreHeldToAShareOfTheSlotsAndAFewPerStation) {
    // Small limits make both bounds reachable with a handful of logins. The server from SetUp is
    // replaced before anyone has logged in.
    startServer({}, [](nwserve::Options& o) {
        o.maxGuestSessions = 3;
        o.guestSessionsPerStation = 2;
    });
    struct Case {
        const char* station;
        const char* name;
        const char* password;
        uint8_t code;
    } cases[] = {
        {"WS-1", "GUEST", "", nwcc::kOk},
        {"WS-1", "GUEST", "", nwcc::kOk},
        {"WS-1", "GUEST", "", nwcc::kNoFreeServerSlot},  // the station's two
        {"WS-2", "GUEST", "", nwcc::kOk},
        {"WS-3", "GUEST", "", nwcc::kNoFreeServerSlot},  // GUEST's three
        {"WS-3", "ALICE", "alice pw", nwcc::kOk},
        {"WS-1", "BOB", "bob pw", nwcc::kOk},
    };
    std::vector<std::unique_ptr<Transport>> held;
    // The cases count on one another. WS-1 takes two sessions and its third is refused although
    // GUEST holds only two of three. WS-2 takes the third, so WS-3 is refused without having one
    // of its own. ALICE and BOB then get in from the same stations, because the limits are for
    // GUEST.
    for (const Case& c : cases) {
        // The transports stay in held until the test ends, so that the sessions of earlier cases
        // still count against the limits in later ones.
        held.push_back(connect());
        EXPECT_EQ(held.back()->login("CORP", c.station, 0, nwlayout::kTypeUser, c.name, c.password), c.code)
            << c.station << " " << c.name;
    }
    {
        std::lock_guard lock(logMutex);
        ASSERT_FALSE(logLines.empty());
        EXPECT_NE(logLines.front().find("GUEST login(s) refused, the last from station WS-1"), std::string::npos)
            << logLines.front();
    }
    // A GUEST that logs out makes room again.
    ASSERT_TRUE(held[0]->logout().ok);
    // The logout took GUEST from three sessions to two, so WS-3, refused before by the total, now
    // gets the third.
    EXPECT_EQ(connect()->login("CORP", "WS-3", 0, nwlayout::kTypeUser, "GUEST", ""), nwcc::kOk);
}

TEST_F(NwServerTest, AFloodOfGuestLoginsLeavesSlotsForUsersWithPasswords) {
    auto flood = connect();
    // As many attempts as there are slots, each under a station name of its own so that the limit
    // per station does not stop them. Their codes are not checked, since being refused is what
    // should happen to some of them. Without a share held back for users with passwords, the two
    // logins below would find no slot.
    for (int i = 0; i < nwlayout::kMaxConnections; ++i)
        flood->login("CORP", "FLOOD-" + std::to_string(i), 0, nwlayout::kTypeUser, "GUEST", "");
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kOk);
    EXPECT_EQ(connect()->login("CORP", "TEST-C", 0, nwlayout::kTypeUser, "BOB", "bob pw"), nwcc::kOk);
}

TEST_F(NwServerTest, AnIdleSessionIsLoggedOutAndItsSlotFreed) {
    // The socket outlives the hours skipped below, or the listener could close it
    // as idle before the request is read: the session is what is to expire here.
    nwserve::ListenerOptions lo;
    lo.idleTimeoutMs = 4 * 60 * 60 * 1000;
    startServer(lo);
    auto a = loggedIn("ALICE", "alice pw");
    // Opens the server's connection slots from the side, as stored in its folder. A session's
    // connection number is also the number of its slot.
    nwnet::Connections conns(net.serverDir("CORP"));
    ASSERT_TRUE(conns.open());
    ASSERT_EQ(conns.get(static_cast<int>(a->connection()))->state, nwlayout::kConnLoggedIn);
    skipped += 2 * 60 * 60 * 1000;
    // Called directly so that the outcome does not depend on when the server would next look for
    // idle sessions by itself.
    wire.server->expire();
    const Reply r = objectIdOfBob(*a);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.code, nwcc::kNotLoggedIn);
    EXPECT_EQ(conns.get(static_cast<int>(a->connection()))->state, nwlayout::kConnFree);
}

TEST_F(NwServerTest, AnotherUserMayOnlyDeliverIntoAMailbox) {
    // Both go through the same mailbox, one after the other, so GUEST meets what BOB left: the
    // inbox has two records in the first round and three in the second. Expectations are therefore
    // taken afresh from the disk in each round.
    for (const char* who : {"BOB", "GUEST"}) {
        SCOPED_TRACE(who);
        auto t = loggedIn(who, std::string(who) == "BOB" ? "bob pw" : "");
        const std::string inbox = dosBox(alice) + "\\MAIL.DAT";
        struct Refused {
            const char* what;
            Reply reply;
        };
        // The requests are sent while the array is being filled, in the order written, and the
        // loop below only judges the answers. A request wrongly allowed would therefore already
        // have changed the mailbox for those after it.
        const Refused refused[] = {
            {"read the inbox", t->open(inbox, DosAccess::Read, DosShare::DenyNone)},
            {"update the inbox", t->open(inbox, DosAccess::ReadWrite, DosShare::DenyWrite)},
            {"write the inbox sharing it", t->open(inbox, DosAccess::Write, DosShare::DenyNone)},
            {"create the inbox over", t->create(nwwire::kCreateTruncate, inbox)},
            {"delete the inbox", t->remove(inbox)},
            {"rename the inbox", t->rename(inbox, dosBox(alice) + "\\OLD.DAT")},
            {"read the mail log", t->open(dosBox(alice) + "\\MAIL.LOG", DosAccess::Read, DosShare::DenyNone)},
            {"read the address book", t->open(dosBox(alice) + "\\ZRNICK.DAT", DosAccess::Read, DosShare::DenyNone)},
            {"list the mailbox", t->search(dosBox(alice) + "\\*.*", 0, 0)},
            {"plant a folder", t->create(nwwire::kCreateNew, dosBox(alice) + "\\EVIL.FLD")},
            {"plant settings", t->create(nwwire::kCreateNew, dosBox(alice) + "\\VELANTRW.INI")},
            {"plant a list", t->create(nwwire::kCreateNew, dosBox(alice) + "\\FRIENDS.LST")},
        };
        for (const Refused& c : refused) {
            // The server has to answer properly, with a DOS error, rather than refuse the request
            // as one without a session.
            EXPECT_TRUE(c.reply.ok) << c.what;
            EXPECT_EQ(c.reply.code, DOSERR_ACCESS_DENIED) << c.what;
        }

        // What delivery does: an overflow file under a fresh name, a receipt, and one
        // record appended to the inbox.
        const Reply unique = t->create(nwwire::kCreateUnique, dosBox(alice));
        ASSERT_EQ(unique.code, DOSERR_NONE);
        const uint32_t overflow = nwserve::handleOf(unique);
        EXPECT_EQ(t->write(overflow, 0, std::vector<uint8_t>(300, 'o')).code, DOSERR_NONE);
        EXPECT_EQ(t->read(overflow, 0, 10).code, DOSERR_ACCESS_DENIED);  // never read back
        EXPECT_EQ(t->closeFile(overflow).code, DOSERR_NONE);
        // The two rounds need different names: kCreateNew fails on a file that exists, and BOB's
        // receipt is still there when GUEST delivers.
        const std::string receipt = std::string(who) == "BOB" ? "AAAAAAAA.RED" : "AAAAAAAB.RED";
        const Reply red = t->create(nwwire::kCreateNew, dosBox(alice) + "\\" + receipt);
        ASSERT_EQ(red.code, DOSERR_NONE);
        EXPECT_EQ(t->closeFile(nwserve::handleOf(red)).code, DOSERR_NONE);

        const std::string before = fileText(box(alice) + "/MAIL.DAT");
        // Writing while denying other writers is the one way in. The table above has shown
        // reading, updating and writing without that denial refused.
        const Reply append = t->open(inbox, DosAccess::Write, DosShare::DenyWrite);
        ASSERT_EQ(append.code, DOSERR_NONE);
        const uint32_t h = nwserve::handleOf(append);
        // The append must start exactly at the end: offset 2192 in BOB's round and 3288 in
        // GUEST's.
        const uint64_t end = before.size();
        const std::vector<uint8_t> record(kRecord, 'z');
        EXPECT_EQ(t->write(h, 0, record).code, DOSERR_ACCESS_DENIED) << "overwrite the first record";
        EXPECT_EQ(t->write(h, end, std::vector<uint8_t>(100, 'z')).code, DOSERR_ACCESS_DENIED) << "half a record";
        // In DOS a write of no bytes sets the file's length to the given offset, so this one would
        // empty the inbox.
        EXPECT_EQ(t->write(h, 0, {}).code, DOSERR_ACCESS_DENIED) << "truncate";
        EXPECT_EQ(t->read(h, 0, kRecord).code, DOSERR_ACCESS_DENIED) << "read through the append handle";
        EXPECT_EQ(t->write(h, end, record).code, DOSERR_NONE);
        EXPECT_EQ(t->closeFile(h).code, DOSERR_NONE);
        EXPECT_EQ(fileText(box(alice) + "/MAIL.DAT"), before + std::string(kRecord, 'z'));
        EXPECT_EQ(fileText(box(alice) + "/ZRNICK.DAT"), std::string(145, 'n'));
    }
}

TEST_F(NwServerTest, TheOwnerHasEverythingInTheMailboxAndGuestNothingElsewhere) {
    auto a = loggedIn("ALICE", "alice pw");
    const Reply list = a->search(dosBox(alice) + "\\*.*", 0, 0);
    ASSERT_EQ(list.code, DOSERR_NONE);
    // The first byte of a search answer is the number of entries in it.
    EXPECT_EQ(list.body.at(0), 3);  // MAIL.DAT, MAIL.LOG, ZRNICK.DAT
    const Reply inbox = a->open(dosBox(alice) + "\\MAIL.DAT", DosAccess::ReadWrite, DosShare::DenyWrite);
    ASSERT_EQ(inbox.code, DOSERR_NONE);
    const Reply first = a->read(nwserve::handleOf(inbox), 0, kRecord);
    ASSERT_EQ(first.code, DOSERR_NONE);
    EXPECT_EQ(std::string(first.body.begin(), first.body.end()), std::string(kRecord, 'a'));
    // Writes over the second record where it stands, at offset 1096, which a deliverer is refused.
    EXPECT_EQ(a->write(nwserve::handleOf(inbox), kRecord, std::vector<uint8_t>(kRecord, 'B')).code, DOSERR_NONE);
    EXPECT_EQ(a->closeFile(nwserve::handleOf(inbox)).code, DOSERR_NONE);
    EXPECT_EQ(a->remove(dosBox(alice) + "\\MAIL.LOG").code, DOSERR_NONE);
    EXPECT_FALSE(std::filesystem::exists(box(alice) + "/MAIL.LOG"));

    const std::string readme = "SYS:PUBLIC\\README.TXT";
    auto b = loggedIn("BOB", "bob pw");
    EXPECT_EQ(b->open(readme, DosAccess::Read, DosShare::DenyNone).code, DOSERR_NONE);
    // The print queues' jobs are other users' printouts.
    std::filesystem::create_directories(net.serverDir("CORP") + "/SYS/SYSTEM/1234.QDR");
    // Put on the disk directly. The file must exist, so that the answer for it is about rights and
    // not about a missing file.
    putFile(net.serverDir("CORP") + "/SYS/SYSTEM/1234.QDR/JOB.Q", "Alice's printed mail");
    EXPECT_EQ(b->open("SYS:SYSTEM\\1234.QDR\\JOB.Q", DosAccess::Read, DosShare::DenyNone).code,
              DOSERR_ACCESS_DENIED);
    EXPECT_EQ(b->search("SYS:SYSTEM\\*.*", DOS_ATTR_DIRECTORY, 0).code, DOSERR_ACCESS_DENIED);
    // The same file shows three degrees: BOB may read it, BOB may not open it for update, and
    // GUEST may not even read it.
    EXPECT_EQ(b->open(readme, DosAccess::ReadWrite, DosShare::DenyNone).code, DOSERR_ACCESS_DENIED);
    auto g = loggedIn("GUEST", "");
    EXPECT_EQ(g->open(readme, DosAccess::Read, DosShare::DenyNone).code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(g->search("SYS:MAIL\\*.*", DOS_ATTR_DIRECTORY, 0).code, DOSERR_ACCESS_DENIED);
}

TEST_F(NwServerTest, TheServerArbitratesTheSharingOfAnInbox) {
    auto a = loggedIn("ALICE", "alice pw");
    auto b = loggedIn("BOB", "bob pw");
    const std::string inbox = dosBox(alice) + "\\MAIL.DAT";
    const Reply append = b->open(inbox, DosAccess::Write, DosShare::DenyWrite);
    ASSERT_EQ(append.code, DOSERR_NONE);
    // While Bob's append holds the inbox, Alice's update is turned away and her reads go on.
    EXPECT_EQ(a->open(inbox, DosAccess::ReadWrite, DosShare::DenyWrite).code, DOSERR_SHARING_VIOLATION);
    // A reader that denies nothing gets along with the open append, whose DenyWrite shuts out
    // writers only.
    EXPECT_EQ(a->open(inbox, DosAccess::Read, DosShare::DenyNone).code, DOSERR_NONE);
    EXPECT_EQ(b->closeFile(nwserve::handleOf(append)).code, DOSERR_NONE);
    // Alice's reader from above is still open here. It denies nothing, so once the append is
    // closed the update no longer conflicts with anything.
    EXPECT_EQ(a->open(inbox, DosAccess::ReadWrite, DosShare::DenyWrite).code, DOSERR_NONE);
}

TEST_F(NwServerTest, NoPathLeavesTheVolume) {
#ifndef _WIN32
    // The links sit in BOB's own mailbox, where he has full rights, and their target exists. A
    // refusal can therefore only come from the link itself.
    ASSERT_EQ(::symlink((box(alice) + "/MAIL.DAT").c_str(), (box(bob) + "/LINK.DAT").c_str()), 0);
    std::filesystem::create_directory_symlink(box(alice), box(bob) + "/ALICEBOX");
#endif
    auto b = loggedIn("BOB", "bob pw");
    const std::string mine = dosBox(bob);
    // The paths cover climbing out with "..", with both kinds of slash, DOS device names, which
    // stay devices with an extension too, paths of the host system, another volume name, links,
    // and a control character inside a name.
    const std::string paths[] = {
        "SYS:MAIL\\..\\..\\bindery\\objects.dat",
        "SYS:..\\bindery\\passwords.dat",
        "SYS:MAIL/../../connections/slots.dat",
        mine + "\\LPT1",
        mine + "\\CON.TXT",
        "C:\\etc\\passwd",
        "/etc/passwd",
        "BINDERY:objects.dat",
#ifndef _WIN32
        "SYS:MAIL\\" + nwnet::hexId(bob) + "\\LINK.DAT",
        "SYS:MAIL\\" + nwnet::hexId(bob) + "\\ALICEBOX\\MAIL.DAT",
#endif
        std::string("SYS:MAIL\\X\x01Y"),
    };
    for (const std::string& p : paths) {
        EXPECT_EQ(b->open(p, DosAccess::Read, DosShare::DenyNone).code, DOSERR_PATH_NOT_FOUND) << p;
        EXPECT_EQ(b->remove(p).code, DOSERR_PATH_NOT_FOUND) << p;
    }
    // On Windows, where no link was made, the folder simply does not exist and the answer is the
    // same.
    EXPECT_EQ(b->search(mine + "\\ALICEBOX\\*.*", 0, 0).code, DOSERR_PATH_NOT_FOUND);
    // The loop also tried to remove through LINK.DAT and ALICEBOX, so the file behind them has to
    // be looked for.
    EXPECT_TRUE(std::filesystem::exists(box(alice) + "/MAIL.DAT"));
}

TEST_F(NwServerTest, APasswordChangesOnlyWithTheOldOneOrASupervisor) {
    auto b = loggedIn("BOB", "bob pw");
    // The old password given is BOB's own, and right for him, but it opens nothing for ALICE's
    // account: a user changes only his own password.
    EXPECT_EQ(b->setPassword(nwlayout::kTypeUser, "ALICE", "bob pw", "taken").code, nwcc::kNoConsoleRights);
    EXPECT_EQ(b->setPassword(nwlayout::kTypeUser, "BOB", "not it", "fresh pw").code, nwcc::kFailure);
    EXPECT_EQ(b->setPassword(nwlayout::kTypeUser, "BOB", "bob pw", "fresh pw").code, nwcc::kOk);
    auto g = loggedIn("GUEST", "");
    EXPECT_EQ(g->setPassword(nwlayout::kTypeUser, "GUEST", "", "mine now").code, nwcc::kNoConsoleRights);
    auto s = loggedIn("SUPERVISOR", "super pw");
    // A supervisor gives no old password. The fresh logins below show which passwords hold
    // afterwards, as a completion code alone would not.
    EXPECT_EQ(s->setPassword(nwlayout::kTypeUser, "ALICE", "", "reset pw").code, nwcc::kOk);

    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "BOB", "bob pw"), nwcc::kFailure);
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "BOB", "fresh pw"), nwcc::kOk);
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "ALICE", "reset pw"), nwcc::kOk);
}

TEST_F(NwServerTest, AnEavesdropperLearnsNeitherAPasswordNorTheSecret) {
    nwbind::Bindery b(net.serverDir("CORP"));
    ASSERT_TRUE(b.open());
    // Read before the password is changed below: it is the hash of "alice pw", the one the
    // recorded login was proved against.
    const auto stored = b.passwordCheck(alice).record;
    ASSERT_TRUE(stored);
    Recorder tap(wire.port);
    // Made by hand because connect() goes to the server's own port and would bypass the recorder.
    Transport t;
    std::string error;
    ASSERT_TRUE(t.connect("127.0.0.1", tap.port, error)) << error;
    t.setTimeout(10000);
    ASSERT_EQ(t.login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kOk);
    ASSERT_EQ(t.setPassword(nwlayout::kTypeUser, "ALICE", "alice pw", "a fresh one").code, nwcc::kOk);
    ASSERT_EQ(objectIdOfBob(t).code, nwcc::kOk) << "the session holds";

    const auto seen = tap.recorded();
    // The control for what follows: an empty recording would contain no secret either and would
    // let the checks pass.
    ASSERT_TRUE(contains(seen, asBytes("ALICE"))) << "the recording has the login";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case secrets[] = {
        {"the password", {asBytes("alice pw").begin(), asBytes("alice pw").end()}},
        {"the new password", {asBytes("a fresh one").begin(), asBytes("a fresh one").end()}},
        {"the session secret", {t.secret().begin(), t.secret().end()}},
        {"the stored hash", {std::begin(stored->hash), std::end(stored->hash)}},
    };
    for (const Case& c : secrets) EXPECT_FALSE(contains(seen, c.bytes)) << c.what;
    // Logs in past the recorder with the new password, which proves that the change really went
    // through while the recording showed nothing of it.
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "ALICE", "a fresh one"), nwcc::kOk);
}

TEST_F(NwServerTest, ARecordedLoginIsRefusedWhenPlayedAgain) {
    std::vector<std::vector<uint8_t>> sent;  // the workstation's frames, in order
    {
        Recorder tap(wire.port);
        Transport t;
        std::string error;
        ASSERT_TRUE(t.connect("127.0.0.1", tap.port, error)) << error;
        t.setTimeout(10000);
        ASSERT_EQ(t.login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kOk);
        nwwire::FrameReader reader;
        ASSERT_TRUE(reader.feed(tap.recorded()));
        std::vector<uint8_t> frame;
        // The recording holds both directions as one stream of frames. The workstation waits for
        // each answer before it sends again, so frames of the two sides do not cut into each
        // other, and the reply bit in the type byte at offset 3 sorts them.
        while (reader.next(frame))
            if (!(frame[3] & nwwire::kReply)) sent.push_back(frame);
    }
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0][3], nwwire::kChallenge);
    ASSERT_EQ(sent[1][3], nwwire::kLogin);
    // Gives -1 when no answer came, a value no completion code of one byte can have.
    auto codeOf = [](Transport& t, const std::vector<uint8_t>& frame) -> int {
        std::vector<uint8_t> reply;
        if (!t.sendBytes(frame) || !t.receiveFrame(reply)) return -1;
        const auto body = nwwire::payloadOf(reply);
        return body.empty() ? -1 : body[0];
    };
    // Alone, on a socket that was given no challenge.
    auto alone = connect();
    EXPECT_EQ(codeOf(*alone, sent[1]), nwcc::kFailure);
    // After the recorded challenge: the server's nonce is a new one, the proof answers the old.
    auto again = connect();
    ASSERT_EQ(codeOf(*again, sent[0]), nwcc::kOk);
    EXPECT_EQ(codeOf(*again, sent[1]), nwcc::kFailure);
    // A right proof serves once: the next on the same challenge has none left.
    auto once = connect();
    ASSERT_EQ(once->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kOk);
    // The login before used sequence numbers 1 and 2 on this socket, so 3 is fresh and only the
    // spent challenge is left to refuse it.
    EXPECT_EQ(guessedLogin(*once, "ALICE", 3), nwcc::kFailure);
}

TEST_F(NwServerTest, AWrongProofCountsAsAWrongPassword) {
    auto t = connect();
    for (uint64_t i = 0; i < 10; ++i) {
        // A challenge serves for one proof, so each guess asks for a new one. Round 0 uses
        // sequence numbers 1 and 2, round 9 uses 19 and 20.
        ASSERT_FALSE(challengeOf(*t, "ALICE", 2 * i + 1).empty()) << i;
        ASSERT_EQ(guessedLogin(*t, "ALICE", 2 * i + 2), nwcc::kFailure) << i;
    }
    // Ten wrong proofs reach lockoutAfter, just as ten wrong passwords do, and the right password
    // no longer helps.
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kLoginLockout);
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "BOB", "bob pw"), nwcc::kOk);
}

TEST_F(NwServerTest, AChallengeTellsUsersFromOtherNamesNothing) {
    // Salt (16 bytes), iteration count (4), the server's nonce (32).
    auto salt = [](const std::vector<uint8_t>& c) { return std::vector<uint8_t>(c.begin(), c.begin() + 16); };
    // The count starts at byte 16, after the salt, and the nonce at 16 + 4 = 20.
    auto iterations = [](const std::vector<uint8_t>& c) { return nwwire::Reader({c.data() + 16, 4}).u32(); };
    auto nonce = [](const std::vector<uint8_t>& c) { return std::vector<uint8_t>(c.begin() + 20, c.end()); };
    const auto alices = challengeOf(*connect(), "ALICE");
    const auto nobody = challengeOf(*connect(), "NOBODY");
    const auto nobodyAgain = challengeOf(*connect(), "NOBODY");
    const auto someoneElse = challengeOf(*connect(), "SOMEONE");
    // Must come before the slicing: challengeOf gives an empty vector on failure, and begin() + 16
    // would then point outside it.
    for (const auto* c : {&alices, &nobody, &nobodyAgain, &someoneElse}) ASSERT_EQ(c->size(), 16u + 4u + 32u);
    nwbind::Bindery b(net.serverDir("CORP"));
    ASSERT_TRUE(b.open());
    const auto stored = b.passwordCheck(alice).record;
    ASSERT_TRUE(stored);
    EXPECT_EQ(salt(alices), std::vector<uint8_t>(std::begin(stored->salt), std::end(stored->salt)));
    EXPECT_EQ(iterations(alices), stored->iterations);
    // A name that is no user: a salt of its own that stays, and the same iteration count.
    EXPECT_EQ(salt(nobody), salt(nobodyAgain));
    EXPECT_NE(salt(nobody), salt(someoneElse));
    EXPECT_EQ(iterations(nobody), iterations(alices));
    EXPECT_NE(nonce(nobody), nonce(nobodyAgain));
    EXPECT_EQ(connect()->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "NOBODY", ""), nwcc::kFailure);
    // The same after a restart.
    startServer({});
    // A salt for an unknown name that changed with a restart would give the name away, as a real
    // user's stays the same.
    EXPECT_EQ(salt(challengeOf(*connect(), "NOBODY")), salt(nobody));
    // GUEST has no password: the empty one logs it in, no other.
    EXPECT_EQ(connect()->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "GUEST", "guess"), nwcc::kFailure);
    EXPECT_EQ(connect()->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "GUEST", ""), nwcc::kOk);
}

TEST_F(NwServerTest, AFrameOfAnOlderVersionIsToldSoInItsOwnAndLetGo) {
    auto t = connect();
    auto hello = nwwire::buildFrame(nwwire::kHello, 0, 1, {}, nullptr);
    // Byte 2 of a frame is its version; the rest of the frame is left as built.
    hello[2] = 1;
    ASSERT_TRUE(t->sendBytes(hello));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(t->receiveFrame(frame));
    nwwire::Header h;
    ASSERT_EQ(nwwire::parseHeader(frame, h), nwwire::HeaderCheck::Ok);
    // The refusal is written in the sender's own version, since a peer that knows only version 1
    // could not read another.
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.type, nwwire::kRefused | nwwire::kReply);
    EXPECT_EQ(nwwire::payloadOf(frame)[0], nwcc::kFailure);
    EXPECT_FALSE(t->receiveFrame(frame)) << "then the socket is closed";
}

TEST(NwTransport, AServerThatIsNotOneGetsNoHashingAndGivesNoSession) {
    struct Case {
        const char* what;
        uint32_t iterations;
        std::vector<uint8_t> types;  // the frames the workstation sent
    };
    const Case cases[] = {
        {"too few iterations", 999, {nwwire::kChallenge}},
        {"none", 0, {nwwire::kChallenge}},
        {"too many", 10000001, {nwwire::kChallenge}},
        {"hours of them", 0xFFFFFFFF, {nwwire::kChallenge}},
        // A fair challenge, but the login's answer does not prove the server.
        {"a login answered without the server's proof", 1000, {nwwire::kChallenge, nwwire::kLogin}},
    };
    for (const Case& c : cases) {
        // The answer captures c by reference, which holds because c lives through the loop body
        // and fake is destroyed within it. It echoes the sequence number and sets the reply bit,
        // so the frame itself is in order and only its contents are at fault.
        FakeServer fake([&c](const nwwire::Header& h, std::span<const uint8_t>) {
            nwwire::Writer w;
            w.u8(nwcc::kOk);
            if (h.type == nwwire::kChallenge)
                w.bytes(std::vector<uint8_t>(16, 's')).u32(c.iterations).bytes(std::vector<uint8_t>(32, 'n'));
            else
                w.u32(1).bytes(std::vector<uint8_t>(32, 'x'));
            return nwwire::buildFrame(h.type | nwwire::kReply, 0, h.sequence, w.data(), nullptr);
        });
        {
            Transport t;
            std::string error;
            ASSERT_TRUE(t.connect("127.0.0.1", fake.port, error)) << error;
            t.setTimeout(10000);
            EXPECT_EQ(t.login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kFailure) << c.what;
            // The fake login answer offered connection number 1. It must not stick: a refused
            // server leaves the transport with number 0 and an empty secret.
            EXPECT_EQ(t.connection(), 0u) << c.what;
            EXPECT_EQ(t.secret(), nwwire::Secret{}) << c.what;
        }
        // For the bad counts the list ends with the challenge. No LOGIN was sent, so the peer got
        // no proof made from the password.
        EXPECT_EQ(fake.types(), c.types) << c.what;
    }
}

TEST_F(NwServerTest, TenWrongPasswordsLockTheAccountForAWhile) {
    auto t = connect();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(t->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "ALICE", "guess " + std::to_string(i)),
                  nwcc::kFailure);
    // Locked for every socket, the right password included; other users go on.
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kLoginLockout);
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "BOB", "bob pw"), nwcc::kOk);
    {
        std::lock_guard lock(logMutex);
        // Only the lockout itself is logged: neither the ten wrong passwords nor the refused
        // attempt after them adds a line.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("ALICE locked out"), std::string::npos) << logLines[0];
        EXPECT_EQ(logLines[0].find("guess"), std::string::npos) << "no password in the log";
    }
    // Exactly the lockout time set in startServer; the real time passed since then carries the
    // clock over the edge.
    skipped += 60 * 60 * 1000;
    EXPECT_EQ(connect()->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kOk);
}

TEST_F(NwServerTest, AHostileFrameClosesOnlyItsOwnConnection) {
    // The short limit is what ends the last two cases, where the rest of the frame never comes.
    startServer({.frameTimeoutMs = 300});
    auto alice = loggedIn("ALICE", "alice pw");
    const auto good = nwwire::buildFrame(nwwire::kLogout, 1, 1, {}, nullptr);
    // Changes one byte of a well-formed frame, so each case fails for a single reason.
    auto with = [&](std::size_t at, uint8_t value) {
        auto f = good;
        f[at] = value;
        return f;
    };
    std::vector<uint8_t> huge = good;
    // Bytes 4 to 7 hold the length, which becomes 0xFFFFFFFF.
    for (int i = 4; i < 8; ++i) huge[i] = 0xFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a bad magic", with(0, 'X')},
        {"a bad version", with(2, 9)},
        {"a reserved field set", with(13, 1)},
        {"a length past the limit", huge},
        {"a reply sent to the server", with(3, nwwire::kLogout | nwwire::kReply)},
        {"garbage", std::vector<uint8_t>(5000, 0x5A)},
        {"half a header, then nothing", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"a header announcing more than comes", std::vector<uint8_t>(good.begin(), good.end() - 5)},
    };
    for (const Case& c : cases) {
        auto t = connect();
        ASSERT_TRUE(t->sendBytes(c.bytes)) << c.what;
        std::vector<uint8_t> frame;
        // The server closes the socket: no frame ever comes.
        EXPECT_FALSE(t->receiveFrame(frame)) << c.what;
        EXPECT_EQ(objectIdOfBob(*alice).code, nwcc::kOk) << c.what;
    }
}

TEST_F(NwServerTest, SlowAndIdleConnectionsDoNotHoldUpOthers) {
    // A thousand idle sockets, each end in this process: room for both is made first.
#ifdef _WIN32
    const int count = 1000;
#else
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Both ends of a connection are in this process, so 1000 sockets need 2000 descriptors, and
    // 200 more are left for files and the rest. The soft limit may be raised without privileges as
    // far as the hard one.
    if (files.rlim_cur < 2200 && files.rlim_max >= 2200) {
        files.rlim_cur = 2200;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    // Where the limit cannot be raised, the count shrinks to fit: with 1024 descriptors it is 512
    // - 50 = 462 connections, which take 924.
    const int count = files.rlim_cur >= 2200 ? 1000 : static_cast<int>(files.rlim_cur / 2) - 50;
#endif
    std::vector<std::unique_ptr<Transport>> idle;
    for (int i = 0; i < count; ++i) idle.push_back(connect());
    // One stops in the middle of a frame, another in the middle of a login.
    const auto frame = nwwire::buildFrame(nwwire::kLogin, 0, 1, std::vector<uint8_t>(200, 1), nullptr);
    ASSERT_TRUE(idle[0]->sendBytes({frame.data(), 30}));
    ASSERT_TRUE(idle[1]->sendBytes({frame.data(), 10}));
    auto alice = loggedIn("ALICE", "alice pw");
    EXPECT_EQ(objectIdOfBob(*alice).code, nwcc::kOk);
    const Reply r = alice->open(dosBox(this->alice) + "\\MAIL.DAT", DosAccess::Read, DosShare::DenyNone);
    EXPECT_EQ(r.code, DOSERR_NONE);
}

TEST_F(NwServerTest, PastTheLimitSocketsAreClosedAtOnceAndIdleOnesMakeRoom) {
    startServer({.maxConnections = 4, .idleTimeoutMs = 1000});
    std::vector<std::unique_ptr<Transport>> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(connect());
    // Whether a socket counts yet is the I/O thread's to say: wait for it, not for a time.
    for (int i = 0; i < 1000 && wire.listener->connections() < 4; ++i) nwhost::sleepMilliseconds(5);
    ASSERT_EQ(wire.listener->connections(), 4u);
    auto extra = connect();
    std::vector<uint8_t> frame;
    EXPECT_FALSE(extra->receiveFrame(frame)) << "a socket past the limit is closed";
    // The idle ones are closed in their turn; then a login gets through again (one
    // exchange: a frame that came is read before its socket's idle time is judged).
    for (auto& t : idle) EXPECT_FALSE(t->receiveFrame(frame));
    // Waits until the listener has let the old sockets go. While four still counted, the new one
    // would be closed as past the limit.
    for (int i = 0; i < 1000 && wire.listener->connections() > 0; ++i) nwhost::sleepMilliseconds(5);
    EXPECT_EQ(connect()->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, "ALICE", "alice pw"), nwcc::kOk);
}

TEST_F(NwServerTest, APeerThatHangsUpWhileItsReplyIsHeldIsLetGo) {
    // A long delay after a wrong password; the peer does not wait for it.
    nwserve::Options o;
    o.failureDelayMs = 60 * 60 * 1000;
    // The cap is raised along with the delay, so that the full hour applies from the first wrong
    // password.
    o.maxDelayMs = o.failureDelayMs;
    wire.start(o, root.path);
    // An ASSERT inside wire.start returns from that function only, so its failure is checked for
    // here.
    ASSERT_FALSE(HasFatalFailure());

    nwwire::Writer w;
    w.text("CORP").text("TEST-A").u8(0).u16(nwlayout::kTypeUser).text("ALICE");
    // Nonce and proof stand next to each other in the frame, so one run of bytes of their joint
    // length fills both.
    w.bytes(std::vector<uint8_t>(nwwire::kNonceSize + nwwire::kProofSize, 'g'));
    {
        auto t = connect();
        ASSERT_FALSE(challengeOf(*t, "ALICE").empty());
        ASSERT_TRUE(t->sendBytes(nwwire::buildFrame(nwwire::kLogin, 0, 2, w.data(), nullptr)));
        // Waits until the socket is counted before hanging up. Otherwise the zero looked for below
        // could mean that it had not been counted yet.
        for (int i = 0; i < 2000 && wire.listener->connections() < 1; ++i) nwhost::sleepMilliseconds(5);
        ASSERT_EQ(wire.listener->connections(), 1u);
        // The reply is held now or soon; either way the socket goes when its peer does.
    }
    // Gives the listener about 10 seconds, far less than the hour of delay, so waiting out the
    // held reply would fail the test.
    for (int i = 0; i < 2000 && wire.listener->connections() > 0; ++i) nwhost::sleepMilliseconds(5);
    EXPECT_EQ(wire.listener->connections(), 0u);
}

TEST_F(NwServerTest, RemoteFilesKeepTheirPositionAndGoInPiecesOfWholeRecords) {
    auto b = loggedIn("BOB", "bob pw");
    nwserve::RemoteVolume bobs(*b);
    // An attachment copy larger than one frame carries.
    std::string copy(150000, 0);
    // The pattern repeats every 23 bytes, which does not line up with the usual round sizes of
    // pieces, so a piece lost, doubled or put in the wrong place shows in the comparison.
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = static_cast<char>('A' + i % 23);
    nwserve::RemoteFile f;
    std::string name;
    ASSERT_EQ(bobs.createUnique(dosBox(alice), name, f), DOSERR_NONE);
    ASSERT_EQ(f.write(copy.data(), copy.size()), static_cast<int64_t>(copy.size()));
    // A file made for a delivery stays unreadable to the deliverer through RemoteFile as well: the
    // read gives -1 and error() tells why.
    EXPECT_EQ(f.read(name.data(), 1), -1);
    EXPECT_EQ(f.error(), DOSERR_ACCESS_DENIED);
    ASSERT_TRUE(f.close());
    // Three records in one write, onto the end of the inbox.
    const std::string records = std::string(kRecord, 'x') + std::string(kRecord, 'y') + std::string(kRecord, 'z');
    nwserve::RemoteFile inbox;
    ASSERT_EQ(bobs.open(dosBox(alice) + "\\MAIL.DAT", DosAccess::Write, DosShare::DenyWrite, inbox), DOSERR_NONE);
    // The write needs the end as its position, as the server takes an append nowhere else. The
    // three records then go in as 3288 bytes from offset 2192.
    const int64_t end = inbox.seek(0, DosSeek::End);
    ASSERT_EQ(end, static_cast<int64_t>(2 * kRecord));
    EXPECT_EQ(inbox.write(records.data(), records.size()), static_cast<int64_t>(records.size()));
    EXPECT_EQ(inbox.seek(0, DosSeek::Begin), 0);
    EXPECT_EQ(inbox.write(records.data(), kRecord), -1) << "the first record stays";
    ASSERT_TRUE(inbox.close());

    auto a = loggedIn("ALICE", "alice pw");
    nwserve::RemoteVolume alices(*a);
    nwserve::RemoteFile back;
    ASSERT_EQ(alices.open(dosBox(alice) + "\\" + name, DosAccess::Read, DosShare::DenyNone, back), DOSERR_NONE);
    EXPECT_EQ(back.seek(0, DosSeek::End), static_cast<int64_t>(copy.size()));
    EXPECT_EQ(back.seek(0, DosSeek::Begin), 0);
    // Asks for 10 bytes more than the file has. The read has to gather all pieces and stop at the
    // end, giving 150000 and not 150010.
    std::string got(copy.size() + 10, 0);
    EXPECT_EQ(back.read(got.data(), got.size()), static_cast<int64_t>(copy.size()));
    got.resize(copy.size());
    EXPECT_EQ(got, copy);
    EXPECT_EQ(back.read(got.data(), 1), 0) << "at the end";
    EXPECT_EQ(fileText(box(alice) + "/MAIL.DAT").substr(2 * kRecord), records);

    nwserve::RemoteFile refused;
    EXPECT_EQ(bobs.open(dosBox(alice) + "\\ZRNICK.DAT", DosAccess::Read, DosShare::DenyNone, refused),
              DOSERR_ACCESS_DENIED);
    EXPECT_FALSE(refused.isOpen());
}

TEST_F(NwServerTest, ARemoteSearchGivesEveryEntryWithItsSizeAndStamp) {
    auto a = loggedIn("ALICE", "alice pw");
    nwserve::RemoteVolume alices(*a);
    for (int i = 0; i < 70; ++i) {
        nwserve::RemoteFile f;
        ASSERT_EQ(alices.createNew(dosBox(alice) + "\\F" + std::to_string(i) + ".TXT", f), DOSERR_NONE);
        ASSERT_EQ(f.write("abc", 3), 3);
    }
    std::vector<DosFindData> found;
    ASSERT_EQ(alices.search(dosBox(alice) + "\\*.TXT", 0, found), DOSERR_NONE);
    ASSERT_EQ(found.size(), 70u);
    std::vector<DosFindData> local;
    // The same search made straight on the disk is the yardstick. The entries are compared index
    // by index, so the order has to agree as well as names and stamps.
    ASSERT_EQ(dosbackend::search(box(alice) + "/*.TXT", 0, local), 0);
    ASSERT_EQ(local.size(), found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].name, local[i].name);
        EXPECT_EQ(found[i].size, 3u);
        EXPECT_EQ(found[i].date, local[i].date);
        EXPECT_EQ(found[i].time, local[i].time);
    }
    // A search that matches nothing is an error code, not a success with an empty list.
    EXPECT_EQ(alices.search(dosBox(alice) + "\\*.NONE", 0, found), DOSERR_NO_MORE_FILES);
}

// What a failed delivery leaves: the server puts an append into another user's inbox
// down whole or not at all (the deliverer may not cut it back), lets the delivery
// take back the files it made there and nothing else, and a torn record at the end
// of the inbox is no obstacle to the next one.
TEST_F(NwServerTest, AFailedDeliveryLeavesTheInboxAsItWasAndTakesBackOnlyItsOwnFiles) {
    auto b = loggedIn("BOB", "bob pw");
    const std::string inbox = dosBox(alice) + "\\MAIL.DAT";
    const std::string before = fileText(box(alice) + "/MAIL.DAT");
    const std::vector<uint8_t> record(kRecord, 'z');
    for (const DosFault fault : WALK_FAULTS) {
        SCOPED_TRACE(FAULTNAME(fault));
        const Reply append = b->open(inbox, DosAccess::Write, DosShare::DenyWrite);
        ASSERT_EQ(append.code, DOSERR_NONE);
        Reply put;
        {
            // The server runs in this process, so a fault planned here reaches its disk write. The
            // braces limit the plan to that one request, and fired() makes sure the fault was met,
            // without which the rest would prove nothing.
            FaultPlan plan(1, fault);
            put = b->write(nwserve::handleOf(append), before.size(), record);
            EXPECT_TRUE(plan.fired());
        }
        EXPECT_TRUE(put.ok);
        // Two answers are right: an error code, or success with a count of zero in four bytes. In
        // both cases the inbox must be back at its old length, which is why each round can append
        // at the same offset.
        EXPECT_TRUE(put.code != DOSERR_NONE || put.body == std::vector<uint8_t>(4, 0)) << "nothing appended";
        EXPECT_EQ(b->closeFile(nwserve::handleOf(append)).code, DOSERR_NONE);
        EXPECT_EQ(fileText(box(alice) + "/MAIL.DAT"), before);
    }
    // The owner's own files take what the disk takes, and she hears the count.
    {
        auto a = loggedIn("ALICE", "alice pw");
        nwserve::RemoteVolume alices(*a);
        nwserve::RemoteFile log;
        ASSERT_EQ(alices.open(dosBox(alice) + "\\MAIL.LOG", DosAccess::ReadWrite, DosShare::DenyWrite, log), 0);
        ASSERT_EQ(log.seek(0, DosSeek::End), static_cast<int64_t>(kRecord));
        FaultPlan plan(1, DosFault::ShortWrite);
        // Half a record, 548 bytes, stays in the file and is reported. Unlike an append to another
        // user's inbox, an owner's write is not taken back.
        EXPECT_EQ(log.write(record.data(), record.size()), static_cast<int64_t>(kRecord / 2));
    }

    // One way a file made by BOB's delivery may fare before he tries to remove it again.
    struct Made {
        const char* what;
        std::string path;
        std::function<void()> meanwhile;  // what happens between the create and the take-back
        bool takenBack;
    };
    auto made = [&](const std::string& name) { return dosBox(alice) + "\\" + name; };
    auto g = loggedIn("GUEST", "");
    auto a = loggedIn("ALICE", "alice pw");
    // The cases run in order on the same mailbox. The second really appends a record at 2192, so
    // the inbox has three records from then on. Once a record is in, it may name the files made
    // before it, and removing them would leave a message without its attachment. In the third, the
    // name is the same but the file is GUEST's.
    const Made cases[] = {
        {"a file the delivery made", made("OVERFLOW"), [] {}, true},
        {"after a record of the delivery may name it", made("ATTACHED"),
         [&] {
             const Reply h = b->open(inbox, DosAccess::Write, DosShare::DenyWrite);
             EXPECT_EQ(b->write(nwserve::handleOf(h), before.size(), record).code, DOSERR_NONE);
             EXPECT_EQ(b->closeFile(nwserve::handleOf(h)).code, DOSERR_NONE);
         },
         false},
        {"a receipt collected and another made under its name", made("AAAAAAAA.RED"),
         [&] {
             EXPECT_EQ(a->remove(made("AAAAAAAA.RED")).code, DOSERR_NONE);
             const Reply other = g->create(nwwire::kCreateNew, made("AAAAAAAA.RED"));
             EXPECT_EQ(other.code, DOSERR_NONE);
             EXPECT_EQ(g->closeFile(nwserve::handleOf(other)).code, DOSERR_NONE);
         },
         false},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply f = b->create(nwwire::kCreateNew, c.path);
        ASSERT_EQ(f.code, DOSERR_NONE);
        EXPECT_EQ(b->closeFile(nwserve::handleOf(f)).code, DOSERR_NONE);
        c.meanwhile();
        EXPECT_EQ(b->remove(c.path).code, c.takenBack ? DOSERR_NONE : DOSERR_ACCESS_DENIED);
        // Cuts the file's name from the DOS path after its last backslash to look for it on the
        // disk. A refused removal must leave the file in place, GUEST's receipt included.
        EXPECT_EQ(std::filesystem::exists(box(alice) + "/" + c.path.substr(c.path.rfind('\\') + 1)), !c.takenBack);
    }
    EXPECT_EQ(b->remove(dosBox(alice) + "\\MAIL.LOG").code, DOSERR_ACCESS_DENIED);
    // ATTACHED is still there from the second case, and it was BOB who made it.
    EXPECT_EQ(g->remove(made("ATTACHED")).code, DOSERR_ACCESS_DENIED) << "made by another session";

    // A record cut short before (a workstation that died writing it) is no message:
    // the next delivery writes over it, and nothing else is the end.
    const std::string whole = fileText(box(alice) + "/MAIL.DAT");
    putFile(box(alice) + "/MAIL.DAT", whole + std::string(100, 't'));
    const Reply h = b->open(inbox, DosAccess::Write, DosShare::DenyWrite);
    // The inbox has 3 * 1096 = 3288 bytes of whole records and 100 torn ones. The end for an
    // append is the last whole record, so 3388, the real length of the file, is refused and 3288
    // accepted. The new record covers the torn bytes, and the file ends at 4384.
    EXPECT_EQ(b->write(nwserve::handleOf(h), whole.size() + 100, record).code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(b->write(nwserve::handleOf(h), whole.size(), record).code, DOSERR_NONE);
    EXPECT_EQ(b->closeFile(nwserve::handleOf(h)).code, DOSERR_NONE);
    EXPECT_EQ(fileText(box(alice) + "/MAIL.DAT"), whole + std::string(kRecord, 'z'));
}

TEST_F(NwServerTest, AReplaceMovesAFileOverAnotherInOneStepForTheOwnerOnly) {
    auto a = loggedIn("ALICE", "alice pw");
    nwserve::RemoteVolume alices(*a);
    nwserve::RemoteFile fresh;
    ASSERT_EQ(alices.createNew(dosBox(alice) + "\\NEWBOOK.NEW", fresh), DOSERR_NONE);
    ASSERT_EQ(fresh.write("new book", 8), 8);
    // Closed before the file is moved, so that its contents are complete and no open handle is in
    // the way.
    ASSERT_TRUE(fresh.close());
    auto b = loggedIn("BOB", "bob pw");
    EXPECT_EQ(b->replace(dosBox(alice) + "\\NEWBOOK.NEW", dosBox(alice) + "\\ZRNICK.DAT").code,
              DOSERR_ACCESS_DENIED);
    // Looked at before the owner's turn, since her replace changes the book and would hide what a
    // refused one had done.
    EXPECT_EQ(fileText(box(alice) + "/ZRNICK.DAT"), std::string(145, 'n'));
    EXPECT_EQ(alices.replace(dosBox(alice) + "\\NEWBOOK.NEW", dosBox(alice) + "\\ZRNICK.DAT"), DOSERR_NONE);
    EXPECT_EQ(fileText(box(alice) + "/ZRNICK.DAT"), "new book");
    EXPECT_FALSE(std::filesystem::exists(box(alice) + "/NEWBOOK.NEW"));
}

TEST_F(NwServerTest, RequestsSentAheadAreAnsweredInTurnAndAPeerGoneAfterItsAnswerIsLetGo) {
    // Two requests in one send: the second waits in the socket for the first's outcome.
    auto t = loggedIn("ALICE", "alice pw");
    nwwire::Writer w;
    w.u8(static_cast<uint8_t>(DosAccess::Read)).u8(static_cast<uint8_t>(DosShare::DenyNone));
    w.text(dosBox(alice) + "\\MAIL.DAT");
    const uint64_t first = t->sequence() + 1;
    // Built by hand because two requests have to go out in one send. They carry consecutive
    // sequence numbers and are tagged with the session's secret, as the transport's own would be.
    std::vector<uint8_t> both = nwwire::buildFrame(nwwire::kOpen, t->connection(), first, w.data(), &t->secret());
    const auto second = nwwire::buildFrame(nwwire::kOpen, t->connection(), first + 1, w.data(), &t->secret());
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(t->sendBytes(both));
    for (const uint64_t sequence : {first, first + 1}) {
        std::vector<uint8_t> reply;
        ASSERT_TRUE(t->receiveFrame(reply)) << sequence;
        nwwire::Header h;
        ASSERT_EQ(nwwire::parseHeader(reply, h), nwwire::HeaderCheck::Ok);
        EXPECT_EQ(h.type, nwwire::kOpen | nwwire::kReply);
        EXPECT_EQ(h.sequence, sequence);
        // Answers carry a tag made with the secret too, so the workstation can tell that they come
        // from its server.
        EXPECT_TRUE(nwwire::verifyTag(reply, t->secret()));
        ASSERT_FALSE(nwwire::payloadOf(reply).empty());
        EXPECT_EQ(nwwire::payloadOf(reply)[0], DOSERR_NONE);
    }
    // Answered, and gone: its socket is closed without another request to notice it by.
    t.reset();
    // No further request is sent, so the count can only reach zero if the listener notices the
    // closed socket by itself.
    for (int i = 0; i < 2000 && wire.listener->connections() > 0; ++i) nwhost::sleepMilliseconds(5);
    EXPECT_EQ(wire.listener->connections(), 0u);
}

}  // namespace
