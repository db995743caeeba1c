#include "platform/nwserver/nw_remote_dos.h"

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
    if (rc == 0) out = std::make_unique<File>(std::move(f));
    return rc;
}
}  // namespace

Transport* RemoteDos::split(std::string_view path, std::string_view& onServer) const {
    const std::size_t slash = path.find('/');
    const std::size_t colon = path.find(':');
    if (slash == std::string_view::npos || colon == std::string_view::npos || slash > colon) return nullptr;
    onServer = path.substr(slash + 1);
    return transportOf_ ? transportOf_(path.substr(0, slash)) : nullptr;
}

int RemoteDos::open(std::string_view path, DosAccess access, DosShare share, std::unique_ptr<DosRemoteFile>& out) {
    std::string_view p;
    Transport* t = split(path, p);
    if (!t) return DOSERR_PATH_NOT_FOUND;
    RemoteFile f;
    return opened(RemoteVolume(*t).open(p, access, share, f), f, out);
}

int RemoteDos::create(std::string_view path, Create kind, std::unique_ptr<DosRemoteFile>& out) {
    std::string_view p;
    Transport* t = split(path, p);
    if (!t) return DOSERR_PATH_NOT_FOUND;
    RemoteFile f;
    RemoteVolume v(*t);
    return opened(kind == Create::New ? v.createNew(p, f) : v.create(p, f), f, out);
}

int RemoteDos::remove(std::string_view path) {
    std::string_view p;
    Transport* t = split(path, p);
    return t ? RemoteVolume(*t).remove(p) : DOSERR_PATH_NOT_FOUND;
}

int RemoteDos::rename(std::string_view from, std::string_view to) { return move(from, to, &RemoteVolume::rename); }

int RemoteDos::replace(std::string_view from, std::string_view to) { return move(from, to, &RemoteVolume::replace); }

int RemoteDos::move(std::string_view from, std::string_view to,
                    int (RemoteVolume::*how)(std::string_view, std::string_view)) const {
    std::string_view pFrom, pTo;
    Transport* t = split(from, pFrom);
    Transport* u = split(to, pTo);
    if (!t || !u) return DOSERR_PATH_NOT_FOUND;
    if (t != u) return DOSERR_NOT_SAME_DEVICE;
    RemoteVolume v(*t);
    return (v.*how)(pFrom, pTo);
}

int RemoteDos::search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out) {
    std::string_view p;
    Transport* t = split(pattern, p);
    return t ? RemoteVolume(*t).search(p, attributes, out) : DOSERR_PATH_NOT_FOUND;
}

}  // namespace nwserve
