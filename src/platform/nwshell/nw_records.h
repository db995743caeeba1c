// Files of fixed-size records that are updated crash-safely and can be read while
// they are written. Every record is stored twice, each copy with a generation number
// and a CRC; a write goes to the older copy and is synced before the next write, so a
// torn or interrupted write leaves the other copy intact, and a reader takes the
// newest copy whose CRC holds. Writers serialise through the file's lock.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/nwshell/nw_host.h"

namespace nwrec {

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

constexpr int kLockTimeoutMs = 5000;

class RecordFile {
public:
    explicit RecordFile(std::size_t bodySize) : bodySize_(bodySize) {}
    bool open(const std::string& path, bool create);
    bool isOpen() const { return file_.isOpen(); }
    nwhost::File& file() { return file_; }
    const nwhost::File& file() const { return file_; }
    // Writes made through this object: what a reader that keeps records of its own
    // file compares to see its own changes.
    uint64_t writes() const { return writes_; }

    std::size_t slotSize() const { return 2 * (8 + bodySize_); }
    // False when the record was never written (or both copies are damaged).
    bool read(uint32_t index, std::span<uint8_t> body) const;
    // The caller holds the file's lock.
    bool write(uint32_t index, std::span<const uint8_t> body);
    // Every record that has a valid copy, read in one pass; absent ones are zero.
    std::vector<uint8_t> readAll(uint32_t& records) const;

    template <class T>
    bool get(uint32_t index, T& out) const {
        static_assert(std::is_trivially_copyable_v<T>);
        return read(index, {reinterpret_cast<uint8_t*>(&out), sizeof(T)});
    }
    template <class T>
    bool put(uint32_t index, const T& in) {
        return write(index, {reinterpret_cast<const uint8_t*>(&in), sizeof(T)});
    }
    template <class T>
    std::vector<T> all() const {
        static_assert(std::is_trivially_copyable_v<T>);
        uint32_t n = 0;
        const std::vector<uint8_t> raw = readAll(n);
        std::vector<T> out(n);
        if (n) std::memcpy(out.data(), raw.data(), std::size_t{n} * sizeof(T));
        return out;
    }

private:
    bool copyIntact(const uint8_t* copy) const;
    // Which copy of slot number index, as read, to take: -1 when neither is intact.
    int intactCopy(uint32_t index, const uint8_t* slot) const;
    bool pickCopy(uint32_t index, const uint8_t* slot, std::span<uint8_t> body, uint32_t* gen, int* which) const;
    bool writeCopy(uint64_t at, std::span<const uint8_t> copy);

    std::size_t bodySize_;
    nwhost::File file_;
    uint64_t writes_ = 0;
    mutable std::vector<uint8_t> slot_;  // one slot as read, kept for the next read
    mutable uint32_t allSlots_ = 0;      // slots the last readAll found
    // Every slot as last found intact and the copy taken from it: a slot read again
    // with the same bytes gets the same answer without a CRC.
    mutable std::vector<uint8_t> seen_;
    mutable std::vector<int8_t> seenCopy_;
};

}  // namespace nwrec
