#include "platform/nwserver/nw_remote_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos/dos_file.h"
#include "platform/nwwire/nw_wire.h"

namespace nwserve {

namespace {
// Writes go in pieces of whole records, so that an append of many records to another
// user's inbox stays an append of whole records piece by piece.
constexpr std::size_t kRecord = 1096;
constexpr std::size_t kWritePiece = nwwire::kMaxData / kRecord * kRecord;

// A reply's completion code. A request the server took for no session's fails as a
// path on a server the workstation is not logged in to fails locally; one that got no
// good answer as a broken network does.
int codeOf(const Reply& r) {
    if (r.refused) return DOSERR_PATH_NOT_FOUND;
    return r.ok ? int{r.code} : int{DOSERR_GENERAL_FAILURE};
}
uint64_t bigEndianAt(const std::vector<uint8_t>& b, std::size_t at, std::size_t size) {
    uint64_t v = 0;
    for (std::size_t i = at; i < at + size && i < b.size(); ++i) v = v << 8 | b[i];
    return v;
}
uint64_t u64At(const std::vector<uint8_t>& b, std::size_t at) { return bigEndianAt(b, at, 8); }
}  // namespace

RemoteFile::RemoteFile(RemoteFile&& other) noexcept
    : transport_(std::exchange(other.transport_, nullptr)), handle_(other.handle_), position_(other.position_),
      error_(other.error_) {}

RemoteFile& RemoteFile::operator=(RemoteFile&& other) noexcept {
    if (this != &other) {
        close();
        transport_ = std::exchange(other.transport_, nullptr);
        handle_ = other.handle_;
        position_ = other.position_;
        error_ = other.error_;
    }
    return *this;
}

int64_t RemoteFile::read(void* buffer, std::size_t count) {
    if (!transport_) return -1;
    std::size_t done = 0;
    while (done < count) {
        const auto piece = static_cast<uint32_t>(std::min(count - done, nwwire::kMaxData));
        const Reply r = transport_->read(handle_, position_, piece);
        if ((error_ = codeOf(r)) != 0) return done ? static_cast<int64_t>(done) : -1;
        const std::size_t got = std::min(r.body.size(), std::size_t{piece});
        if (got) std::memcpy(static_cast<uint8_t*>(buffer) + done, r.body.data(), got);
        done += got;
        position_ += got;
        if (got < piece) break;  // the end of the file
    }
    return static_cast<int64_t>(done);
}

int64_t RemoteFile::write(const void* buffer, std::size_t count) {
    if (!transport_) return -1;
    if (count == 0) {
        const Reply r = transport_->write(handle_, position_, {});
        return (error_ = codeOf(r)) == 0 ? 0 : -1;
    }
    std::size_t done = 0;
    while (done < count) {
        const std::size_t piece = std::min(count - done, kWritePiece);
        const Reply r = transport_->write(handle_, position_, {static_cast<const uint8_t*>(buffer) + done, piece});
        if ((error_ = codeOf(r)) != 0) return done ? static_cast<int64_t>(done) : -1;
        if (r.body.size() != 4) {
            error_ = DOSERR_GENERAL_FAILURE;
            return done ? static_cast<int64_t>(done) : -1;
        }
        // The server's disk may take less than it was sent, as a local one may: the
        // caller hears the count that went down.
        const std::size_t put = std::min(static_cast<std::size_t>(bigEndianAt(r.body, 0, 4)), piece);
        done += put;
        position_ += put;
        if (put < piece) break;
    }
    return static_cast<int64_t>(done);
}

int64_t RemoteFile::seek(int64_t offset, DosSeek from) {
    if (!transport_) return -1;
    int64_t base = 0;
    if (from == DosSeek::Current) base = static_cast<int64_t>(position_);
    if (from == DosSeek::End) {
        const Reply r = transport_->size(handle_);
        if ((error_ = codeOf(r)) != 0) return -1;
        base = static_cast<int64_t>(u64At(r.body, 0));
    }
    if (base + offset < 0) {
        error_ = DOSERR_GENERAL_FAILURE;
        return -1;
    }
    position_ = static_cast<uint64_t>(base + offset);
    error_ = 0;
    return static_cast<int64_t>(position_);
}

bool RemoteFile::close() {
    if (!transport_) return false;
    const Reply r = transport_->closeFile(handle_);
    transport_ = nullptr;
    return (error_ = codeOf(r)) == 0;
}

int RemoteVolume::opened(const Reply& r, RemoteFile& out) {
    out.close();
    if (const int code = codeOf(r); code != 0) return code;
    if (r.body.size() < 12) return DOSERR_GENERAL_FAILURE;
    out.transport_ = &transport_;
    out.handle_ = handleOf(r);
    out.position_ = 0;
    out.error_ = 0;
    return 0;
}

int RemoteVolume::open(std::string_view path, DosAccess access, DosShare share, RemoteFile& out) {
    return opened(transport_.open(path, access, share), out);
}
int RemoteVolume::create(std::string_view path, RemoteFile& out) {
    return opened(transport_.create(nwwire::kCreateTruncate, path), out);
}
int RemoteVolume::createNew(std::string_view path, RemoteFile& out) {
    return opened(transport_.create(nwwire::kCreateNew, path), out);
}
int RemoteVolume::createUnique(std::string_view directory, std::string& name, RemoteFile& out) {
    const Reply r = transport_.create(nwwire::kCreateUnique, directory);
    if (const int code = opened(r, out); code != 0) return code;
    nwwire::Reader in({r.body.data() + 12, r.body.size() - 12});
    name = in.text();
    return 0;
}
int RemoteVolume::adopt(uint32_t handle, RemoteFile& out) {
    out.close();
    out.transport_ = &transport_;
    out.handle_ = handle;
    out.position_ = 0;
    out.error_ = 0;
    return out.seek(0, DosSeek::End) < 0 ? out.error_ : 0;
}
int RemoteVolume::remove(std::string_view path) { return codeOf(transport_.remove(path)); }
int RemoteVolume::rename(std::string_view from, std::string_view to) { return codeOf(transport_.rename(from, to)); }
int RemoteVolume::replace(std::string_view from, std::string_view to) { return codeOf(transport_.replace(from, to)); }

int RemoteVolume::search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out) {
    out.clear();
    for (;;) {
        const Reply r = transport_.search(pattern, static_cast<uint8_t>(attributes), static_cast<uint32_t>(out.size()));
        if (const int code = codeOf(r); code != 0) return code;
        nwwire::Reader in(r.body);
        const std::size_t count = in.u8();
        const bool more = in.u8() != 0;
        for (std::size_t i = 0; i < count && in.ok(); ++i) {
            DosFindData d{};
            d.name = in.text();
            d.attributes = in.u8();
            d.time = in.u16();
            d.date = in.u16();
            d.size = in.u32();
            if (in.ok()) out.push_back(std::move(d));
        }
        if (!in.atEnd()) return DOSERR_GENERAL_FAILURE;
        if (!more || count == 0) break;
    }
    return out.empty() ? DOSERR_NO_MORE_FILES : 0;
}

}  // namespace nwserve
