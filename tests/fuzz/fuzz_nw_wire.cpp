// The frames nwserver reads from the network: a stream cut into chunks as a socket
// might deliver them, assembled by the frame reader, and every whole frame answered
// by the server of a scratch network. Frames of a chunk whose flag bit is set are
// signed again with a fresh session's secret and sequence number first, so that the
// fuzzer reaches past the tag check into every request's fields; a SET_PASSWORD of
// such a chunk has its password block sealed for that number too.
//
// Input: parts (kPartMarker between them); the first part's first byte holds the
// flags of the chunks that follow, bit n for chunk n; a second byte with its low bit
// set makes the session a supervisor's equal's (ADMIN), whose bindery
// administration requests are served. The print queue PRINTQ_0 (7FFF0005) takes
// ALICE's jobs.
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "fuzz_support.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_queue.h"
#include "platform/nwshell/nw_records.h"
#include "platform/nwwire/nw_auth.h"
#include "platform/nwwire/nw_wire.h"

namespace {

constexpr std::size_t kMaxChunks = 16;

struct Net {
    std::string root = vlfuzz::scratchDirectory("wire");
    nwnet::Network net{root};
    std::unique_ptr<nwserve::Server> server;
    uint32_t alice = 0, bob = 0, admin = 0, queue = 0;

    Net() {
        nwbind::setHashIterations(nwbind::kMinIterations);
        if (net.createServer("CORP") != 0) std::abort();
        // Users numbered from a fixed base above every random one, so that the seeds
        // can name the mailboxes: ALICE is SYS:MAIL\7FFF0001, BOB SYS:MAIL\7FFF0002.
        nwrec::RecordFile header(sizeof(nwlayout::BinderyHeader));
        nwlayout::BinderyHeader h{};
        if (!header.open(net.serverDir("CORP") + "/bindery/server.dat", false) || !header.get(0, h)) std::abort();
        h.nextObjectId = 0x7FFF0001;
        if (!header.put(0, h) || net.createUser("CORP", "ALICE", alice) != 0 ||
            net.createUser("CORP", "BOB", bob) != 0 || alice != 0x7FFF0001)
            std::abort();
        nwbind::Bindery b(net.serverDir("CORP"));
        uint32_t supervisor = 0;
        if (!b.open() || b.setPassword(alice, "alice pw") != 0 ||
            b.createObject("SUPERVISOR", nwlayout::kTypeUser, 0, supervisor) != 0 ||
            b.createObject("ADMIN", nwlayout::kTypeUser, 0, admin) != 0 || b.setPassword(admin, "admin pw") != 0 ||
            b.addToSet(admin, "SECURITY_EQUALS", supervisor) != 0 ||
            nwqueue::create(net, "CORP", "PRINTQ_0", queue) != 0 || queue != 0x7FFF0005)
            std::abort();
        for (const char* f : kBinderyFiles) bindery[f] = vlfuzz::readFile(net.serverDir("CORP") + "/bindery/" + f);
        nwserve::Options o;
        o.root = root;
        o.failureDelayMs = 0;
        o.lockoutAfter = 1000000;
        o.sessionIdleMs = 0;  // expire() after each input logs out every session it made
        server = std::make_unique<nwserve::Server>(o);
        std::string error;
        if (!server->open(error)) std::abort();
    }
    std::string box(uint32_t id) const { return net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(id); }

    // Each input starts from the same network: the bindery as made (written back into
    // the files the server keeps open), the mailboxes empty, no other mailbox.
    static constexpr const char* kBinderyFiles[] = {"server.dat", "objects.dat", "properties.dat", "passwords.dat"};
    std::map<std::string, std::string> bindery;
    void restore() {
        for (const auto& [f, bytes] : bindery) vlfuzz::writeFile(net.serverDir("CORP") + "/bindery/" + f, bytes);
        vlfuzz::removeFiles(box(alice) + "/");
        vlfuzz::removeFiles(box(bob) + "/");
        vlfuzz::removeFiles(nwqueue::directory(net.serverDir("CORP"), queue) + "/");
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(net.serverDir("CORP") + "/SYS/MAIL", ec)) {
            const std::string name = e.path().filename().string();
            if (name != nwnet::hexId(alice) && name != nwnet::hexId(bob) && name != nwnet::hexId(admin))
                std::filesystem::remove_all(e.path(), ec);
        }
    }
};

Net& net() {
    static Net* n = new Net;  // lives as long as the process
    return *n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Net& n = net();
    const auto parts = vlfuzz::splitParts(data, size);
    const uint32_t flags = parts[0].empty() ? 0 : parts[0][0];
    const bool asAdmin = parts[0].size() > 1 && (parts[0][1] & 1);
    n.restore();

    // A fresh session, as a workstation's login makes it: CHALLENGE, then LOGIN.
    nwserve::Peer peer;
    nwwire::ClientLogin login("CORP", "FUZZ", 0, nwlayout::kTypeUser, asAdmin ? "ADMIN" : "ALICE");
    const nwserve::Outcome challenge = n.server->handle(
        "CORP", nwwire::buildFrame(nwwire::kChallenge, 0, 1, login.challengeRequest(), nullptr), peer);
    const auto challengeBody = nwwire::payloadOf(challenge.reply);
    std::vector<uint8_t> request;
    if (challengeBody.empty() || challengeBody[0] != 0 ||
        !login.loginRequest(challengeBody.subspan(1), asAdmin ? "admin pw" : "alice pw", request))
        std::abort();
    const nwserve::Outcome in =
        n.server->handle("CORP", nwwire::buildFrame(nwwire::kLogin, 0, 2, request, nullptr), peer);
    const auto body = nwwire::payloadOf(in.reply);
    uint32_t connection = 0;
    nwwire::Secret secret;
    if (body.empty() || body[0] != 0 || !login.finish(body.subspan(1), connection, secret)) std::abort();
    uint64_t sequence = 0;

    nwwire::FrameReader reader;
    for (std::size_t i = 1; i < parts.size() && i <= kMaxChunks; ++i) {
        if (!reader.feed(parts[i])) break;
        std::vector<uint8_t> frame;
        bool closed = false;
        while (!closed && reader.next(frame)) {
            nwwire::Header h;
            if (nwwire::parseHeader(frame, h) != nwwire::HeaderCheck::Ok) std::abort();  // the reader let it by
            if (flags >> (i - 1) & 1) {
                const auto payload = nwwire::payloadOf(frame);
                std::vector<uint8_t> fields(payload.begin(), payload.end());
                ++sequence;
                if (h.type == nwwire::kSetPassword) {
                    // type, name, then the block: sealed as the transport seals it.
                    nwwire::Reader r(fields);
                    r.u16();
                    r.text();
                    const std::size_t at = fields.size() - r.rest().size();
                    if (r.ok() && fields.size() - at == nwwire::kSealedSize)
                        nwwire::sealPasswords(secret, connection, sequence, {fields.data() + at, nwwire::kSealedSize});
                }
                frame = nwwire::buildFrame(h.type, connection, sequence, fields, &secret);
            }
            const nwserve::Outcome out = n.server->handle("CORP", frame, peer);
            closed = out.close;
            if (!out.reply.empty() && nwwire::parseHeader(out.reply, h) != nwwire::HeaderCheck::Ok) std::abort();
        }
        if (closed) break;
    }
    n.server->expire();
    return 0;
}
