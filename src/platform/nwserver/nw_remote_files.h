// The DOS file services on a file server's volumes through a logged-in Transport:
// what platform/dos is to call for a path the shell resolves to a server served by
// nwserver. Results are DOS error codes (0 success); a file keeps its position here,
// as DOS keeps one per handle, and every refusal of the server's rights comes back
// as the code the local services give for it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/nwserver/nw_transport.h"

namespace nwserve {

// How a file reaches its server: the transport at each request (the shell may have
// connected again since, or have none: null), and what is done with a reply that was
// no good answer (the shell lets the socket go, and a session the server refused ends).
struct Link {
    std::function<Transport*()> transport;
    std::function<void(const Reply&)> settle;
};
// A transport of the caller's own, which outlives what is reached through it.
Link linkTo(Transport& transport);

// A link held to the session it was made in. Handles are the server's per session,
// numbered from 1, so a handle sent in another session's name (after a logout and a
// new login on the slot) would reach another file: such a request is never sent.
// A session is its connection and a digest of its secret, which no other login has.
class SessionLink {
public:
    SessionLink() = default;
    SessionLink(Link link, const Transport& now);
    // The transport while it still serves the session, or null.
    Transport* reach() const;
    void settle(const Reply& r) const;
    bool sameSession(const SessionLink& other) const {
        return connection_ == other.connection_ && digest_ == other.digest_;
    }

private:
    using Digest = std::array<uint8_t, 16>;
    static Digest digestOf(const Transport& t);
    Link link_;
    uint32_t connection_ = 0;
    Digest digest_{};
};

class RemoteFile {
public:
    RemoteFile() = default;
    ~RemoteFile() { close(); }
    RemoteFile(RemoteFile&& other) noexcept;
    RemoteFile& operator=(RemoteFile&& other) noexcept;
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;

    bool isOpen() const { return open_; }
    // As DosFile: bytes read (0 at the end) or -1; bytes written or -1, a write of
    // zero bytes making the position the end of the file; the new position or -1.
    int64_t read(void* buffer, std::size_t count);
    int64_t write(const void* buffer, std::size_t count);
    int64_t seek(int64_t offset, DosSeek from);
    // The last DOS error code a call above met (0 after success).
    int error() const { return error_; }
    bool close();

    // Where it is served: its session's link (for a queue job's own requests).
    const SessionLink& session() const { return session_; }

private:
    friend class RemoteVolume;
    // The transport of the file's session, or null with error() invalid handle.
    Transport* reach();
    // The reply's code, a refusal settled as the shell settles its own requests'.
    int settled(const Reply& r);
    bool open_ = false;
    SessionLink session_;
    uint32_t handle_ = 0;
    uint64_t position_ = 0;
    int error_ = 0;
};

class RemoteVolume {
public:
    explicit RemoteVolume(Transport& transport) : RemoteVolume(linkTo(transport)) {}
    // Null (no transport) answers every request as a path on no server.
    explicit RemoteVolume(Link link) : link_(std::move(link)) {}

    // Paths as the server takes them: "SYS:MAIL\12A3F\MAIL.DAT".
    int open(std::string_view path, DosAccess access, DosShare share, RemoteFile& out);
    int create(std::string_view path, RemoteFile& out);
    int createNew(std::string_view path, RemoteFile& out);
    int createUnique(std::string_view directory, std::string& name, RemoteFile& out);
    int remove(std::string_view path);
    int rename(std::string_view from, std::string_view to);
    int replace(std::string_view from, std::string_view to);
    // Every entry matching the pattern, as the local search gives them.
    int search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out);
    // A handle the server gave in another reply (a queue job's file), positioned at
    // the file's end.
    int adopt(uint32_t handle, RemoteFile& out);

private:
    int opened(const std::function<Reply(Transport&)>& request, RemoteFile& out, Reply* reply = nullptr);
    // One request on the volume's transport, its reply settled: the DOS code.
    int ask(const std::function<Reply(Transport&)>& request, Reply* reply = nullptr, SessionLink* session = nullptr);
    Link link_;
};

}  // namespace nwserve
