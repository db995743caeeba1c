/*
 * Derives login proofs, a session secret and a password seal from a salted password, with
 * HMAC-SHA256 beneath them all. ClientLogin drives the login in a fixed order: challengeRequest,
 * then loginRequest with the answer, then finish with the reply to that. It carries the parameters
 * and the salted password from one step to the next, and both the proofs and the secret cover the
 * same authMessage. The secret that finish yields is what sealPasswords later takes to cover a
 * passwordBlock, and passwordsOf reads such a block once it is opened.
 */
#include "platform/nwwire/nw_auth.h"

#include <algorithm>
#include <cstring>

#include "platform/nwshell/nw_host.h"

namespace nwwire {

namespace {
std::span<const uint8_t> asBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

bool hmac(std::span<const uint8_t> key, std::span<const uint8_t> data, Key& out) {
    return nwhost::hmacSha256(key, data, out);
}

// Labels that keep each derived key to its one use.
constexpr std::string_view kAuthLabel = "VN login 2";
constexpr std::string_view kSecretLabel = "VN session secret";
constexpr std::string_view kSealLabel = "VN set password";
}  // namespace

// The salt is the HMAC key and ikm the data. An empty salt becomes 32 zero bytes, as HKDF defines.
bool hkdfExtract(std::span<const uint8_t> salt, std::span<const uint8_t> ikm, Key& prk) {
    const Key zeros{};
    return hmac(salt.empty() ? std::span<const uint8_t>(zeros) : salt, ikm, prk);
}

// Fills out in 32-byte rounds: 40 bytes take two, the second giving only 8. The size limit keeps
// the one-byte counter from repeating, since round 255 is the last. On false, out may be partly
// written.
bool hkdfExpand(const Key& prk, std::span<const uint8_t> info, std::span<uint8_t> out) {
    if (out.size() > 255 * 32) return false;
    std::vector<uint8_t> input;
    Key t{};
    std::size_t done = 0;
    for (uint8_t i = 1; done < out.size(); ++i) {
        // T(i) = HMAC(PRK, T(i-1) | info | i)
        input.clear();
        if (i > 1) input.assign(t.begin(), t.end());
        input.insert(input.end(), info.begin(), info.end());
        input.push_back(i);
        if (!hmac(prk, input, t)) return false;
        const std::size_t n = std::min(t.size(), out.size() - done);
        std::memcpy(out.data() + done, t.data(), n);
        done += n;
    }
    nwhost::secureZero(t.data(), t.size());
    nwhost::secureZero(input.data(), input.size());
    return true;
}

ScramKeys::~ScramKeys() {
    // Runs on every return path of loginRequest and finish, so failed logins wipe their keys too.
    nwhost::secureZero(clientKey.data(), clientKey.size());
    nwhost::secureZero(storedKey.data(), storedKey.size());
    nwhost::secureZero(serverKey.data(), serverKey.size());
}

bool scramKeys(const Key& saltedPassword, ScramKeys& out) {
    // The order matters: storedKey is the hash of clientKey, which must be filled first.
    return hmac(saltedPassword, asBytes("Client Key"), out.clientKey) &&
           nwhost::sha256(out.clientKey, out.storedKey) && hmac(saltedPassword, asBytes("Server Key"), out.serverKey);
}

// A verifier that holds only storedKey can compute the same signature, XOR it out of the proof and
// check that the result hashes to storedKey.
bool clientProof(const ScramKeys& keys, std::span<const uint8_t> authMessage, Key& proof) {
    Key signature{};
    if (!hmac(keys.storedKey, authMessage, signature)) return false;
    for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = keys.clientKey[i] ^ signature[i];
    return true;
}

bool serverSignature(const ScramKeys& keys, std::span<const uint8_t> authMessage, Key& signature) {
    return hmac(keys.serverKey, authMessage, signature);
}

// Both ends must write the same fields in the same order, or their proofs and secrets differ. Both
// nonces must be in p by then.
std::vector<uint8_t> authMessage(const LoginParams& p) {
    Writer w;
    w.text(kAuthLabel).text(p.server).text(p.station).u8(p.slot).u16(p.type).text(p.name).bytes(p.salt);
    w.u32(p.iterations).bytes(p.serverNonce).bytes(p.clientNonce);
    return std::move(w.data());
}

bool sessionSecret(const Key& saltedPassword, const LoginParams& p, Secret& out) {
    std::array<uint8_t, 2 * kNonceSize> nonces{};
    std::copy(p.serverNonce.begin(), p.serverNonce.end(), nonces.begin());
    std::copy(p.clientNonce.begin(), p.clientNonce.end(), nonces.begin() + kNonceSize);
    Key prk{};
    std::vector<uint8_t> info(kSecretLabel.begin(), kSecretLabel.end());
    const auto message = authMessage(p);
    // The info is the label followed by the whole login message, so a different server, station,
    // slot or name gives a different secret.
    info.insert(info.end(), message.begin(), message.end());
    const bool ok = hkdfExtract(nonces, saltedPassword, prk) && hkdfExpand(prk, info, out);
    nwhost::secureZero(prk.data(), prk.size());
    return ok;
}

ClientLogin::ClientLogin(std::string_view server, std::string_view station, uint8_t slot, uint16_t type,
                         std::string_view name) {
    p_.server = server;
    p_.station = station;
    p_.slot = slot;
    p_.type = type;
    p_.name = name;
}

ClientLogin::~ClientLogin() { nwhost::secureZero(salted_.data(), salted_.size()); }

std::vector<uint8_t> ClientLogin::challengeRequest() const {
    Writer w;
    w.text(p_.server).u16(p_.type).text(p_.name);
    return std::move(w.data());
}

bool ClientLogin::loginRequest(std::span<const uint8_t> challengeBody, std::string_view password,
                               std::vector<uint8_t>& out) {
    Reader in(challengeBody);
    const auto salt = in.bytes(kSaltSize);
    p_.iterations = in.u32();
    const auto nonce = in.bytes(kNonceSize);
    // Checked before PBKDF2 runs: a count of 999 is refused, 1000 is accepted.
    if (!in.atEnd() || !usableIterations(p_.iterations)) return false;
    std::copy(salt.begin(), salt.end(), p_.salt.begin());
    std::copy(nonce.begin(), nonce.end(), p_.serverNonce.begin());
    // The client nonce must be drawn before authMessage reads p_ below; salted_ stays for finish.
    if (!nwhost::randomBytes(p_.clientNonce) || !nwhost::pbkdf2Sha256(password, p_.salt, p_.iterations, salted_))
        return false;
    ScramKeys keys;
    Key proof{};
    if (!scramKeys(salted_, keys) || !clientProof(keys, authMessage(p_), proof)) return false;
    Writer w;
    w.text(p_.server).text(p_.station).u8(p_.slot).u16(p_.type).text(p_.name).bytes(p_.clientNonce).bytes(proof);
    out = std::move(w.data());
    proved_ = true;
    return true;
}

bool ClientLogin::finish(std::span<const uint8_t> loginBody, uint32_t& connection, Secret& secret) {
    Reader in(loginBody);
    const uint32_t number = in.u32();
    const auto signature = in.bytes(kProofSize);
    ScramKeys keys;
    Key expected{};
    // The server's signature is compared before the secret is derived, so a wrong one leaves
    // secret and connection untouched.
    if (!proved_ || !in.atEnd() || !scramKeys(salted_, keys) || !serverSignature(keys, authMessage(p_), expected) ||
        !equalConstantTime(expected, signature) || !sessionSecret(salted_, p_, secret))
        return false;
    connection = number;
    return true;
}

// Each 32-byte piece gets its own keystream from connection, sequence and piece number: a 512-byte
// block takes pieces 0 to 15. Opening needs the same connection and sequence. On false, block may
// be partly changed.
bool sealPasswords(const Secret& secret, uint32_t connection, uint64_t sequence, std::span<uint8_t> block) {
    Key key{};
    if (!hkdfExpand(secret, asBytes(kSealLabel), key)) return false;
    Key stream{};
    bool ok = true;
    for (uint32_t i = 0; ok && i * stream.size() < block.size(); ++i) {
        Writer counter;
        counter.u32(connection).u64(sequence).u32(i);
        ok = hmac(key, counter.data(), stream);
        const std::size_t at = i * stream.size();
        for (std::size_t j = 0; ok && j < stream.size() && at + j < block.size(); ++j) block[at + j] ^= stream[j];
    }
    nwhost::secureZero(key.data(), key.size());
    nwhost::secureZero(stream.data(), stream.size());
    return ok;
}

std::vector<uint8_t> passwordBlock(std::string_view oldPassword, std::string_view newPassword) {
    Writer w;
    w.text(oldPassword).text(newPassword);
    std::vector<uint8_t>& out = w.data();
    // Fills the rest with zeros, which passwordsOf insists on.
    out.resize(kSealedSize, 0);
    return std::move(out);
}

// Both strings are assigned before the padding is checked, so use them only when this returns
// true.
bool passwordsOf(std::span<const uint8_t> block, std::string& oldPassword, std::string& newPassword) {
    if (block.size() != kSealedSize) return false;
    Reader in(block);
    oldPassword = in.text();
    newPassword = in.text();
    const auto padding = in.rest();
    return in.ok() && std::all_of(padding.begin(), padding.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace nwwire
