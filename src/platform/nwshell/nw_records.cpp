#include "platform/nwshell/nw_records.h"

#include <array>

#include "platform/dos/dos_faults.h"

namespace nwrec {

namespace {
// Slice-by-8 tables of the reflected CRC-32 (polynomial EDB88320h): table[0] is the
// bytewise table, table[k] advances a byte's contribution by k more bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
const CrcTables& crcTables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (std::size_t k = 1; k < t.size(); ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    return tables;
}

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
    const CrcTables& t = crcTables();
    const uint8_t* p = data.data();
    std::size_t n = data.size();
    crc = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = load32(p) ^ crc, hi = load32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n; ++p, --n) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool RecordFile::open(const std::string& path, bool create) {
    // Only the open that makes the file is a create.
    if (create && DOSFAULTSACTIVE() && !nwhost::isFile(path) && DOSFAULTPOINT(DosFaultOp::Create) != DosFault::None)
        return false;
    return file_.open(path, create);
}

// Copy layout: generation (4), CRC of generation and body (4), body.
bool RecordFile::copyIntact(const uint8_t* copy) const {
    if (load32(copy) == 0) return false;
    const uint32_t crc = crc32({copy + 8, bodySize_}, crc32({copy, 4}));
    return crc == load32(copy + 4);
}

int RecordFile::intactCopy(uint32_t index, const uint8_t* slot) const {
    const std::size_t n = slotSize();
    const std::size_t at = std::size_t{index} * n;
    if (index < seenCopy_.size() && seenCopy_[index] >= 0 && std::memcmp(seen_.data() + at, slot, n) == 0)
        return seenCopy_[index];
    // The newest copy whose CRC holds: only the copies tried are checked, newest first
    // (the first on a tie), so an intact record costs one CRC.
    const std::size_t copySize = 8 + bodySize_;
    const uint32_t g0 = load32(slot), g1 = load32(slot + copySize);
    const int first = g1 > g0 ? 1 : 0;
    int best = -1;
    for (const int c : {first, 1 - first})
        if (copyIntact(slot + c * copySize)) {
            best = c;
            break;
        }
    // Only a slot that holds a record is kept, so what is kept never outgrows the file.
    if (best >= 0) {
        if (index >= seenCopy_.size()) {
            seenCopy_.resize(std::size_t{index} + 1, -1);
            seen_.resize(seenCopy_.size() * n);
        }
        std::memcpy(seen_.data() + at, slot, n);
        seenCopy_[index] = static_cast<int8_t>(best);
    }
    return best;
}

bool RecordFile::pickCopy(uint32_t index, const uint8_t* slot, std::span<uint8_t> body, uint32_t* gen,
                          int* which) const {
    const std::size_t copySize = 8 + bodySize_;
    const int best = intactCopy(index, slot);
    if (gen) *gen = best < 0 ? 0 : load32(slot + best * copySize);
    if (which) *which = best;
    if (best < 0) return false;
    if (!body.empty()) std::memcpy(body.data(), slot + best * copySize + 8, bodySize_);
    return true;
}

bool RecordFile::read(uint32_t index, std::span<uint8_t> body) const {
    if (body.size() != bodySize_) return false;
    slot_.resize(slotSize());
    if (!file_.readAt(uint64_t{index} * slotSize(), slot_)) return false;
    return pickCopy(index, slot_.data(), body, nullptr, nullptr);
}

bool RecordFile::write(uint32_t index, std::span<const uint8_t> body) {
    if (body.size() != bodySize_) return false;
    std::vector<uint8_t> slot(slotSize());
    if (!file_.readAt(uint64_t{index} * slotSize(), slot)) return false;
    uint32_t gen = 0;
    int newest = -1;
    pickCopy(index, slot.data(), {}, &gen, &newest);
    const int target = newest == 0 ? 1 : 0;
    const std::size_t copySize = 8 + bodySize_;
    std::vector<uint8_t> copy(copySize);
    store32(copy.data(), gen + 1);
    std::memcpy(copy.data() + 8, body.data(), bodySize_);
    uint32_t crc = crc32({copy.data(), 4});
    crc = crc32({copy.data() + 8, bodySize_}, crc);
    store32(copy.data() + 4, crc);
    ++writes_;
    const uint64_t at = uint64_t{index} * slotSize() + target * copySize;
    if (writeCopy(at, copy) && DOSFAULTPOINT(DosFaultOp::Sync) == DosFault::None && file_.sync()) return true;
    // How much of the copy reached the disk is unknown, and a write cut short can
    // leave it whole; a reader must not take it for a change that was reported as
    // failed. Without its generation it is no copy, and the other one stands.
    const std::array<uint8_t, 4> none{};
    if (file_.writeAt(at, none)) file_.sync();
    return false;
}

bool RecordFile::writeCopy(uint64_t at, std::span<const uint8_t> copy) {
    switch (DOSFAULTPOINT(DosFaultOp::Write)) {
    case DosFault::None: return file_.writeAt(at, copy);
    case DosFault::ShortWrite: file_.writeAt(at, copy.first(copy.size() / 2)); return false;
    case DosFault::DiskFull:
    case DosFault::IoError: return false;
    }
    return false;
}

std::vector<uint8_t> RecordFile::readAll(uint32_t& records) const {
    // One read where the file has not grown since the last one: room for what was
    // there then and a few more slots, and more only when that comes back full.
    records = 0;
    std::vector<uint8_t> raw((std::size_t{allSlots_} + 4) * slotSize());
    std::size_t got = 0;
    for (;;) {
        const int64_t n = file_.readUpTo(got, std::span(raw).subspan(got));
        if (n < 0) return {};
        got += static_cast<std::size_t>(n);
        if (got < raw.size()) break;
        raw.resize(raw.size() * 2);
    }
    // A record appended by a write still in progress counts: its first copy may be
    // all that is there yet.
    records = static_cast<uint32_t>((got + slotSize() - 1) / slotSize());
    allSlots_ = records;
    raw.resize(std::size_t{records} * slotSize());
    std::vector<uint8_t> out(std::size_t{records} * bodySize_, 0);
    for (uint32_t i = 0; i < records; ++i)
        pickCopy(i, raw.data() + std::size_t{i} * slotSize(), {out.data() + std::size_t{i} * bodySize_, bodySize_},
                 nullptr, nullptr);
    return out;
}

}  // namespace nwrec
