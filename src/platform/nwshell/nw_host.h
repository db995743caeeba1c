// Host services the emulated network is built on: files read and written at fixed
// offsets, cross-process byte-range locks, shared memory-mapped files, directories,
// random bytes and the password hash. One POSIX and one Win32 backend; everything
// above this header is portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nwhost {

// Locks live far past any record so that they never cover data and still hold on a
// network file system with lock support.
constexpr uint64_t kLockOffset = uint64_t{1} << 62;

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens for reading and writing; creates the file when asked to.
    bool open(const std::string& path, bool create);
    bool isOpen() const;
    void close();

    // Short reads past the end of the file fill the rest with zeros.
    bool readAt(uint64_t offset, std::span<uint8_t> out) const;
    // Reads what is there of out.size() bytes at offset: the bytes read (fewer only at
    // the end of the file), or -1.
    int64_t readUpTo(uint64_t offset, std::span<uint8_t> out) const;
    bool writeAt(uint64_t offset, std::span<const uint8_t> data);
    uint64_t size() const;
    bool sync();
    // False once the file has no name left: deleted, or replaced by another file
    // moved over its name.
    bool linked() const;

    // Exclusive lock of one byte at kLockOffset + slot, retried for up to timeoutMs.
    bool lock(uint32_t slot, int timeoutMs);
    bool tryLock(uint32_t slot);
    void unlock(uint32_t slot);

#ifdef _WIN32
    void* handle() const { return h_; }
#else
    int handle() const { return fd_; }
#endif

private:
#ifdef _WIN32
    void* h_ = nullptr;
#else
    int fd_ = -1;
#endif
};

inline bool File::readAt(uint64_t offset, std::span<uint8_t> out) const {
    const int64_t n = readUpTo(offset, out);
    if (n < 0) return false;
    std::memset(out.data() + n, 0, out.size() - static_cast<std::size_t>(n));
    return true;
}

// Holds one lock of a File for its lifetime.
class FileLock {
public:
    FileLock(File& file, uint32_t slot, int timeoutMs) : file_(file), slot_(slot) {
        held_ = file_.lock(slot_, timeoutMs);
    }
    ~FileLock() {
        if (held_) file_.unlock(slot_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }

private:
    File& file_;
    uint32_t slot_;
    bool held_ = false;
};

// A file mapped shared and writable: every process that maps it sees the same bytes.
class Mapping {
public:
    Mapping() = default;
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    bool map(File& file, std::size_t size);
    void unmap();
    uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
#ifdef _WIN32
    void* section_ = nullptr;
#endif
};

bool makeDirectories(const std::string& path);
bool isDirectory(const std::string& path);
bool isFile(const std::string& path);
bool removeFile(const std::string& path);
// Names in a directory, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path);
// True when no component of rel ('/' separated) below base is a symbolic link (or
// another redirection); components that do not exist yet end the check.
bool noLinksBelow(const std::string& base, std::string_view rel);
// Leaves a file (or a directory and what is made in it) to this process's user
// alone: mode 0600/0700, on Windows a protected DACL that grants that user only.
bool makeOwnerOnly(const std::string& path, bool directory);
// Moves from to to, failing when to exists (nothing is overwritten).
bool renameNoReplace(const std::string& from, const std::string& to);

std::string environment(const char* name);
std::string hostName();
// The default network root when NWROOT is not set.
std::string defaultRoot();
// Turns a root given in the host's form into one this process can open (under
// Wine a Linux path becomes a DOS path).
std::string nativeRootPath(const std::string& root);
// Bit n set: drive letter n (A = 0) is a local drive of this machine.
uint32_t localDriveMask();
void sleepMilliseconds(int ms);
uint64_t unixTimeSeconds();
// A clock that never goes back, in milliseconds.
uint64_t steadyMilliseconds();

bool randomBytes(std::span<uint8_t> out);
bool pbkdf2Sha256(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                  std::span<uint8_t> out);
bool hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data, std::span<uint8_t, 32> out);
bool sha256(std::span<const uint8_t> data, std::span<uint8_t, 32> out);
// Clears memory that held a secret in a way the compiler keeps.
void secureZero(void* p, std::size_t n);

}  // namespace nwhost
