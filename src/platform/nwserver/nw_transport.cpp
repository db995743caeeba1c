/*
 * Turns each request into one frame, sends it and blocks until its reply has come or the timeout
 * has passed. The request methods only lay out their payload; call numbers and signs it, and
 * exchange does the sending and checks the reply. HELLO and the two login frames go unsigned with
 * connection 0, while signed requests need the connection and secret that login or useSession
 * stored. The secret, connection and sequence number are plain members without a lock, so one
 * transport carries one request at a time.
 */
#include "platform/nwserver/nw_transport.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwwire/nw_auth.h"

namespace nwserve {

Transport::~Transport() {
    close();
    nwhost::secureZero(secret_.data(), secret_.size());
}

bool Transport::connect(const std::string& address, int port, std::string& error) {
    return stream_.connect(address, port, error);
}

void Transport::close() { stream_.close(); }

// sequence is the last number used, not the next: given 7 and no sequence source, the next request
// goes out as 8.
void Transport::useSession(uint32_t connection, const nwwire::Secret& secret, uint64_t sequence) {
    connection_ = connection;
    secret_ = secret;
    sequence_ = sequence;
}

bool Transport::sendBytes(std::span<const uint8_t> bytes) { return stream_.sendAll(bytes); }

bool Transport::receiveFrame(std::vector<uint8_t>& frame) {
    nwwire::FrameReader reader;
    // One deadline covers the whole frame, not each read: with 30000 ms allowed and the first
    // piece in after 12000, the rest has 18000 left.
    const uint64_t deadline = nwhost::steadyMilliseconds() + static_cast<uint64_t>(timeoutMs_);
    uint8_t buffer[16384];
    for (;;) {
        if (reader.next(frame)) return true;
        const uint64_t now = nwhost::steadyMilliseconds();
        // Tested before the subtraction below, because the difference is unsigned and would wrap
        // once the deadline had passed.
        if (now >= deadline) return false;
        const std::size_t want = std::min(reader.wanted(), sizeof buffer);
        const int64_t n = stream_.receive({buffer, want}, static_cast<int>(deadline - now));
        if (n <= 0 || !reader.feed({buffer, static_cast<std::size_t>(n)})) return false;
    }
}

namespace {
RequestHook& requestHook() {
    static RequestHook hook;
    return hook;
}
}  // namespace

RequestHook setRequestHook(RequestHook hook) { return std::exchange(requestHook(), std::move(hook)); }

// Every failure gives a Reply with ok false; unless the server answered REFUSED, its code also
// stays at the initial FFh. A caller must therefore look at ok before it trusts code or body.
Reply Transport::exchange(const std::vector<uint8_t>& frame, uint8_t type, bool signedReply) {
    Reply r;
    if (requestHook()) requestHook()(type);
    std::vector<uint8_t> in;
    if (frame.empty() || !sendBytes(frame) || !receiveFrame(in)) return r;
    nwwire::Header h;
    // The reply must repeat the number in sequence_, so a late answer to an earlier request is not
    // taken for this one's.
    if (nwwire::parseHeader(in, h) != nwwire::HeaderCheck::Ok || h.version != nwwire::kVersion ||
        h.sequence != sequence_)
        return r;
    const auto body = nwwire::payloadOf(in);
    if (body.empty()) return r;
    // REFUSED is accepted before any tag is checked, even for a signed request. It sets refused
    // and code but leaves ok false, so it never passes for a verified answer.
    if (h.type == (nwwire::kRefused | nwwire::kReply)) {
        r.refused = true;
        r.code = body[0];
        return r;
    }
    if (h.type != (type | nwwire::kReply) || (signedReply && !nwwire::verifyTag(in, secret_))) return r;
    r.ok = true;
    r.code = body[0];
    // The first payload byte is the completion code; body holds only what follows and may be
    // empty.
    r.body.assign(body.begin() + 1, body.end());
    return r;
}

bool Transport::hello(std::string& server, std::array<uint8_t, 12>& address) {
    ++sequence_;
    const Reply r = exchange(nwwire::buildFrame(nwwire::kHello, 0, sequence_, {}, nullptr), nwwire::kHello, false);
    nwwire::Reader in(r.body);
    const uint8_t version = in.u8();
    server = in.text();
    const auto a = in.bytes(address.size());
    // The fields were read before the reply was judged, so server may have been overwritten even
    // when this returns false; address is written only on success. Bytes left over after the
    // address also make the answer fail.
    if (!r.ok || r.code != 0 || version != nwwire::kVersion || !in.atEnd()) return false;
    std::copy(a.begin(), a.end(), address.begin());
    return true;
}

uint8_t Transport::login(std::string_view server, std::string_view station, int slot, uint16_t type,
                         std::string_view name, std::string_view password) {
    // CHALLENGE, then LOGIN with the proof: the password stays here, and the secret
    // is derived on both ends instead of being sent.
    nwwire::ClientLogin login(server, station, static_cast<uint8_t>(slot), type, name);
    // The login frames count on sequence_ directly and do not draw from the shared sequence
    // source, which serves signed requests.
    ++sequence_;
    const Reply challenge = exchange(nwwire::buildFrame(nwwire::kChallenge, 0, sequence_, login.challengeRequest(), nullptr),
                                     nwwire::kChallenge, false);
    if (!challenge.ok) return nwcc::kFailure;
    // A code the server gave is passed on as it is; kFailure stands for a missing or unusable
    // reply.
    if (challenge.code != nwcc::kOk) return challenge.code;
    std::vector<uint8_t> request;
    if (!login.loginRequest(challenge.body, password, request)) return nwcc::kFailure;
    ++sequence_;
    const Reply r = exchange(nwwire::buildFrame(nwwire::kLogin, 0, sequence_, request, nullptr), nwwire::kLogin, false);
    if (!r.ok) return nwcc::kFailure;
    if (r.code != nwcc::kOk) return r.code;
    uint32_t connection = 0;
    nwwire::Secret secret{};
    // A server that cannot prove it holds the password's hash is not the server.
    if (!login.finish(r.body, connection, secret)) return nwcc::kFailure;
    // Connection and secret change only now, so a login that failed earlier leaves the previous
    // ones in place, though sequence_ has moved on.
    connection_ = connection;
    secret_ = secret;
    nwhost::secureZero(secret.data(), secret.size());
    // The session counts afresh: without a sequence source its first signed request carries 1.
    sequence_ = 0;
    return nwcc::kOk;
}

uint64_t Transport::takeSequence() {
    // The number is stored as well as returned, because exchange compares the reply's number with
    // sequence_.
    sequence_ = nextSequence_ ? nextSequence_() : sequence_ + 1;
    return sequence_;
}

Reply Transport::call(uint8_t type, std::span<const uint8_t> payload) {
    const uint64_t sequence = takeSequence();
    return exchange(nwwire::buildFrame(type, connection_, sequence, payload, &secret_), type, true);
}

Reply Transport::netware(uint8_t function, std::span<const uint8_t> request, uint16_t room) {
    nwwire::Writer w;
    w.u8(function).u16(room).bytes(request);
    return call(nwwire::kNetWare, w.data());
}

// Does not go through call, which would take a number of its own: the sequence the block is sealed
// for must be the one in the frame that carries it.
Reply Transport::setPassword(uint16_t type, std::string_view name, std::string_view oldPassword,
                             std::string_view newPassword) {
    // The passwords sealed for the sequence number this request goes with.
    const uint64_t sequence = takeSequence();
    std::vector<uint8_t> block = nwwire::passwordBlock(oldPassword, newPassword);
    nwwire::Writer w;
    w.u16(type).text(name);
    const bool sealed = nwwire::sealPasswords(secret_, connection_, sequence, block);
    w.bytes(block);
    // Wiped before the result is tested, so the block is cleared when sealing failed too. In that
    // case nothing is sent, and the sequence number is already spent.
    nwhost::secureZero(block.data(), block.size());
    if (!sealed) return {};
    return exchange(nwwire::buildFrame(nwwire::kSetPassword, connection_, sequence, w.data(), &secret_),
                    nwwire::kSetPassword, true);
}

Reply Transport::open(std::string_view path, DosAccess access, DosShare share) {
    nwwire::Writer w;
    w.u8(static_cast<uint8_t>(access)).u8(static_cast<uint8_t>(share)).text(path);
    return call(nwwire::kOpen, w.data());
}

Reply Transport::create(uint8_t kind, std::string_view path) {
    nwwire::Writer w;
    w.u8(kind).text(path);
    return call(nwwire::kCreate, w.data());
}

Reply Transport::read(uint32_t handle, uint64_t offset, uint32_t count) {
    nwwire::Writer w;
    w.u32(handle).u64(offset).u32(count);
    return call(nwwire::kRead, w.data());
}

Reply Transport::write(uint32_t handle, uint64_t offset, std::span<const uint8_t> data) {
    nwwire::Writer w;
    w.u32(handle).u64(offset).bytes(data);
    return call(nwwire::kWrite, w.data());
}

Reply Transport::closeFile(uint32_t handle) {
    nwwire::Writer w;
    w.u32(handle);
    return call(nwwire::kClose, w.data());
}

Reply Transport::size(uint32_t handle) {
    nwwire::Writer w;
    w.u32(handle);
    return call(nwwire::kSize, w.data());
}

Reply Transport::remove(std::string_view path) {
    nwwire::Writer w;
    w.text(path);
    return call(nwwire::kDelete, w.data());
}

Reply Transport::rename(std::string_view from, std::string_view to) {
    nwwire::Writer w;
    w.text(from).text(to);
    return call(nwwire::kRename, w.data());
}

Reply Transport::replace(std::string_view from, std::string_view to) {
    nwwire::Writer w;
    w.text(from).text(to);
    return call(nwwire::kReplace, w.data());
}

Reply Transport::search(std::string_view pattern, uint8_t attributes, uint32_t index) {
    nwwire::Writer w;
    w.text(pattern).u8(attributes).u32(index);
    return call(nwwire::kSearch, w.data());
}

// Reads the first four body bytes, high byte first: 00 00 01 02 gives 258. A failed or short reply
// gives 0. The bytes are widened to uint32_t before shifting, since a top byte of 80h or more
// would otherwise reach an int's sign bit.
uint32_t handleOf(const Reply& r) {
    if (!r.ok || r.code != 0 || r.body.size() < 4) return 0;
    return (uint32_t{r.body[0]} << 24) | (uint32_t{r.body[1]} << 16) | (uint32_t{r.body[2]} << 8) | r.body[3];
}

}  // namespace nwserve
