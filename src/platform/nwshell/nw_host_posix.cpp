// POSIX backend: pread/pwrite, open-file-description locks (they conflict with the
// record locks Wine places for LockFileEx, and hold on NFS with locking), mmap.
#include "platform/nwshell/nw_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nwhost {

// Each File owns one descriptor, with -1 meaning none. A move leaves -1 behind, so the descriptor
// is closed once, by its last owner.
File::~File() { close(); }
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// A file already open is closed first, so a failed open leaves this File closed rather than on its
// old file. O_CLOEXEC matters for the locks too: a descriptor inherited across exec would share
// the open file description and keep its locks held.
bool File::open(const std::string& path, bool create) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    return fd_ >= 0;
}
bool File::isOpen() const { return fd_ >= 0; }
void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t File::readUpTo(uint64_t offset, std::span<uint8_t> out) const {
    // One read: a regular file reads short only at its end.
    for (;;) {
        const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
        // 0 means the offset is at or past the end; readAt() turns such a short count into zeros.
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

bool File::writeAt(uint64_t offset, std::span<const uint8_t> data) {
    std::size_t done = 0;
    // pwrite may take less than asked: if 100 of 128 bytes go out, the next round writes 28 at
    // offset + 100. A failure midway leaves the earlier bytes in the file.
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

uint64_t File::size() const {
    struct stat st {};
    // A failed fstat gives the same 0 as an empty file.
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}
bool File::sync() { return ::fdatasync(fd_) == 0; }
bool File::linked() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

namespace {
// The lock belongs to the open file description, not the process: two Files opened separately on
// one path exclude each other even within a process, while locking a slot again through the same
// File succeeds. Slot 3 is the single byte at 2^62 + 3, which may be locked although the file ends
// long before it.
bool ofdLock(int fd, uint32_t slot, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kLockOffset + slot);
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}
}  // namespace

bool File::tryLock(uint32_t slot) { return ofdLock(fd_, slot, F_WRLCK); }
bool File::lock(uint32_t slot, int timeoutMs) {
    // Polled rather than blocking, so that a stuck holder costs a bounded wait.
    for (int waited = 0;; waited += 2) {
        if (tryLock(slot)) return true;
        if (waited >= timeoutMs) return false;
        sleepMilliseconds(2);
    }
}
void File::unlock(uint32_t slot) { ofdLock(fd_, slot, F_UNLCK); }

Mapping::~Mapping() { unmap(); }
bool Mapping::map(File& file, std::size_t size) {
    unmap();
    // The file must already reach size bytes, since touching a mapped page wholly past its end
    // raises SIGBUS. The mapping outlives the descriptor, so the File may be closed afterwards.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.handle(), 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    return true;
}
void Mapping::unmap() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" once no
        // further slash is found.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        // EEXIST is accepted because parents usually exist and another process may make one first.
        // It is also what a plain file of that name gives, hence the isDirectory() check at the
        // end.
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return isDirectory(path);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = ::opendir(path.c_str());
    // A directory that cannot be opened looks the same as an empty one.
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors lead to the fallback; others, such as EEXIST for a taken target, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target, and
    // rename() refuses to replace a directory that is not empty.
    if (isDirectory(from)) return !isDirectory(to) && ::rename(from.c_str(), to.c_str()) == 0;
    // The file gets its new name before losing the old one, so it has a name throughout.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string hostName() {
    // The last byte is held back from gethostname, so a name cut to fit still ends in NUL.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "WORKSTATION";
    return buf;
}

std::string defaultRoot() {
    std::string data = environment("XDG_DATA_HOME");
    // An empty variable counts as unset. Without HOME either, the root is relative to the working
    // directory.
    if (data.empty()) {
        const std::string home = environment("HOME");
        data = (home.empty() ? std::string(".") : home) + "/.local/share";
    }
    return data + "/velantrix/net";
}

std::string nativeRootPath(const std::string& root) { return root; }
uint32_t localDriveMask() { return 0; }

void sleepMilliseconds(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep stores the rest in ts, so the
    // loop sleeps only what remains.
    struct timespec ts {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

uint64_t unixTimeSeconds() { return static_cast<uint64_t>(::time(nullptr)); }

bool randomBytes(std::span<uint8_t> out) {
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

bool pbkdf2Sha256(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                  std::span<uint8_t> out) {
    // The password goes in with its length, so NUL bytes in it count. The size of out sets how
    // many bytes are derived.
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

bool hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data, std::span<uint8_t, 32> out) {
    // Every frame is tagged: the one-shot HMAC() looks its algorithms up again each
    // time, so each thread keeps a context with the digest chosen once and only
    // keys it per call.
    struct Context {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* ctx = nullptr;
        Context() {
            // When setup fails ctx stays null, and each later hmacSha256() call on this thread
            // returns false.
            if (!mac || !(ctx = EVP_MAC_CTX_new(mac))) return;
            char digest[] = "SHA256";
            const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_END};
            if (EVP_MAC_CTX_set_params(ctx, params) != 1) {
                EVP_MAC_CTX_free(ctx);
                ctx = nullptr;
            }
        }
        ~Context() {
            EVP_MAC_CTX_free(ctx);
            EVP_MAC_free(mac);
        }
    };
    thread_local Context c;
    // A null key would mean "the key set last", so an empty one points somewhere.
    static const uint8_t none = 0;
    std::size_t n = 0;
    // Initialising with a key restarts the context, so nothing of the previous message carries
    // over; the null parameters keep the digest chosen at construction.
    return c.ctx && EVP_MAC_init(c.ctx, key.empty() ? &none : key.data(), key.size(), nullptr) == 1 &&
           EVP_MAC_update(c.ctx, data.data(), data.size()) == 1 &&
           EVP_MAC_final(c.ctx, out.data(), &n, out.size()) == 1 && n == out.size();
}

bool sha256(std::span<const uint8_t> data, std::span<uint8_t, 32> out) {
    unsigned int n = 0;
    return EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sha256(), nullptr) == 1 && n == out.size();
}

bool makeOwnerOnly(const std::string& path, bool directory) {
    return ::chmod(path.c_str(), directory ? 0700 : 0600) == 0;
}

// base itself is not checked. For "a/b" the loop looks at base/a, then base/a/b, using lstat so
// that a link is seen itself instead of its target.
bool noLinksBelow(const std::string& base, std::string_view rel) {
    std::string path = base;
    std::size_t pos = 0;
    while (pos < rel.size()) {
        const std::size_t end = std::min(rel.find('/', pos), rel.size());
        path += '/';
        path.append(rel.substr(pos, end - pos));
        pos = end + 1;
        struct stat st {};
        // Only a missing component counts as free of links; other errors, such as denied access,
        // answer false.
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
        if (S_ISLNK(st.st_mode)) return false;
    }
    return true;
}

uint64_t steadyMilliseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s and 250000000 ns give 5250. The starting point is arbitrary, so only differences between
    // two readings mean anything.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void secureZero(void* p, std::size_t n) {
    // Writes through a volatile pointer must be carried out, even when the memory is never read
    // again.
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    while (n--) *b++ = 0;
}

}  // namespace nwhost
