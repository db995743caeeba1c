// The DOS file services on a file server's volumes through a logged-in Transport:
// what platform/dos is to call for a path the shell resolves to a server served by
// nwserver. Results are DOS error codes (0 success); a file keeps its position here,
// as DOS keeps one per handle, and every refusal of the server's rights comes back
// as the code the local services give for it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/nwserver/nw_transport.h"

namespace nwserve {

class RemoteFile {
public:
    RemoteFile() = default;
    ~RemoteFile() { close(); }
    RemoteFile(RemoteFile&& other) noexcept;
    RemoteFile& operator=(RemoteFile&& other) noexcept;
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;

    bool isOpen() const { return transport_ != nullptr; }
    // As DosFile: bytes read (0 at the end) or -1; bytes written or -1, a write of
    // zero bytes making the position the end of the file; the new position or -1.
    int64_t read(void* buffer, std::size_t count);
    int64_t write(const void* buffer, std::size_t count);
    int64_t seek(int64_t offset, DosSeek from);
    // The last DOS error code a call above met (0 after success).
    int error() const { return error_; }
    bool close();

private:
    friend class RemoteVolume;
    Transport* transport_ = nullptr;
    uint32_t handle_ = 0;
    uint64_t position_ = 0;
    int error_ = 0;
};

class RemoteVolume {
public:
    explicit RemoteVolume(Transport& transport) : transport_(transport) {}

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
    int opened(const Reply& r, RemoteFile& out);
    Transport& transport_;
};

}  // namespace nwserve
