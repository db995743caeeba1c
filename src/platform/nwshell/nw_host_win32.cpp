// Win32 backend: overlapped-offset reads and writes, LockFileEx (Wine turns it into
// host record locks, so native processes see it), file mappings, CNG for the hash.
#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/nwshell/nw_host.h"

namespace nwhost {

namespace {
HANDLE asHandle(void* h) { return static_cast<HANDLE>(h); }
// Splits a 64-bit offset into the two 32-bit halves that the lock calls take: 0x100000005 becomes
// Offset 5 and OffsetHigh 1.
OVERLAPPED at(uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}
}  // namespace

File::~File() { close(); }
// The source is left null, so its destructor closes nothing and the handle has one owner.
File::File(File&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the handle and then lose it.
    if (this != &other) {
        close();
        h_ = other.h_;
        other.h_ = nullptr;
    }
    return *this;
}

// The old handle goes first, so a failed open leaves the File closed. OPEN_ALWAYS keeps the
// contents of an existing file. Sharing delete lets others remove the file while it is open here,
// which linked() can then tell.
bool File::open(const std::string& path, bool create) {
    close();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is not null, so storing it would make isOpen() answer true.
    if (h == INVALID_HANDLE_VALUE) return false;
    h_ = h;
    return true;
}
bool File::isOpen() const { return h_ != nullptr; }
void File::close() {
    if (h_) CloseHandle(asHandle(h_));
    h_ = nullptr;
}

// Positioned through the file pointer rather than an OVERLAPPED offset: Wine answers
// every read or write that names an OVERLAPPED with a round trip to its server (to
// post a completion nobody waits for), one that moves the pointer stays in process.
// No File is shared between threads.
namespace {
bool seekTo(HANDLE h, uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}
}  // namespace

// Returns the bytes read, 0 at or past the end, and -1 on failure. With 64 bytes asked at offset
// 100 of a 110-byte file it returns 10.
int64_t File::readUpTo(uint64_t offset, std::span<uint8_t> out) const {
    // One read: a file reads short only at its end.
    DWORD n = 0;
    if (!seekTo(asHandle(h_), offset) || !ReadFile(asHandle(h_), out.data(), static_cast<DWORD>(out.size()), &n, nullptr))
        return -1;
    return n;
}

bool File::writeAt(uint64_t offset, std::span<const uint8_t> data) {
    if (!seekTo(asHandle(h_), offset)) return false;
    std::size_t done = 0;
    // WriteFile moves the file pointer on, so the rest of a partial write follows without another
    // seek. Empty data succeeds after the seek alone.
    while (done < data.size()) {
        DWORD n = 0;
        if (!WriteFile(asHandle(h_), data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr))
            return false;
        // A write that succeeds without progress would otherwise repeat forever.
        if (n == 0) return false;
        done += n;
    }
    return true;
}

// A failed query and an empty file both give 0.
uint64_t File::size() const {
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(asHandle(h_), &s)) return 0;
    return static_cast<uint64_t>(s.QuadPart);
}
bool File::sync() { return FlushFileBuffers(asHandle(h_)) != 0; }
// An open handle outlives the file's name, so this asks whether the name is still there. A failed
// query counts as not linked.
bool File::linked() const {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(asHandle(h_), FileStandardInfo, &info, sizeof info) && info.NumberOfLinks > 0 &&
           !info.DeletePending;
}

// Each slot is one byte from kLockOffset on, so different slots do not block each other. A held
// slot returns false at once, and the byte locked may lie past the end of the file.
bool File::tryLock(uint32_t slot) {
    OVERLAPPED ov = at(kLockOffset + slot);
    return LockFileEx(asHandle(h_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov) != 0;
}
// Tries before testing the time, so a timeout of 0 still makes one attempt. The wait is counted in
// nominal 2 ms steps, not by a clock: 5 gives tries at 0, 2, 4 and 6, and the real time may be
// longer.
bool File::lock(uint32_t slot, int timeoutMs) {
    for (int waited = 0;; waited += 2) {
        if (tryLock(slot)) return true;
        if (waited >= timeoutMs) return false;
        Sleep(2);
    }
}
// The range must match tryLock's exactly, the same offset and one byte, or Windows does not
// release it.
void File::unlock(uint32_t slot) {
    OVERLAPPED ov = at(kLockOffset + slot);
    UnlockFileEx(asHandle(h_), 0, 1, 0, &ov);
}

Mapping::~Mapping() { unmap(); }
// A file shorter than size is grown to it by CreateFileMappingA. The section keeps its own
// reference to the file, so the view stays valid after the File is closed.
bool Mapping::map(File& file, std::size_t size) {
    unmap();
    HANDLE section = CreateFileMappingA(asHandle(file.handle()), nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), nullptr);
    if (!section) return false;
    void* p = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size);
    // The members are set only once both steps have worked, so unmap() would not find this section
    // and it must be closed here.
    if (!p) {
        CloseHandle(section);
        return false;
    }
    section_ = section;
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    return true;
}
void Mapping::unmap() {
    if (data_) UnmapViewOfFile(data_);
    if (section_) CloseHandle(asHandle(section_));
    data_ = nullptr;
    section_ = nullptr;
    size_ = 0;
}

bool isDirectory(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool isFile(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// Creates each prefix in turn: "C:/a/b" skips "C:", then makes "C:/a" and "C:/a/b". The search
// starts at index 1, so a leading separator gives no empty prefix.
bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find_first_of("/\\", pos + 1);
        const std::string partial = path.substr(0, pos);
        if (partial.empty() || (partial.size() == 2 && partial[1] == ':')) continue;
        // An existing name may also be a plain file, which is why the result rests on
        // isDirectory() at the end.
        if (!CreateDirectoryA(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return isDirectory(path);
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    // A directory that cannot be read gives the same empty list as one with no entries.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // In a do-while, continue jumps to the condition, so FindNextFileA still moves on.
        if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
        names.emplace_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, and without
    // MOVEFILE_COPY_ALLOWED a file is not copied to another volume.
    return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

std::string environment(const char* name) {
    char buf[4096];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    // For a value too long the call returns the size needed and not a length, so buf must not be
    // used. Unset, empty and too long all give an empty string.
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

std::string hostName() {
    char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's size and comes back as the name's length without the NUL.
    DWORD n = sizeof buf;
    if (!GetComputerNameA(buf, &n)) return "WORKSTATION";
    return std::string(buf, n);
}

std::string nativeRootPath(const std::string& root) {
    if (root.empty() || root[0] != '/') return root;
    // Under Wine a Linux path reaches us unchanged; Wine names its DOS form.
    using ToDos = WCHAR* (*)(const char*);
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    // Only Wine exports this function, so on Windows the pointer is null and the "Z:" form below
    // is used.
    auto toDos = k32 ? reinterpret_cast<ToDos>(reinterpret_cast<void*>(GetProcAddress(k32, "wine_get_dos_file_name")))
                     : nullptr;
    if (toDos) {
        if (WCHAR* w = toDos(root.c_str())) {
            char out[MAX_PATH * 4] = {};
            const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, out, sizeof out, nullptr, nullptr);
            HeapFree(GetProcessHeap(), 0, w);
            // The count includes the NUL, so 1 is an empty name and 0 a failed conversion; both
            // fall through to "Z:".
            if (n > 1) return out;
        }
    }
    // Z: is Wine's usual drive for the Unix root: "/home/u" becomes "Z:/home/u".
    std::string z("Z:");
    z.append(root);
    return z;
}

std::string defaultRoot() {
    // The same tree as the native tools use when we run under Wine with a Unix HOME.
    std::string data = environment("XDG_DATA_HOME");
    const std::string home = environment("HOME");
    // Only a HOME starting with '/' counts, so a Windows-style one leads on to LOCALAPPDATA.
    // "/home/u" gives "/home/u/.local/share".
    if (data.empty() && !home.empty() && home[0] == '/') data = home + "/.local/share";
    if (!data.empty()) {
        data.append("/velantrix/net");
        return nativeRootPath(data);
    }
    std::string local = environment("LOCALAPPDATA");
    if (local.empty()) return ".\\velantrix\\net";
    local.append("\\velantrix\\net");
    return local;
}

// Bit 0 is A:, bit 2 is C:, the numbering StationLayout::localDrives uses.
uint32_t localDriveMask() { return static_cast<uint32_t>(GetLogicalDrives()); }

void sleepMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Tests each part of rel but not base itself: "MAIL/12" looks at base\MAIL, then base\MAIL\12.
// Only '/' separates the parts of rel.
bool noLinksBelow(const std::string& base, std::string_view rel) {
    std::string path = base;
    std::size_t pos = 0;
    while (pos < rel.size()) {
        std::size_t end = rel.find('/', pos);
        if (end == std::string_view::npos) end = rel.size();
        path += '\\';
        path.append(rel.substr(pos, end - pos));
        pos = end + 1;
        const DWORD a = GetFileAttributesA(path.c_str());
        // The walk ends at the first part whose attributes cannot be had, such as one not yet
        // created; later parts are not looked at.
        if (a == INVALID_FILE_ATTRIBUTES) return true;
        // Reparse points include symbolic links and junctions.
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    }
    return true;
}

// Counts from system start, so changes of the clock do not move it.
uint64_t steadyMilliseconds() { return GetTickCount64(); }

uint64_t unixTimeSeconds() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const uint64_t t = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns units from 1601, 10000000 to a second; 11644473600 seconds lie
    // between 1601 and 1970. A count of 116444736000000000 gives 0.
    return t / 10000000u - 11644473600ull;
}

namespace {
// CNG, loaded at its first use rather than imported: under Wine loading bcrypt.dll
// brings a TLS library into the process, which most runs of the program never need.
struct Cng {
    // decltype takes only the type from the header, so no import arises. A pointer stays null if
    // the DLL or the export is absent, and callers test those they use.
    decltype(&BCryptGenRandom) genRandom = nullptr;
    decltype(&BCryptOpenAlgorithmProvider) openAlgorithm = nullptr;
    decltype(&BCryptDeriveKeyPBKDF2) deriveKeyPbkdf2 = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) closeAlgorithm = nullptr;
    decltype(&BCryptCreateHash) createHash = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finishHash = nullptr;
    decltype(&BCryptDestroyHash) destroyHash = nullptr;
};
template <class F>
void bind(HMODULE dll, const char* name, F& f) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}
const Cng& cng() {
    // Runs once, even with several threads calling. A failed load is kept too and not tried again;
    // the DLL is never freed, so the pointers stay valid.
    static const Cng loaded = [] {
        Cng c;
        // The flag limits the search to the system directory, so a bcrypt.dll beside the program
        // is not picked up.
        if (HMODULE dll = LoadLibraryExA("bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            bind(dll, "BCryptGenRandom", c.genRandom);
            bind(dll, "BCryptOpenAlgorithmProvider", c.openAlgorithm);
            bind(dll, "BCryptDeriveKeyPBKDF2", c.deriveKeyPbkdf2);
            bind(dll, "BCryptCloseAlgorithmProvider", c.closeAlgorithm);
            bind(dll, "BCryptCreateHash", c.createHash);
            bind(dll, "BCryptHashData", c.hashData);
            bind(dll, "BCryptFinishHash", c.finishHash);
            bind(dll, "BCryptDestroyHash", c.destroyHash);
        }
        return c;
    }();
    return loaded;
}
}  // namespace

bool randomBytes(std::span<uint8_t> out) {
    const Cng& c = cng();
    return c.genRandom && BCRYPT_SUCCESS(c.genRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool pbkdf2Sha256(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                  std::span<uint8_t> out) {
    const Cng& c = cng();
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!c.openAlgorithm || !c.deriveKeyPbkdf2 || !c.closeAlgorithm ||
        !BCRYPT_SUCCESS(c.openAlgorithm(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        return false;
    // The status is held so that the provider is closed before success or failure is returned. The
    // casts only satisfy parameters declared non-const.
    const NTSTATUS st = c.deriveKeyPbkdf2(
        alg, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())), static_cast<ULONG>(password.size()),
        const_cast<PUCHAR>(salt.data()), static_cast<ULONG>(salt.size()), iterations, out.data(),
        static_cast<ULONG>(out.size()), 0);
    c.closeAlgorithm(alg, 0);
    return BCRYPT_SUCCESS(st);
}

namespace {
// SHA-256 of data, or with a key its HMAC.
// Every frame is tagged, and opening a provider is the slow part: each kind is opened
// once and kept (its handle may make hashes on any thread).
BCRYPT_ALG_HANDLE sha256Provider(bool hmac) {
    // CNG fixes the HMAC choice when a provider is opened, hence two: index 0 plain, index 1 HMAC.
    // One that failed to open stays null, and cngSha256() then returns false.
    static const std::array<BCRYPT_ALG_HANDLE, 2> providers = [] {
        const Cng& c = cng();
        std::array<BCRYPT_ALG_HANDLE, 2> p{};
        for (int i = 0; i < 2 && c.openAlgorithm; ++i)
            if (!BCRYPT_SUCCESS(c.openAlgorithm(&p[i], BCRYPT_SHA256_ALGORITHM, nullptr,
                                                i ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0)))
                p[i] = nullptr;
        return p;
    }();
    return providers[hmac ? 1 : 0];
}

// A null key pointer means a plain hash; a pointer to an empty span still means HMAC, with a key
// of length zero.
bool cngSha256(const std::span<const uint8_t>* key, std::span<const uint8_t> data, std::span<uint8_t, 32> out) {
    const Cng& c = cng();
    BCRYPT_ALG_HANDLE alg = sha256Provider(key != nullptr);
    if (!alg || !c.createHash || !c.hashData || !c.finishHash || !c.destroyHash) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(c.createHash(alg, &hash, nullptr, 0, key ? const_cast<PUCHAR>(key->data()) : nullptr,
                                          key ? static_cast<ULONG>(key->size()) : 0, 0));
    // Once created, the hash is destroyed whether or not the hashing worked.
    if (ok) {
        ok = BCRYPT_SUCCESS(c.hashData(hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(data.size()), 0)) &&
             BCRYPT_SUCCESS(c.finishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0));
        c.destroyHash(hash);
    }
    return ok;
}
}  // namespace

bool hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data, std::span<uint8_t, 32> out) {
    return cngSha256(&key, data, out);
}

bool sha256(std::span<const uint8_t> data, std::span<uint8_t, 32> out) { return cngSha256(nullptr, data, out); }

bool makeOwnerOnly(const std::string& path, bool directory) {
    // One ACE for the process's user, the parent's inherited ones cut off; in a
    // directory it passes to what is made there.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // The SID is written into this same buffer behind TOKEN_USER, so sid points into it and the
    // buffer must outlive its use.
    alignas(TOKEN_USER) uint8_t user[512];
    DWORD n = 0;
    const bool haveUser = GetTokenInformation(token, TokenUser, user, sizeof user, &n) != 0;
    CloseHandle(token);
    if (!haveUser) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    alignas(ACL) uint8_t acl[512];
    // ACCESS_ALLOWED_ACE already holds the first DWORD of the SID, so this sum is slightly more
    // than needed.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    PACL dacl = reinterpret_cast<PACL>(acl);
    if (aclSize > sizeof acl || !InitializeAcl(dacl, sizeof acl, ACL_REVISION) ||
        !AddAccessAllowedAceEx(dacl, ACL_REVISION, directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0,
                               FILE_ALL_ACCESS, sid))
        return false;
    SECURITY_DESCRIPTOR sd{};
    // The descriptor only points at dacl, so acl must live until the security is set.
    // SE_DACL_PROTECTED is what stops inheritance from the parent.
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) || !SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE) ||
        !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    // Set on a handle, as the kernel object's: Wine's SetSecurityInfo and
    // SetNamedSecurityInfo report success on files and change nothing.
    HANDLE h = CreateFileA(path.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, directory ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Only the DACL is named, so owner and group stay as they were.
    const bool set = SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, &sd) != 0;
    CloseHandle(h);
    return set;
}

// Unlike a plain memset, SecureZeroMemory is not optimized away when the memory is not read again.
void secureZero(void* p, std::size_t n) { SecureZeroMemory(p, n); }

}  // namespace nwhost
