// The DOS file services of a path that lives on a file server reached over the
// network rather than in a host directory (DosPathResult::OnServer). The shell
// implements this: platform/dos knows only the interface, so it depends on no
// transport. Paths are what the resolver gave ("CORP/SYS:MAIL\12A3F\MAIL.DAT").
// Results follow the local services: DOS error codes, the same sharing
// violations, so callers cannot tell a remote file from a local one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"

class DosRemoteFile {
public:
    virtual ~DosRemoteFile() = default;
    // As DosFile: bytes read (0 at the end) or -1; bytes written or -1, a write of
    // zero bytes making the position the end of the file; the new position or -1.
    virtual std::int64_t read(void* buffer, std::size_t count) = 0;
    virtual std::int64_t write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t seek(std::int64_t offset, DosSeek from) = 0;
    virtual bool close() = 0;
    // Closes it without what its close would make of it (a print job is taken back).
    virtual void discard() { close(); }
};

class DosRemote {
public:
    enum class Create { Truncate, New };
    virtual ~DosRemote() = default;
    virtual int open(std::string_view path, DosAccess access, DosShare share, std::unique_ptr<DosRemoteFile>& out) = 0;
    // Read-write, deny-none, as DOS creates files.
    virtual int create(std::string_view path, Create kind, std::unique_ptr<DosRemoteFile>& out) = 0;
    virtual int remove(std::string_view path) = 0;
    // Both paths on the same server; never replaces an existing file.
    virtual int rename(std::string_view from, std::string_view to) = 0;
    // Both paths on the same server; moves from over to in one step, replacing a
    // file there.
    virtual int replace(std::string_view from, std::string_view to) = 0;
    virtual int search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out) = 0;
};

// Installs the services of remote paths (null removes them); returns the one it
// replaces. The caller keeps it alive while installed.
DosRemote* DOSSETREMOTE(DosRemote* remote);
DosRemote* DOSREMOTE();

// 0 when the directory at path (a server path as the resolver gives it, without a
// pattern) is there and this workstation may list it; else the DOS error of the
// search that asked (path not found, access denied). A server path has no host
// directory to look at, so a SEARCH of its entries is the check.
int DOSREMOTEDIRECTORY(DosRemote& remote, std::string_view path);
