// Win32 backend of the DOS file services: CreateFile's own sharing flags, and the
// same reserved byte-range locks as the POSIX backend, so that sharing also holds
// against native processes on the host when this runs under Wine.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_file_backend.h"

namespace dosbackend {
namespace {

int dosError(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND: return DOSERR_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: return DOSERR_PATH_NOT_FOUND;
    case ERROR_TOO_MANY_OPEN_FILES: return DOSERR_TOO_MANY_OPEN_FILES;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return DOSERR_ACCESS_DENIED;
    case ERROR_SHARING_VIOLATION: return DOSERR_SHARING_VIOLATION;
    case ERROR_LOCK_VIOLATION: return DOSERR_LOCK_VIOLATION;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return DOSERR_FILE_EXISTS;
    default: return DOSERR_GENERAL_FAILURE;
    }
}

// A host path of the Linux side ("/tmp/x"), as tools and scripts under Wine may be
// given, becomes the Windows form Wine knows it by.
std::string windowsPath(const std::string& host) {
    if (host.empty() || host[0] != '/' || (host.size() > 1 && host[1] == '/')) return host;
    using ToDos = WCHAR* (*)(const char*);
    static const auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos) return host;
    WCHAR* wide = toDos(host.c_str());
    if (!wide) return host;
    char buf[MAX_PATH * 4];
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, buf, sizeof buf, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, wide);
    return n > 0 ? std::string(buf) : host;
}

bool lockByte(HANDLE h, std::int64_t at, bool exclusive) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(h, flags, 0, 1, 0, &ov) != 0;
}

void unlockByte(HANDLE h, std::int64_t at) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    UnlockFileEx(h, 0, 1, 0, &ov);
}

// Win32 cannot ask about a lock without taking it: take the byte exclusively and
// give it back at once. Another opener that comes in during that instant sees a
// conflict and fails as it would against a real holder.
bool byteFree(HANDLE h, std::int64_t at) {
    if (!lockByte(h, at, true)) return false;
    unlockByte(h, at);
    return true;
}

bool claimSharing(HANDLE h, DosAccess access, DosShare share) {
    const bool writes = access != DosAccess::Read;
    if (writes && share == DosShare::DenyWrite) {
        if (!lockByte(h, DOS_SHARE_LOCK_WRITERS, true)) return false;
        if (lockByte(h, DOS_SHARE_LOCK_DENYWRITE, true)) return true;
        unlockByte(h, DOS_SHARE_LOCK_WRITERS);
        return false;
    }
    if (writes) {
        if (!lockByte(h, DOS_SHARE_LOCK_WRITERS, false)) return false;
        if (byteFree(h, DOS_SHARE_LOCK_DENYWRITE)) return true;
        unlockByte(h, DOS_SHARE_LOCK_WRITERS);
        return false;
    }
    if (share == DosShare::DenyWrite) {
        if (!lockByte(h, DOS_SHARE_LOCK_DENYWRITE, false)) return false;
        if (byteFree(h, DOS_SHARE_LOCK_WRITERS)) return true;
        unlockByte(h, DOS_SHARE_LOCK_DENYWRITE);
        return false;
    }
    return true;
}

HANDLE toHandle(DosFile::Native n) { return reinterpret_cast<HANDLE>(n); }

std::uint8_t dosAttributes(DWORD a) {
    std::uint8_t r = 0;
    if (a & FILE_ATTRIBUTE_READONLY) r |= DOS_ATTR_READONLY;
    if (a & FILE_ATTRIBUTE_HIDDEN) r |= DOS_ATTR_HIDDEN;
    if (a & FILE_ATTRIBUTE_SYSTEM) r |= DOS_ATTR_SYSTEM;
    if (a & FILE_ATTRIBUTE_DIRECTORY) r |= DOS_ATTR_DIRECTORY;
    if (a & FILE_ATTRIBUTE_ARCHIVE) r |= DOS_ATTR_ARCHIVE;
    return r;
}

bool exists(const std::string& host) { return GetFileAttributesA(host.c_str()) != INVALID_FILE_ATTRIBUTES; }

enum class Created { Yes, No, InPlace };

// Creates a file that must not exist yet, as DOS create-new. CreateFile takes its
// own sharing with the file, but the byte-range locks that other hosts go by can
// only follow; a process there that opened the file in between would take it for a
// finished file nobody holds (a receipt pass would read it empty and delete it).
// So the file is made under a hidden temporary name, its sharing claimed, and then
// linked into place and the temporary name dropped. A link, unlike a move (which
// Wine checks and then does in two steps), fails at once when the name exists, so
// it never replaces a file another host has just created. The handle shares delete
// access so that the temporary name can go while it is open. InPlace when the link
// was refused for another reason than an existing name: the caller creates the file
// where it belongs.
Created createLinkedIntoPlace(const std::string& host, DWORD desired, DWORD shareFlags, DosAccess access,
                             DosShare share, CreateHook hook, HANDLE& made, int& error) {
    const std::size_t cut = host.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string() : host.substr(0, cut + 1);
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = dir + temporaryName();
        h = CreateFileA(temp.c_str(), desired, shareFlags | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && dosError(GetLastError()) != DOSERR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = dosError(GetLastError());
        return Created::No;
    }
    if (hook == CreateHook::Run) created(host);
    if (!claimSharing(h, access, share)) {
        CloseHandle(h);
        DeleteFileA(temp.c_str());
        error = DOSERR_SHARING_VIOLATION;
        return Created::No;
    }
    const bool linked = CreateHardLinkA(host.c_str(), temp.c_str(), nullptr) != 0;
    if (!linked) {
        error = dosError(GetLastError());
        CloseHandle(h);
    }
    DeleteFileA(temp.c_str());
    if (linked) {
        made = h;
        return Created::Yes;
    }
    return error == DOSERR_FILE_EXISTS ? Created::No : Created::InPlace;
}

}  // namespace

DosFile::Native open(const std::string& hostIn, DosAccess access, DosShare share, Disposition disposition,
                     int& error, CreateHook hook) {
    const std::string host = windowsPath(hostIn);
    const DWORD desired = access == DosAccess::Read    ? GENERIC_READ
                          : access == DosAccess::Write ? GENERIC_WRITE
                                                       : GENERIC_READ | GENERIC_WRITE;
    const DWORD shareFlags = share == DosShare::DenyWrite ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (disposition == Disposition::CreateNew || (disposition == Disposition::CreateTruncate && !exists(host))) {
        HANDLE made = INVALID_HANDLE_VALUE;
        const Created c = createLinkedIntoPlace(host, desired, shareFlags, access, share, hook, made, error);
        if (c == Created::Yes) {
            error = 0;
            return reinterpret_cast<DosFile::Native>(made);
        }
        // A file that appeared meanwhile is truncated like any other.
        if (c == Created::No && (disposition == Disposition::CreateNew || error != DOSERR_FILE_EXISTS))
            return DosFile::kClosed;
    }
    // Create-and-truncate opens without truncating: the file is emptied only once its
    // sharing is ours.
    const DWORD how = disposition == Disposition::OpenExisting     ? OPEN_EXISTING
                      : disposition == Disposition::CreateTruncate ? OPEN_ALWAYS
                                                                   : CREATE_NEW;
    HANDLE h = CreateFileA(host.c_str(), desired, shareFlags, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = dosError(GetLastError());
        return DosFile::kClosed;
    }
    if (!claimSharing(h, access, share)) {
        CloseHandle(h);
        error = DOSERR_SHARING_VIOLATION;
        return DosFile::kClosed;
    }
    if (disposition == Disposition::CreateTruncate) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
            error = dosError(GetLastError());
            CloseHandle(h);
            return DosFile::kClosed;
        }
    }
    error = 0;
    return reinterpret_cast<DosFile::Native>(h);
}

bool close(DosFile::Native handle) { return CloseHandle(toHandle(handle)) != 0; }

DosFile::Native openPort(const std::string& device, int& error) {
    HANDLE h = CreateFileA(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    error = h == INVALID_HANDLE_VALUE ? dosError(GetLastError()) : 0;
    return h == INVALID_HANDLE_VALUE ? DosFile::kClosed : reinterpret_cast<DosFile::Native>(h);
}

// Under Wine the prefix's dosdevices\lptN names what the port is.
std::string portDevice(int printer) { return "\\\\.\\LPT" + std::to_string(printer); }

std::int64_t read(DosFile::Native handle, void* buffer, std::size_t count) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(toHandle(handle), p + done, chunk, &got, nullptr)) return done ? static_cast<std::int64_t>(done) : -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t write(DosFile::Native handle, const void* buffer, std::size_t count) {
    HANDLE h = toHandle(handle);
    if (count == 0) return SetEndOfFile(h) ? 0 : -1;
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(h, p + done, chunk, &put, nullptr) || put == 0)
            return done ? static_cast<std::int64_t>(done) : -1;
        done += put;
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t seek(DosFile::Native handle, std::int64_t offset, DosSeek from) {
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    const DWORD method = from == DosSeek::Begin ? FILE_BEGIN : from == DosSeek::Current ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(toHandle(handle), to, &now, method)) return -1;
    return now.QuadPart;
}

int remove(const std::string& host) {
    return DeleteFileA(windowsPath(host).c_str()) ? 0 : dosError(GetLastError());
}

int rename(const std::string& from, const std::string& to) {
    return MoveFileA(windowsPath(from).c_str(), windowsPath(to).c_str()) ? 0 : dosError(GetLastError());
}

int replace(const std::string& from, const std::string& to) {
    return MoveFileExA(windowsPath(from).c_str(), windowsPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : dosError(GetLastError());
}

int search(const std::string& hostPattern, unsigned attributes, std::vector<DosFindData>& out) {
    const std::string pattern = windowsPath(hostPattern);
    const std::size_t cut = pattern.find_last_of("\\/:");
    const std::string namePattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES ? DOSERR_NO_MORE_FILES
                                                                          : DOSERR_PATH_NOT_FOUND;
    }
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        // FindFirstFile also matches short names; keep to the DOS rule on the real one.
        if (!DOSMATCHPATTERN(namePattern, name)) continue;
        const std::uint8_t attr = dosAttributes(fd.dwFileAttributes);
        const unsigned special = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
        if (special & ~attributes) continue;
        DosFindData f;
        f.name = name;
        f.attributes = attr;
        FILETIME local;
        WORD date = DOSPACKDATE(1980, 1, 1), time = 0;
        if (!FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
            date = DOSPACKDATE(1980, 1, 1);
            time = 0;
        }
        f.date = date;
        f.time = time;
        f.size = fd.nFileSizeHigh ? 0xFFFFFFFFu : fd.nFileSizeLow;
        out.push_back(std::move(f));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out.empty() ? DOSERR_NO_MORE_FILES : 0;
}

DosDateTime now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return DosDateTime{st.wYear, st.wMonth, st.wDay, st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond,
                       st.wMilliseconds / 10};
}

int currentDrive() {
    char buf[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n >= 2 && n < sizeof buf && buf[1] == ':') {
        const char c = buf[0];
        return (c >= 'a' ? c - 'a' : c - 'A');
    }
    return 2;
}

int setDrive(int drive) {
    const char path[3] = {static_cast<char>('A' + drive), ':', '\0'};
    return SetCurrentDirectoryA(path) ? 0 : DOSERR_INVALID_DRIVE;
}

int currentDirectory(std::string& path) {
    char buf[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n == 0 || n >= sizeof buf) return DOSERR_GENERAL_FAILURE;
    path.assign(buf, n);
    return 0;
}

int setDirectory(const std::string& host) {
    return SetCurrentDirectoryA(windowsPath(host).c_str()) ? 0 : DOSERR_PATH_NOT_FOUND;
}

bool isDirectory(const std::string& host) {
    const DWORD a = GetFileAttributesA(windowsPath(host).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace dosbackend
