#include "platform/nwshell/nw_records.h"

#include <array>

#include "platform/dos/dos_faults.h"

namespace nwrec {

namespace {
const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
    crc = ~crc;
    for (uint8_t b : data) crc = crcTable()[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool RecordFile::open(const std::string& path, bool create) {
    // Only the open that makes the file is a create.
    if (create && DOSFAULTSACTIVE() && !nwhost::isFile(path) && DOSFAULTPOINT(DosFaultOp::Create) != DosFault::None)
        return false;
    return file_.open(path, create);
}

uint32_t RecordFile::count() const {
    // A record appended by a write still in progress counts: its first copy may be
    // all that is there yet.
    return static_cast<uint32_t>((file_.size() + slotSize() - 1) / slotSize());
}

// Copy layout: generation (4), CRC of generation and body (4), body.
bool RecordFile::pickCopy(const uint8_t* slot, std::span<uint8_t> body, uint32_t* gen, int* which) const {
    const std::size_t copySize = 8 + bodySize_;
    uint32_t bestGen = 0;
    int best = -1;
    for (int c = 0; c < 2; ++c) {
        const uint8_t* copy = slot + c * copySize;
        const uint32_t g = load32(copy);
        if (g == 0) continue;
        uint32_t crc = crc32({copy, 4});
        crc = crc32({copy + 8, bodySize_}, crc);
        if (crc != load32(copy + 4)) continue;
        if (best < 0 || g > bestGen) {
            bestGen = g;
            best = c;
        }
    }
    if (gen) *gen = bestGen;
    if (which) *which = best;
    if (best < 0) return false;
    if (!body.empty()) std::memcpy(body.data(), slot + best * copySize + 8, bodySize_);
    return true;
}

bool RecordFile::read(uint32_t index, std::span<uint8_t> body) const {
    if (body.size() != bodySize_) return false;
    std::vector<uint8_t> slot(slotSize());
    if (!file_.readAt(uint64_t{index} * slotSize(), slot)) return false;
    return pickCopy(slot.data(), body, nullptr, nullptr);
}

bool RecordFile::write(uint32_t index, std::span<const uint8_t> body) {
    if (body.size() != bodySize_) return false;
    std::vector<uint8_t> slot(slotSize());
    if (!file_.readAt(uint64_t{index} * slotSize(), slot)) return false;
    uint32_t gen = 0;
    int newest = -1;
    pickCopy(slot.data(), {}, &gen, &newest);
    const int target = newest == 0 ? 1 : 0;
    const std::size_t copySize = 8 + bodySize_;
    std::vector<uint8_t> copy(copySize);
    store32(copy.data(), gen + 1);
    std::memcpy(copy.data() + 8, body.data(), bodySize_);
    uint32_t crc = crc32({copy.data(), 4});
    crc = crc32({copy.data() + 8, bodySize_}, crc);
    store32(copy.data() + 4, crc);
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
    records = count();
    std::vector<uint8_t> raw(std::size_t{records} * slotSize());
    std::vector<uint8_t> out(std::size_t{records} * bodySize_, 0);
    if (records == 0 || !file_.readAt(0, raw)) {
        records = 0;
        return {};
    }
    for (uint32_t i = 0; i < records; ++i)
        pickCopy(raw.data() + std::size_t{i} * slotSize(), {out.data() + std::size_t{i} * bodySize_, bodySize_},
                 nullptr, nullptr);
    return out;
}

}  // namespace nwrec
