/*
 * Gives remote files the behaviour of local DOS ones on top of single transport requests.
 * RemoteVolume sends requests about paths through ask, and an open or create yields a RemoteFile
 * bound to the session it was made in. The file keeps its own position and sends it with each read
 * and write, in pieces that fit a frame. Before each request it reaches for its transport again
 * and gets none if the session has changed. Failed replies go to the link's settle function, which
 * may replace the session, so a transport pointer must not be used after that.
 */
#include "platform/nwserver/nw_remote_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos/dos_file.h"
#include "platform/nwwire/nw_auth.h"
#include "platform/nwwire/nw_wire.h"

namespace nwserve {

namespace {
// Writes go in pieces of whole records, so that an append of many records to another
// user's inbox stays an append of whole records piece by piece.
constexpr std::size_t kRecord = 1096;
// Integer division rounds down to whole records: a limit of 4000 would give 3 * 1096 = 3288.
// kMaxData must hold at least one record, as a piece of 0 would never advance the write loop.
constexpr std::size_t kWritePiece = nwwire::kMaxData / kRecord * kRecord;

// A reply's completion code. A request the server took for no session's fails as a
// path on a server the workstation is not logged in to fails locally, and a file's
// as a handle that is no more; one that got no good answer as a broken network does.
int codeOf(const Reply& r, int refused) {
    if (r.refused) return refused;
    return r.ok ? int{r.code} : int{DOSERR_GENERAL_FAILURE};
}
// Stops at the end of the body, so a short reply is never read past its end. The bytes 00 00 04 48
// give 1096.
uint64_t bigEndianAt(const std::vector<uint8_t>& b, std::size_t at, std::size_t size) {
    uint64_t v = 0;
    for (std::size_t i = at; i < at + size && i < b.size(); ++i) v = v << 8 | b[i];
    return v;
}
uint64_t u64At(const std::vector<uint8_t>& b, std::size_t at) { return bigEndianAt(b, at, 8); }
}  // namespace

Link linkTo(Transport& transport) {
    // Holds a reference only: the transport must outlive the link and every file opened through
    // it.
    return {[&transport] { return &transport; }, {}};
}

SessionLink::SessionLink(Link link, const Transport& now)
    : link_(std::move(link)), connection_(now.connection()), digest_(digestOf(now)) {}

SessionLink::Digest SessionLink::digestOf(const Transport& t) {
    // The secret itself stays where it is; what is kept names it and tells nothing.
    static constexpr char kLabel[] = "VN file session";
    // The label's closing zero byte is left out by sizeof kLabel - 1.
    Digest d{};
    if (!nwwire::hkdfExpand(t.secret(), {reinterpret_cast<const uint8_t*>(kLabel), sizeof kLabel - 1}, d)) d = {};
    return d;
}

Transport* SessionLink::reach() const {
    Transport* t = link_.transport ? link_.transport() : nullptr;
    // The connection number alone is not proof of the same session, as a later login may be given
    // the same one; the digest of the secret tells them apart. A connection of 0 never matches.
    if (!t || !connection_ || t->connection() != connection_) return nullptr;
    const Digest now = digestOf(*t);
    return nwwire::equalConstantTime(now, digest_) ? t : nullptr;
}

void SessionLink::settle(const Reply& r) const {
    if (!r.ok && link_.settle) link_.settle(r);
}

RemoteFile::RemoteFile(RemoteFile&& other) noexcept
    : open_(std::exchange(other.open_, false)), session_(std::move(other.session_)), handle_(other.handle_),
      position_(other.position_), error_(other.error_) {}

RemoteFile& RemoteFile::operator=(RemoteFile&& other) noexcept {
    if (this != &other) {
        // The file held until now is closed first, while its session and handle are still here to
        // do it with.
        close();
        open_ = std::exchange(other.open_, false);
        session_ = std::move(other.session_);
        handle_ = other.handle_;
        position_ = other.position_;
        error_ = other.error_;
    }
    return *this;
}

Transport* RemoteFile::reach() {
    Transport* t = open_ ? session_.reach() : nullptr;
    if (!t) error_ = DOSERR_INVALID_HANDLE;
    return t;
}

int RemoteFile::settled(const Reply& r) {
    // The transport may be gone after this: every request reaches it anew.
    session_.settle(r);
    return error_ = codeOf(r, DOSERR_INVALID_HANDLE);
}

int64_t RemoteFile::read(void* buffer, std::size_t count) {
    if (!open_) return -1;
    std::size_t done = 0;
    while (done < count) {
        const auto piece = static_cast<uint32_t>(std::min(count - done, nwwire::kMaxData));
        Transport* t = reach();
        // Bytes already read are not lost to a later failure: if the third piece fails, the first
        // two are returned and error_ keeps the code. Only a failure on the first piece gives -1.
        if (!t) return done ? static_cast<int64_t>(done) : -1;
        const Reply r = t->read(handle_, position_, piece);
        if (settled(r) != 0) return done ? static_cast<int64_t>(done) : -1;
        // A reply longer than the piece asked for is cut, so it cannot overrun the caller's
        // buffer.
        const std::size_t got = std::min(r.body.size(), std::size_t{piece});
        if (got) std::memcpy(static_cast<uint8_t*>(buffer) + done, r.body.data(), got);
        done += got;
        position_ += got;
        if (got < piece) break;  // the end of the file
    }
    return static_cast<int64_t>(done);
}

int64_t RemoteFile::write(const void* buffer, std::size_t count) {
    if (!open_) return -1;
    // The loop below would send nothing for an empty write, yet to DOS it has a meaning: it sets
    // the file's length to the position. It therefore goes out as a request of its own.
    if (count == 0) {
        Transport* t = reach();
        return t && settled(t->write(handle_, position_, {})) == 0 ? 0 : -1;
    }
    std::size_t done = 0;
    while (done < count) {
        const std::size_t piece = std::min(count - done, kWritePiece);
        Transport* t = reach();
        if (!t) return done ? static_cast<int64_t>(done) : -1;
        const Reply r = t->write(handle_, position_, {static_cast<const uint8_t*>(buffer) + done, piece});
        if (settled(r) != 0) return done ? static_cast<int64_t>(done) : -1;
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
    if (!open_) return -1;
    int64_t base = 0;
    if (from == DosSeek::Current) base = static_cast<int64_t>(position_);
    // Only a seek from the end asks the server, since the size may have changed. With a size of
    // 1000, an offset of -100 gives position 900.
    if (from == DosSeek::End) {
        Transport* t = reach();
        if (!t) return -1;
        const Reply r = t->size(handle_);
        if (settled(r) != 0) return -1;
        base = static_cast<int64_t>(u64At(r.body, 0));
    }
    // A target before the start is refused and position_ stays where it was; one past the end is
    // accepted.
    if (base + offset < 0) {
        error_ = DOSERR_GENERAL_FAILURE;
        return -1;
    }
    position_ = static_cast<uint64_t>(base + offset);
    error_ = 0;
    return static_cast<int64_t>(position_);
}

bool RemoteFile::close() {
    if (!open_) return false;
    // Must come before open_ is cleared, because reach gives no transport for a closed file. open_
    // is then cleared whatever the server answers, so a second close returns false and sends
    // nothing.
    Transport* t = reach();
    open_ = false;
    // A file of a session that ended was closed with it.
    return t && settled(t->closeFile(handle_)) == 0;
}

int RemoteVolume::ask(const std::function<Reply(Transport&)>& request, Reply* reply, SessionLink* session) {
    Transport* t = link_.transport ? link_.transport() : nullptr;
    if (!t) return DOSERR_PATH_NOT_FOUND;
    // Bound to the session the request goes in, before anything can replace it.
    if (session) *session = SessionLink(link_, *t);
    Reply r = request(*t);
    // settle may end or replace the session, so t is not used below; the code is taken from r
    // before r is moved out.
    if (!r.ok && link_.settle) link_.settle(r);
    const int code = codeOf(r, DOSERR_PATH_NOT_FOUND);
    if (reply) *reply = std::move(r);
    return code;
}

int RemoteVolume::opened(const std::function<Reply(Transport&)>& request, RemoteFile& out, Reply* reply) {
    // Whatever file out held is closed first, even if the new request then fails.
    out.close();
    SessionLink session;
    Reply r;
    if (const int code = ask(request, &r, &session); code != 0) return code;
    // A good reply carries at least 12 bytes; createUnique relies on this check when it subtracts
    // 12 from the size to find the name.
    if (r.body.size() < 12) return DOSERR_GENERAL_FAILURE;
    out.open_ = true;
    out.session_ = std::move(session);
    out.handle_ = handleOf(r);
    out.position_ = 0;
    out.error_ = 0;
    if (reply) *reply = std::move(r);
    return 0;
}

int RemoteVolume::open(std::string_view path, DosAccess access, DosShare share, RemoteFile& out) {
    return opened([&](Transport& t) { return t.open(path, access, share); }, out);
}
int RemoteVolume::create(std::string_view path, RemoteFile& out) {
    return opened([&](Transport& t) { return t.create(nwwire::kCreateTruncate, path); }, out);
}
int RemoteVolume::createNew(std::string_view path, RemoteFile& out) {
    return opened([&](Transport& t) { return t.create(nwwire::kCreateNew, path); }, out);
}
int RemoteVolume::createUnique(std::string_view directory, std::string& name, RemoteFile& out) {
    Reply r;
    if (const int code = opened([&](Transport& t) { return t.create(nwwire::kCreateUnique, directory); }, out, &r);
        code != 0)
        return code;
    nwwire::Reader in({r.body.data() + 12, r.body.size() - 12});
    name = in.text();
    return 0;
}
int RemoteVolume::adopt(uint32_t handle, RemoteFile& out) {
    out.close();
    Transport* t = link_.transport ? link_.transport() : nullptr;
    if (!t) return DOSERR_INVALID_HANDLE;
    out.open_ = true;
    out.session_ = SessionLink(link_, *t);
    out.handle_ = handle;
    out.position_ = 0;
    out.error_ = 0;
    // Asking for the size tests that the server knows the handle, and the position ends up at the
    // end of the file.
    return out.seek(0, DosSeek::End) < 0 ? out.error_ : 0;
}
int RemoteVolume::remove(std::string_view path) {
    return ask([&](Transport& t) { return t.remove(path); });
}
int RemoteVolume::rename(std::string_view from, std::string_view to) {
    return ask([&](Transport& t) { return t.rename(from, to); });
}
int RemoteVolume::replace(std::string_view from, std::string_view to) {
    return ask([&](Transport& t) { return t.replace(from, to); });
}

int RemoteVolume::search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out) {
    out.clear();
    for (;;) {
        Reply r;
        // The count gathered so far is the index to go on from: after a first reply of 20 entries
        // the next request asks from 20.
        const auto index = static_cast<uint32_t>(out.size());
        if (const int code =
                ask([&](Transport& t) { return t.search(pattern, static_cast<uint8_t>(attributes), index); }, &r);
            code != 0)
            return code;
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
            // An entry cut off by the end of the reply is not added; the loop then stops, and the
            // check below turns it into an error.
            if (in.ok()) out.push_back(std::move(d));
        }
        if (!in.atEnd()) return DOSERR_GENERAL_FAILURE;
        // A reply that promises more but brings no entries would leave the index unchanged and
        // repeat the same request forever.
        if (!more || count == 0) break;
    }
    return out.empty() ? DOSERR_NO_MORE_FILES : 0;
}

}  // namespace nwserve
