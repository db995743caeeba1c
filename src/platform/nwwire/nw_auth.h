// The login and the password change on the wire (docs/nwserver.md, Authentication):
// a challenge-response in the manner of SCRAM (RFC 5802, SHA-256) over the bindery's
// PBKDF2 hash, so that neither the password nor the session secret ever travels;
// the secret is derived on both ends (HKDF, RFC 5869). A password change carries its
// passwords sealed under a key of the session.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nwwire/nw_wire.h"

namespace nwwire {

constexpr std::size_t kNonceSize = 32;
constexpr std::size_t kSaltSize = 16;  // the bindery's salts
constexpr std::size_t kProofSize = 32;
// The bindery's bounds for a stored hash's iteration count. A workstation holds a
// server to them too, so that a hostile server cannot make it hash for hours.
constexpr uint32_t kMinIterations = 1000;
constexpr uint32_t kMaxIterations = 10000000;
constexpr bool usableIterations(uint32_t n) { return n >= kMinIterations && n <= kMaxIterations; }
// SET_PASSWORD's sealed block: the old and the new password as texts, zero-padded,
// so that its length tells nothing of theirs.
constexpr std::size_t kSealedSize = 2 * 256;

using Key = std::array<uint8_t, 32>;
using Nonce = std::array<uint8_t, kNonceSize>;
using Salt = std::array<uint8_t, kSaltSize>;

// HKDF-SHA256 (RFC 5869): out.size() at most 255 * 32 bytes.
bool hkdfExtract(std::span<const uint8_t> salt, std::span<const uint8_t> ikm, Key& prk);
bool hkdfExpand(const Key& prk, std::span<const uint8_t> info, std::span<uint8_t> out);

// SCRAM's keys from the salted password (the bindery's stored hash).
struct ScramKeys {
    Key clientKey{};
    Key storedKey{};
    Key serverKey{};
    ~ScramKeys();
};
bool scramKeys(const Key& saltedPassword, ScramKeys& out);
// ClientProof = ClientKey XOR HMAC(StoredKey, AuthMessage).
bool clientProof(const ScramKeys& keys, std::span<const uint8_t> authMessage, Key& proof);
// ServerSignature = HMAC(ServerKey, AuthMessage).
bool serverSignature(const ScramKeys& keys, std::span<const uint8_t> authMessage, Key& signature);

// What a login's proofs and secret are bound to: who logs in where, and both nonces.
struct LoginParams {
    std::string server;
    std::string station;
    uint8_t slot = 0;
    uint16_t type = 0;
    std::string name;
    Salt salt{};
    uint32_t iterations = 0;
    Nonce serverNonce{};
    Nonce clientNonce{};
};
std::vector<uint8_t> authMessage(const LoginParams& p);
// The session secret, from both nonces and the salted password.
bool sessionSecret(const Key& saltedPassword, const LoginParams& p, Secret& out);

// The workstation's half of a login: the CHALLENGE request, the LOGIN request made
// from its answer, and the LOGIN answer checked.
class ClientLogin {
public:
    ClientLogin(std::string_view server, std::string_view station, uint8_t slot, uint16_t type, std::string_view name);
    ~ClientLogin();
    ClientLogin(const ClientLogin&) = delete;
    ClientLogin& operator=(const ClientLogin&) = delete;

    std::vector<uint8_t> challengeRequest() const;
    // From the CHALLENGE answer (after its completion code): the LOGIN payload.
    // False for an answer that is not one or an iteration count outside the bounds
    // (nothing is hashed then).
    bool loginRequest(std::span<const uint8_t> challengeBody, std::string_view password, std::vector<uint8_t>& out);
    // From a successful LOGIN answer (after its completion code): false unless the
    // server proved it holds the password's hash too.
    bool finish(std::span<const uint8_t> loginBody, uint32_t& connection, Secret& secret);

private:
    LoginParams p_;
    Key salted_{};
    bool proved_ = false;
};

// SET_PASSWORD's passwords sealed for one request: XOR with an HMAC-SHA256 keystream
// under a key derived from the session secret and bound to the connection and the
// frame's sequence number, which the session takes only once; the frame's tag makes
// it tamper-proof. Sealing again opens.
bool sealPasswords(const Secret& secret, uint32_t connection, uint64_t sequence, std::span<uint8_t> block);
// The sealed block for two passwords (each cut to 255 bytes).
std::vector<uint8_t> passwordBlock(std::string_view oldPassword, std::string_view newPassword);
// The two passwords of an opened block; false when it is not one.
bool passwordsOf(std::span<const uint8_t> block, std::string& oldPassword, std::string& newPassword);

}  // namespace nwwire
