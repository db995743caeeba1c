// The frames between workstations and nwserver: the tag, the header checks, and the
// stream reader fed as a socket delivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex_bytes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwwire/nw_wire.h"

namespace {

using nwtest::bytes;
using nwtest::hex;

TEST(NwWire, TheTagIsHmacSha256) {
    // RFC 4231, test cases 2 and 6, and the empty key, the same on both hosts
    // (OpenSSL natively, CNG under Wine); in turns, so that no key is left behind
    // for the next.
    const std::string longKey(131, '\xaa');
    // The key lengths matter: 4 bytes, none, and 131, which is longer than SHA-256's 64-byte
    // block, so HMAC hashes that key before using it.
    const struct {
        std::string key, data, tag;
    } cases[] = {
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        // Zeroed anew for each case, so a call that reported success without writing would show 64
        // zeros and not the tag of the case before.
        std::array<uint8_t, 32> out{};
        ASSERT_TRUE(nwhost::hmacSha256(bytes(c.key), bytes(c.data), out)) << c.key;
        EXPECT_EQ(hex(out), c.tag) << c.key.size() << "-byte key";
    }
}

TEST(NwWire, ASignedFrameProvesItsSecretAndEveryByte) {
    nwwire::Secret secret{};
    secret[5] = 7;
    const auto payload = bytes("SYS:MAIL\\12A3F\\MAIL.DAT");
    const auto frame = nwwire::buildFrame(nwwire::kOpen, 42, 9, payload, &secret);
    ASSERT_EQ(frame.size(), nwwire::kHeaderSize + payload.size() + nwwire::kTagSize);
    nwwire::Header h;
    ASSERT_EQ(nwwire::parseHeader(frame, h), nwwire::HeaderCheck::Ok);
    EXPECT_EQ(h.type, nwwire::kOpen);
    EXPECT_EQ(h.connection, 42u);
    EXPECT_EQ(h.sequence, 9u);
    EXPECT_EQ(h.length, payload.size());
    const auto got = nwwire::payloadOf(frame);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), payload);
    EXPECT_TRUE(nwwire::verifyTag(frame, secret));

    // Differs from secret in byte 0 alone, 1 against 0.
    nwwire::Secret other = secret;
    other[0] = 1;
    EXPECT_FALSE(nwwire::verifyTag(frame, other));
    // Flips one bit in each byte of header, payload and tag in turn. XOR with a nonzero mask
    // cannot leave a byte as it was, and the fresh copy keeps earlier flips out, so a failure
    // names the one byte that the tag does not cover.
    for (std::size_t i = 0; i < frame.size(); ++i) {
        auto changed = frame;
        changed[i] ^= 0x40;
        EXPECT_FALSE(nwwire::verifyTag(changed, secret)) << "byte " << i;
    }
    // A payload one byte over the limit gives an empty vector, not a shortened frame, so a caller
    // has to check for empty before sending.
    EXPECT_TRUE(nwwire::buildFrame(nwwire::kWrite, 1, 1, std::vector<uint8_t>(nwwire::kMaxPayload + 1), &secret)
                    .empty());
}

TEST(NwWire, AHeaderIsJudgedAsSoonAsItsFieldsArrive) {
    const auto good = nwwire::buildFrame(nwwire::kLogout, 1, 1, {}, nullptr);
    nwwire::Header h;
    struct Case {
        const char* what;
        std::size_t at;
        uint8_t value;
        std::size_t seen;  // bytes that suffice to know
    };
    // Each row spoils one byte of the good frame and shows the parser only the first `seen` bytes.
    // In the length row byte 4 becomes 1 and eight bytes are shown: the answer must be Bad
    // although the header is still incomplete.
    const Case bad[] = {
        {"magic", 0, 'X', 1}, {"magic", 1, 'X', 2},  {"version", 2, 0, 3},
        {"length", 4, 0x01, 8}, {"reserved", 15, 1, 16},
    };
    for (const Case& c : bad) {
        auto f = good;
        f[c.at] = c.value;
        EXPECT_EQ(nwwire::parseHeader({f.data(), c.seen}, h), nwwire::HeaderCheck::Bad) << c.what;
    }
    // These 23 bytes are all good but one header is not yet whole, so the reader must wait.
    // NeedMore and Bad have to stay distinct, or a slow sender would be dropped like a broken one.
    EXPECT_EQ(nwwire::parseHeader({good.data(), 23}, h), nwwire::HeaderCheck::NeedMore);
}

TEST(NwWire, TheReaderTakesAStreamInAnyPiecesAndStopsAtABadOne) {
    nwwire::Secret secret{};
    std::vector<uint8_t> stream;
    for (uint64_t n = 1; n <= 3; ++n) {
        const auto f = nwwire::buildFrame(nwwire::kRead, 5, n, std::vector<uint8_t>(n * 100, 1), &secret);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        nwwire::FrameReader reader;
        std::vector<std::vector<uint8_t>> frames;
        for (std::size_t at = 0; at < stream.size();) {
            // What a socket reader does: never more than the reader wants.
            const std::size_t n = std::min({piece, reader.wanted(), stream.size() - at});
            // If wanted() gave 0 with data still left, `at` would never advance; the assertion
            // ends the test instead of looping for ever.
            ASSERT_GT(n, 0u);
            ASSERT_TRUE(reader.feed({stream.data() + at, n}));
            at += n;
            std::vector<uint8_t> f;
            while (reader.next(f)) frames.push_back(f);
        }
        ASSERT_EQ(frames.size(), 3u) << piece;
        for (const auto& f : frames) EXPECT_TRUE(nwwire::verifyTag(f, secret));
        EXPECT_EQ(reader.pending(), 0u);
    }

    nwwire::FrameReader reader;
    std::vector<uint8_t> junk = stream;
    // The first frame carries 100 bytes, so the size of a frame with length 100 is the offset at
    // which the second one starts.
    junk[nwwire::frameSize({0, 100, 0, 0})] = 'Q';  // the second frame's magic
    EXPECT_TRUE(reader.feed(junk));  // it begins with a good frame
    std::vector<uint8_t> f;
    EXPECT_TRUE(reader.next(f));   // the first frame stands
    EXPECT_FALSE(reader.next(f));  // then nothing more
    // next() returns false both when bytes are missing and when the stream is broken; failed()
    // tells the two apart. The failure also lasts: the good stream fed next is refused.
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.feed(stream));
}

TEST(NwWire, FieldsNeverReadPastTheirPayload) {
    nwwire::Writer w;
    // The numbers hold the bytes 01 to 0F once each, so a swapped or skipped byte changes a value
    // read back.
    w.u8(1).u16(0x0203).u32(0x04050607).u64(0x08090A0B0C0D0E0F).text("NAME");
    nwwire::Reader r(w.data());
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u16(), 0x0203);
    EXPECT_EQ(r.u32(), 0x04050607u);
    EXPECT_EQ(r.u64(), 0x08090A0B0C0D0E0Fu);
    EXPECT_EQ(r.text(), "NAME");
    EXPECT_TRUE(r.atEnd());
    // A read past the end gives 0, which could also be a real value, so only ok() shows that the
    // field was missing.
    EXPECT_EQ(r.u8(), 0);
    EXPECT_FALSE(r.ok());

    // The text comes back empty, not as the two letters that are there.
    const uint8_t shortText[] = {9, 'A', 'B'};  // says nine, has two
    nwwire::Reader s(shortText);
    EXPECT_EQ(s.text(), "");
    EXPECT_FALSE(s.ok());
}

}  // namespace
