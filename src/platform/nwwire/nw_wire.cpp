/*
 * Builds, splits and checks the big-endian frames, and reads and writes the fields inside their
 * payloads. buildFrame lays out header, payload and tag in one buffer, and verifyTag recomputes
 * the tag over everything but the last 32 bytes. On the receiving side FrameReader collects stream
 * bytes and parses the header again on each call, so its only state is the buffer and the failed
 * flag. It checks headers but not tags, so the caller runs verifyTag on a frame that next()
 * returns.
 */
#include "platform/nwwire/nw_wire.h"

#include <algorithm>
#include <cstring>

#include "platform/nwshell/nw_host.h"

namespace nwwire {

namespace {
constexpr uint8_t kMagic[2] = {'V', 'N'};

void put32(uint8_t* p, uint32_t v) {
    // Filled from the last byte back while v shifts right, so 0x1234 becomes 00 00 12 34.
    for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
uint64_t get(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

HeaderCheck parseHeader(std::span<const uint8_t> b, Header& out) {
    // Each field is judged as soon as it is there, so garbage fails at its first bytes.
    const std::size_t n = std::min(b.size(), kHeaderSize);
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 2); ++i)
        if (b[i] != kMagic[i]) return HeaderCheck::Bad;
    if (n > 2 && (b[2] == 0 || b[2] > kVersion)) return HeaderCheck::Bad;
    // A length above 65536 is refused once eight bytes are there, so wanted() can't ask for more
    // than kMaxFrame.
    if (n >= 8 && get(&b[4], 4) > kMaxPayload) return HeaderCheck::Bad;
    for (std::size_t i = 12; i < std::min<std::size_t>(n, 16); ++i)
        if (b[i] != 0) return HeaderCheck::Bad;
    if (n < kHeaderSize) return HeaderCheck::NeedMore;
    out.version = b[2];
    out.type = b[3];
    out.length = static_cast<uint32_t>(get(&b[4], 4));
    out.connection = static_cast<uint32_t>(get(&b[8], 4));
    out.sequence = get(&b[16], 8);
    return HeaderCheck::Ok;
}

std::vector<uint8_t> buildFrame(uint8_t type, uint32_t connection, uint64_t sequence,
                                std::span<const uint8_t> payload, const Secret* secret) {
    if (payload.size() > kMaxPayload) return {};
    // The zero fill matters: parseHeader refuses a frame whose bytes 12 to 15 aren't zero, and a
    // frame without a secret keeps zeros as its tag. A 100-byte payload gives 24 + 100 + 32 = 156
    // bytes.
    std::vector<uint8_t> f(kHeaderSize + payload.size() + kTagSize, 0);
    f[0] = kMagic[0];
    f[1] = kMagic[1];
    f[2] = kVersion;
    f[3] = type;
    put32(&f[4], static_cast<uint32_t>(payload.size()));
    put32(&f[8], connection);
    put64(&f[16], sequence);
    if (!payload.empty()) std::memcpy(&f[kHeaderSize], payload.data(), payload.size());
    if (secret) {
        // The tag covers the header too, so a changed type, connection or sequence fails verifyTag
        // just as a changed payload does.
        const std::size_t signedBytes = kHeaderSize + payload.size();
        if (!nwhost::hmacSha256(*secret, {f.data(), signedBytes},
                                std::span<uint8_t, kTagSize>(f.data() + signedBytes, kTagSize)))
            return {};
    }
    return f;
}

std::span<const uint8_t> payloadOf(std::span<const uint8_t> frame) {
    // The payload's length comes from the span's size, not from the header, so the span must hold
    // exactly one frame, as next() delivers it.
    if (frame.size() < kHeaderSize + kTagSize) return {};
    return frame.subspan(kHeaderSize, frame.size() - kHeaderSize - kTagSize);
}

bool equalConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    uint8_t d = 0;
    // Differences are gathered with OR and the loop runs to the end, so the time taken doesn't
    // tell where the first mismatch is.
    for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<uint8_t>(a[i] ^ b[i]);
    return d == 0;
}

bool verifyTag(std::span<const uint8_t> frame, const Secret& secret) {
    if (frame.size() < kHeaderSize + kTagSize) return false;
    const std::size_t signedBytes = frame.size() - kTagSize;
    std::array<uint8_t, kTagSize> tag{};
    if (!nwhost::hmacSha256(secret, frame.first(signedBytes), tag)) return false;
    return equalConstantTime(tag, frame.subspan(signedBytes));
}

bool FrameReader::feed(std::span<const uint8_t> bytes) {
    if (failed_) return false;
    // The caller reads no more than wanted(); a longer feed is taken in pieces.
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    Header h;
    if (parseHeader(buffer_, h) == HeaderCheck::Bad) {
        failed_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
    }
    return !failed_;
}

std::size_t FrameReader::wanted() const {
    if (failed_) return 0;
    Header h;
    // A bad header has already set failed_, so this is NeedMore with fewer than 24 bytes held, and
    // the subtraction can't wrap. With a header announcing 100 bytes and nothing after it, the
    // lines below give 156 - 24 = 132.
    if (parseHeader(buffer_, h) != HeaderCheck::Ok) return kHeaderSize - buffer_.size();
    const std::size_t size = frameSize(h);
    return size > buffer_.size() ? size - buffer_.size() : 0;
}

bool FrameReader::next(std::vector<uint8_t>& frame) {
    Header h;
    if (failed_ || parseHeader(buffer_, h) != HeaderCheck::Ok) return false;
    const std::size_t size = frameSize(h);
    if (buffer_.size() < size) return false;
    frame.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
    // What follows must be a frame's beginning too.
    if (parseHeader(buffer_, h) == HeaderCheck::Bad) {
        failed_ = true;
        buffer_.clear();
    }
    // The frame taken out is whole, so the result is true even when the bytes behind it have just
    // failed the stream; the next call then returns false.
    return true;
}

bool Reader::need(std::size_t n) {
    // pos_ never passes the end, so the remainder can't wrap, while pos_ + n could overflow. A
    // failure sticks: later reads give zero or empty, so a caller can read a whole set of fields
    // and test ok() once.
    if (!ok_ || n > data_.size() - pos_) ok_ = false;
    return ok_;
}
uint8_t Reader::u8() { return need(1) ? data_[pos_++] : 0; }
uint16_t Reader::u16() {
    if (!need(2)) return 0;
    const auto v = static_cast<uint16_t>(get(&data_[pos_], 2));
    pos_ += 2;
    return v;
}
uint32_t Reader::u32() {
    if (!need(4)) return 0;
    const auto v = static_cast<uint32_t>(get(&data_[pos_], 4));
    pos_ += 4;
    return v;
}
uint64_t Reader::u64() {
    if (!need(8)) return 0;
    const uint64_t v = get(&data_[pos_], 8);
    pos_ += 8;
    return v;
}
std::span<const uint8_t> Reader::bytes(std::size_t n) {
    if (!need(n)) return {};
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
}
std::string Reader::text() {
    const std::size_t n = u8();
    // A length byte larger than what remains gives an empty text and a failed reader, not a
    // shortened text.
    const auto b = bytes(n);
    return std::string(b.begin(), b.end());
}
std::span<const uint8_t> Reader::rest() { return bytes(ok_ ? data_.size() - pos_ : 0); }

Writer& Writer::u8(uint8_t v) {
    out_.push_back(v);
    return *this;
}
// Each wider write splits into halves, high half first, down to u8, which yields the big-endian
// order get() expects.
Writer& Writer::u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
Writer& Writer::u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
Writer& Writer::u64(uint64_t v) { return u32(static_cast<uint32_t>(v >> 32)).u32(static_cast<uint32_t>(v)); }
Writer& Writer::text(std::string_view s) {
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    u8(static_cast<uint8_t>(n));
    out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    return *this;
}
Writer& Writer::bytes(std::span<const uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}

}  // namespace nwwire
