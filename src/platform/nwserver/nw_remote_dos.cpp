/*
 * Carries DOS file calls on paths that name a server over to that server's volume. split cuts the
 * server's name off a path and pairs the rest with a RemoteVolume on the link for that name; the
 * volume then does the work and returns a DOS error code. An opened file is handed out in a small
 * adapter that owns the RemoteFile. rename and replace share move, which insists on one server for
 * both paths.
 */
#include "platform/nwserver/nw_remote_dos.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "platform/dos/dos_file.h"
#include "platform/nwserver/nw_remote_files.h"

namespace nwserve {

namespace {
class File : public DosRemoteFile {
public:
    explicit File(RemoteFile f) : file_(std::move(f)) {}
    int64_t read(void* buffer, std::size_t count) override { return file_.read(buffer, count); }
    int64_t write(const void* buffer, std::size_t count) override { return file_.write(buffer, count); }
    int64_t seek(int64_t offset, DosSeek from) override { return file_.seek(offset, from); }
    bool close() override { return file_.close(); }

private:
    RemoteFile file_;
};

int opened(int rc, RemoteFile& f, std::unique_ptr<DosRemoteFile>& out) {
    // The file moves into the adapter only on success; on an error out is left as it was.
    if (rc == 0) out = std::make_unique<File>(std::move(f));
    return rc;
}
}  // namespace

RemoteDos::RemoteDos(TransportOf transportOf)
    : linkOf_([of = std::move(transportOf)](std::string_view server) -> Link {
          if (!of) return {};
          // The name is copied because the link may outlive the caller's string_view. The
          // transport is looked up at each use, so a later login is found, and there is no settle
          // function.
          return {[of, name = std::string(server)] { return of(name); }, {}};
      }) {}

RemoteVolume RemoteDos::split(std::string_view path, std::string_view& onServer, std::string_view* server) const {
    const std::size_t slash = path.find('/');
    const std::size_t colon = path.find(':');
    // "SRV/SYS:A\B" has its slash at 3 and its colon at 7, giving "SRV" and "SYS:A\B". In
    // "SYS:A/B" the slash comes after the colon, so no server is named and the empty link makes
    // requests fail with DOSERR_PATH_NOT_FOUND.
    if (slash == std::string_view::npos || colon == std::string_view::npos || slash > colon) return RemoteVolume(Link{});
    onServer = path.substr(slash + 1);
    if (server) *server = path.substr(0, slash);
    return RemoteVolume(linkOf_ ? linkOf_(path.substr(0, slash)) : Link{});
}

int RemoteDos::open(std::string_view path, DosAccess access, DosShare share, std::unique_ptr<DosRemoteFile>& out) {
    std::string_view p;
    RemoteFile f;
    // split fills p before open's arguments are read, since C++17 evaluates the object expression
    // first.
    return opened(split(path, p).open(p, access, share, f), f, out);
}

int RemoteDos::create(std::string_view path, Create kind, std::unique_ptr<DosRemoteFile>& out) {
    std::string_view p;
    RemoteFile f;
    RemoteVolume v = split(path, p);
    return opened(kind == Create::New ? v.createNew(p, f) : v.create(p, f), f, out);
}

int RemoteDos::remove(std::string_view path) {
    std::string_view p;
    return split(path, p).remove(p);
}

int RemoteDos::rename(std::string_view from, std::string_view to) { return move(from, to, &RemoteVolume::rename); }

int RemoteDos::replace(std::string_view from, std::string_view to) { return move(from, to, &RemoteVolume::replace); }

int RemoteDos::move(std::string_view from, std::string_view to,
                    int (RemoteVolume::*how)(std::string_view, std::string_view)) const {
    std::string_view pFrom, pTo, serverFrom, serverTo;
    RemoteVolume v = split(from, pFrom, &serverFrom);
    split(to, pTo, &serverTo);
    if (serverFrom.empty() || serverTo.empty()) return DOSERR_PATH_NOT_FOUND;
    // Sizes are compared first because std::equal reads serverTo as far as serverFrom reaches.
    // "Srv" and "SRV" are one server; the unsigned char casts keep toupper defined for bytes above
    // 127.
    if (serverFrom.size() != serverTo.size() ||
        !std::equal(serverFrom.begin(), serverFrom.end(), serverTo.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        }))
        return DOSERR_NOT_SAME_DEVICE;
    return (v.*how)(pFrom, pTo);
}

int RemoteDos::search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out) {
    std::string_view p;
    return split(pattern, p).search(p, attributes, out);
}

}  // namespace nwserve
