// POSIX backend of the DOS file services. DOS names ignore letter case, so a name
// that does not exist as spelt is looked up without regard to case (as Wine does),
// and sharing modes are open-file-description locks on the reserved ranges.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_file_backend.h"

namespace dosbackend {
namespace {

int dosError(int err) {
    switch (err) {
    case ENOENT: return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR: return DOSERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return DOSERR_ACCESS_DENIED;
    case EEXIST:
    case ENOTEMPTY: return DOSERR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN_FILES;
    case EAGAIN: return DOSERR_SHARING_VIOLATION;
    default: return DOSERR_GENERAL_FAILURE;
    }
}

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The existing spelling of path, matching each missing component without regard to
// case; components that match nothing are kept as given.
std::string resolveCase(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    std::string out;
    std::size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string comp = path.substr(pos, slash - pos);
        const bool last = slash == path.size();
        if (!comp.empty()) {
            std::string candidate = out + comp;
            if (!exists(candidate)) {
                bool found = false;
                if (comp != "." && comp != "..") {
                    if (DIR* dir = ::opendir(out.empty() ? "." : out.c_str())) {
                        while (dirent* e = ::readdir(dir)) {
                            if (::strcasecmp(e->d_name, comp.c_str()) == 0) {
                                candidate = out + e->d_name;
                                found = true;
                                break;
                            }
                        }
                        ::closedir(dir);
                    }
                }
                if (!found) return out + path.substr(pos);
            }
            out = candidate;
        }
        if (last) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

bool setLock(int fd, short type, off_t start) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when no other open file description holds any lock on the byte.
bool lockFree(int fd, off_t start) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type == F_UNLCK;
}

// Claims the sharing of one open; see the ranges in dos_file.h.
bool claimSharing(int fd, DosAccess access, DosShare share) {
    const bool writes = access != DosAccess::Read;
    if (writes && share == DosShare::DenyWrite)
        return setLock(fd, F_WRLCK, DOS_SHARE_LOCK_WRITERS) && setLock(fd, F_WRLCK, DOS_SHARE_LOCK_DENYWRITE);
    if (writes) return setLock(fd, F_RDLCK, DOS_SHARE_LOCK_WRITERS) && lockFree(fd, DOS_SHARE_LOCK_DENYWRITE);
    if (share == DosShare::DenyWrite)
        return setLock(fd, F_RDLCK, DOS_SHARE_LOCK_DENYWRITE) && lockFree(fd, DOS_SHARE_LOCK_WRITERS);
    return true;
}

int openUninterrupted(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Why a create failed: a missing directory is a missing path, as DOS says.
int createError(int err) { return err == ENOENT ? DOSERR_PATH_NOT_FOUND : dosError(err); }

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM; }

// Gives the new file fd (unnamed, or under the temporary name temp) the name host,
// never replacing a file there. 0, or the errno.
int giveName(int fd, const std::string& temp, const std::string& host) {
    if (temp.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!unsupported(errno)) return errno;
    const int err = ::link(temp.c_str(), host.c_str()) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
    return err;
}

// Creates a file that must not exist yet. Other processes find it by its name only
// once its sharing is claimed: one that opened it in between would take it for a
// finished file nobody holds (a receipt pass would read it empty and delete it).
// So the file is made without a name in its directory (O_TMPFILE) or, where the file
// system cannot, under a hidden temporary name, and linked into place once its locks
// are held; the link fails when the name exists, as DOS create-new does. A file
// system that can do neither gets the file created in place.
DosFile::Native createNew(const std::string& host, DosAccess access, DosShare share, int& error, CreateHook hook) {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    const std::string dir = directoryOf(host);
    std::string temp;
    int fd = procFds ? openUninterrupted(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0 && (!procFds || unsupported(errno) || errno == EISDIR)) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = dir + "/" + temporaryName();
            fd = openUninterrupted(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
            if (fd >= 0 || errno != EEXIST) break;
        }
    }
    if (fd < 0) {
        error = createError(errno);
        return DosFile::kClosed;
    }
    if (hook == CreateHook::Run) created(host);
    int err = claimSharing(fd, access, share) ? giveName(fd, temp, host) : EAGAIN;
    if (err != 0 && !temp.empty() && unsupported(err)) {
        // No way to name a file after the fact here: create it where it belongs.
        ::close(fd);
        fd = openUninterrupted(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
        err = fd < 0 ? errno : claimSharing(fd, access, share) ? 0 : EAGAIN;
    }
    if (err != 0) {
        if (fd >= 0) ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        error = err == EAGAIN ? DOSERR_SHARING_VIOLATION : createError(err);
        return DosFile::kClosed;
    }
    error = 0;
    return fd;
}

}  // namespace

DosFile::Native open(const std::string& hostIn, DosAccess access, DosShare share,
                     Disposition disposition, int& error, CreateHook hook) {
    const std::string host = resolveCase(hostIn);
    if (disposition == Disposition::CreateNew) {
        if (exists(host)) {
            error = DOSERR_FILE_EXISTS;
            return DosFile::kClosed;
        }
        return createNew(host, access, share, error, hook);
    }
    if (disposition == Disposition::CreateTruncate && !exists(host)) {
        // A new file is made like any other; one that appeared meanwhile is truncated.
        const DosFile::Native fd = createNew(host, access, share, error, hook);
        if (fd != DosFile::kClosed || error != DOSERR_FILE_EXISTS) return fd;
    }
    // Writers open read-write: a shared lock needs a readable descriptor, an
    // exclusive one a writable descriptor.
    int flags = (access == DosAccess::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (disposition == Disposition::CreateTruncate) flags |= O_CREAT;
    const int fd = openUninterrupted(host.c_str(), flags);
    if (fd < 0) {
        error = dosError(errno);
        if (errno == ENOENT && disposition == Disposition::OpenExisting) {
            const std::size_t slash = host.rfind('/');
            if (slash != std::string::npos && slash > 0 && !exists(host.substr(0, slash)))
                error = DOSERR_PATH_NOT_FOUND;
        } else if (errno == ENOENT) {
            error = DOSERR_PATH_NOT_FOUND;
        }
        return DosFile::kClosed;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = DOSERR_ACCESS_DENIED;
        return DosFile::kClosed;
    }
    if (!claimSharing(fd, access, share)) {
        ::close(fd);
        error = DOSERR_SHARING_VIOLATION;
        return DosFile::kClosed;
    }
    // Truncate only once the sharing is ours, so a file held deny-write is untouched.
    if (disposition == Disposition::CreateTruncate && ::ftruncate(fd, 0) != 0) {
        error = dosError(errno);
        ::close(fd);
        return DosFile::kClosed;
    }
    error = 0;
    return fd;
}

bool close(DosFile::Native handle) { return ::close(static_cast<int>(handle)) == 0; }

DosFile::Native openPort(const std::string& device, int& error) {
    const int fd = openUninterrupted(device.c_str(), O_WRONLY | O_CLOEXEC);
    error = fd < 0 ? dosError(errno) : 0;
    return fd < 0 ? DosFile::kClosed : fd;
}

std::string portDevice(int printer) { return "/dev/lp" + std::to_string(printer - 1); }

std::int64_t read(DosFile::Native handle, void* buffer, std::size_t count) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(static_cast<int>(handle), p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<std::int64_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t write(DosFile::Native handle, const void* buffer, std::size_t count) {
    const int fd = static_cast<int>(handle);
    if (count == 0) {
        const off_t pos = ::lseek(fd, 0, SEEK_CUR);
        if (pos < 0 || ::ftruncate(fd, pos) != 0) return -1;
        return 0;
    }
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done ? static_cast<std::int64_t>(done) : -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t seek(DosFile::Native handle, std::int64_t offset, DosSeek from) {
    const int whence = from == DosSeek::Begin ? SEEK_SET : from == DosSeek::Current ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

int remove(const std::string& hostIn) {
    const std::string host = resolveCase(hostIn);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return dosError(errno);
    if (S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
    return ::unlink(host.c_str()) == 0 ? 0 : dosError(errno);
}

int rename(const std::string& fromIn, const std::string& toIn) {
    const std::string from = resolveCase(fromIn);
    struct stat src, dst;
    if (::lstat(from.c_str(), &src) != 0) return dosError(errno);
    const std::string to = resolveCase(toIn);
    if (::lstat(to.c_str(), &dst) == 0) {
        // DOS never replaces an existing file; a change of letter case alone is allowed.
        if (src.st_ino != dst.st_ino || src.st_dev != dst.st_dev) return DOSERR_ACCESS_DENIED;
        const std::size_t slash = to.rfind('/');
        const std::size_t given = toIn.rfind('/');
        const std::string spelt = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) +
                                  (given == std::string::npos ? toIn : toIn.substr(given + 1));
        return ::rename(from.c_str(), spelt.c_str()) == 0 ? 0 : dosError(errno);
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno == EEXIST ? DOSERR_ACCESS_DENIED : dosError(errno);
}

int replace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), resolveCase(to).c_str()) == 0 ? 0 : dosError(errno);
}

int search(const std::string& hostPattern, unsigned attributes, std::vector<DosFindData>& out) {
    const std::size_t slash = hostPattern.rfind('/');
    const std::string dirPath =
        slash == std::string::npos ? "." : slash == 0 ? "/" : resolveCase(hostPattern.substr(0, slash));
    const std::string pattern = slash == std::string::npos ? hostPattern : hostPattern.substr(slash + 1);
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return DOSERR_PATH_NOT_FOUND;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!DOSMATCHPATTERN(pattern, name)) continue;
        struct stat st;
        if (::stat((dirPath + "/" + name).c_str(), &st) != 0) continue;
        std::uint8_t attr = 0;
        if (S_ISDIR(st.st_mode)) attr |= DOS_ATTR_DIRECTORY;
        else if (!S_ISREG(st.st_mode)) attr |= DOS_ATTR_SYSTEM;
        if (name[0] == '.') attr |= DOS_ATTR_HIDDEN;
        if ((st.st_mode & 0222) == 0) attr |= DOS_ATTR_READONLY;
        // DOS: hidden, system and directory entries only when asked for.
        const unsigned special = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
        if (special & ~attributes) continue;
        std::tm tm {};
        ::localtime_r(&st.st_mtime, &tm);
        DosFindData f;
        f.name = name;
        f.attributes = attr;
        if (tm.tm_year < 80) {
            f.date = DOSPACKDATE(1980, 1, 1);
            f.time = 0;
        } else {
            f.date = DOSPACKDATE(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
            f.time = DOSPACKTIME(tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
        f.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
        out.push_back(std::move(f));
    }
    ::closedir(dir);
    return out.empty() ? DOSERR_NO_MORE_FILES : 0;
}

DosDateTime now() {
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm {};
    ::localtime_r(&ts.tv_sec, &tm);
    return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                       tm.tm_hour,        tm.tm_min,     tm.tm_sec,  static_cast<int>(ts.tv_nsec / 10000000)};
}

// The host's own file system counts as drive C.
constexpr int kHostDrive = 2;

int currentDrive() { return kHostDrive; }

int setDrive(int drive) { return drive == kHostDrive ? 0 : DOSERR_INVALID_DRIVE; }

int currentDirectory(std::string& path) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return dosError(errno);
    path = buf;
    return 0;
}

int setDirectory(const std::string& host) {
    return ::chdir(resolveCase(host).c_str()) == 0 ? 0 : DOSERR_PATH_NOT_FOUND;
}

bool isDirectory(const std::string& host) {
    struct stat st;
    return ::stat(resolveCase(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace dosbackend
