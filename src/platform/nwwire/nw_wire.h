// The frames between workstations and nwserver (docs/nwserver.md): a 24-byte header,
// the payload and a 32-byte HMAC-SHA256 tag keyed with the connection's session
// secret. Frames come from the network, so every read is bounded by what arrived.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nwwire {

// 2: the login by challenge and proof, the password change sealed.
constexpr uint8_t kVersion = 2;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kTagSize = 32;
constexpr std::size_t kSecretSize = 32;
constexpr std::size_t kMaxPayload = 65536;
constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload + kTagSize;
// The most a READ asks for or a WRITE carries: what fits a payload with its fields.
constexpr std::size_t kMaxData = 60 * 1024;

using Secret = std::array<uint8_t, kSecretSize>;

enum Type : uint8_t {
    kLogin = 0x01,
    kLogout = 0x02,
    kNetWare = 0x03,
    kSetPassword = 0x04,
    kHello = 0x05,
    kChallenge = 0x06,
    kOpen = 0x10,
    kCreate = 0x11,
    kRead = 0x12,
    kWrite = 0x13,
    kLock = 0x14,
    kClose = 0x15,
    kDelete = 0x16,
    kRename = 0x17,
    kSearch = 0x18,
    kSize = 0x19,
    kReplace = 0x1A,
    kRefused = 0x7F,
};
constexpr uint8_t kReply = 0x80;

// CREATE's kinds.
enum CreateKind : uint8_t { kCreateTruncate = 0, kCreateNew = 1, kCreateUnique = 2 };

struct Header {
    uint8_t type = 0;
    uint32_t length = 0;  // payload bytes
    uint32_t connection = 0;
    uint64_t sequence = 0;
    uint8_t version = kVersion;
};

enum class HeaderCheck { NeedMore, Bad, Ok };
// Reads the header at the start of bytes: NeedMore while fewer than kHeaderSize
// bytes are there, Bad for a wrong magic, version, reserved field or length. An
// older version (1 .. kVersion) parses, so that its peer can be told REFUSED rather
// than cut off; whoever answers a frame checks its version.
HeaderCheck parseHeader(std::span<const uint8_t> bytes, Header& out);
constexpr std::size_t frameSize(const Header& h) { return kHeaderSize + h.length + kTagSize; }

// A whole frame; the tag is the HMAC of everything before it under secret, or zeros
// when secret is null (HELLO, CHALLENGE, LOGIN, their replies, REFUSED). Empty when the payload is too long.
std::vector<uint8_t> buildFrame(uint8_t type, uint32_t connection, uint64_t sequence,
                                std::span<const uint8_t> payload, const Secret* secret);
// A frame of frameSize(header) bytes whose header parsed: its payload.
std::span<const uint8_t> payloadOf(std::span<const uint8_t> frame);
// True when the frame's tag is the HMAC under secret (compared in constant time).
bool verifyTag(std::span<const uint8_t> frame, const Secret& secret);
bool equalConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b);

// Assembles frames from a byte stream; a bad header fails it for good (the connection
// is then closed). A caller that feeds at most wanted() bytes at a time never has it
// hold more than one frame.
class FrameReader {
public:
    // Takes what arrived; false once the stream is bad.
    bool feed(std::span<const uint8_t> bytes);
    // The next whole frame, if there is one.
    bool next(std::vector<uint8_t>& frame);
    bool failed() const { return failed_; }
    // Bytes of a frame begun but not finished.
    std::size_t pending() const { return buffer_.size(); }
    // How many bytes the reader wants at most right now (never past one frame).
    std::size_t wanted() const;

private:
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
};

// Payload fields, big-endian; texts are a length byte and that many bytes.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    std::string text();
    std::span<const uint8_t> bytes(std::size_t n);
    std::span<const uint8_t> rest();
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && pos_ == data_.size(); }

private:
    bool need(std::size_t n);
    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

class Writer {
public:
    Writer& u8(uint8_t v);
    Writer& u16(uint16_t v);
    Writer& u32(uint32_t v);
    Writer& u64(uint64_t v);
    // Texts longer than 255 bytes are cut.
    Writer& text(std::string_view s);
    Writer& bytes(std::span<const uint8_t> b);
    std::vector<uint8_t>& data() { return out_; }

private:
    std::vector<uint8_t> out_;
};

}  // namespace nwwire
