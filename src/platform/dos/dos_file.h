// The workstation's DOS file services: handles with DOS sharing modes, create,
// create-new, create-unique, directory search with packed DOS stamps, the current
// drive and directory, and the clock. Every path is a DOS path and goes through
// DOSRESOLVEPATH (dos_path.h), so volume and mapped-drive paths reach the emulated
// file servers.
//
// Sharing modes hold between processes, not only inside one. Two backends:
//   Win32: the native sharing flags of CreateFile, plus byte-range locks on the
//          reserved ranges below, so that a Wine process and a native one on the
//          same files see each other (Wine's server turns LockFileEx into host
//          fcntl locks);
//   POSIX: open-file-description locks (F_OFD_SETLK) on the same reserved ranges,
//          which also hold on network file systems with lock support.
//
// Results follow DOS: functions that can fail return a DOS error code (0 success);
// a failed open gives a closed DosFile whose error() says why.
// The value types (access, sharing, a directory entry, the clock) are in
// dos_types.h, which the backends share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos/dos_remote.h"
#include "platform/dos/dos_types.h"

// DOS error codes as the DOS services report them.
enum : int {
    DOSERR_NONE = 0,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_OPEN_FILES = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_SHARING_VIOLATION = 32,
    DOSERR_LOCK_VIOLATION = 33,
    DOSERR_FILE_EXISTS = 80,
};

// Sharing locks live this far into every file: no real data comes near it.
// W is held shared by every open with write access, exclusively by a deny-write
// writer; D is held shared by a deny-write reader, exclusively by a deny-write writer.
inline constexpr std::int64_t DOS_SHARE_LOCK_BASE = std::int64_t{1} << 62;
inline constexpr std::int64_t DOS_SHARE_LOCK_WRITERS = DOS_SHARE_LOCK_BASE;
inline constexpr std::int64_t DOS_SHARE_LOCK_DENYWRITE = DOS_SHARE_LOCK_BASE + 1;

class DosFile {
public:
    using Native = DosNativeHandle;
    static constexpr Native kClosed = -1;

    DosFile() = default;
    DosFile(Native handle, int error) : handle_(handle), error_(error) {}
    // An open file with something to do once it is closed (a spooled print job made
    // ready); the action runs only after a close that succeeded, and its result is
    // close()'s. Once a write to it failed or fell short, its close runs takeBack
    // instead and fails: a job not written whole is never printed.
    DosFile(Native handle, std::function<bool()> afterClose, std::function<void()> takeBack = {})
        : handle_(handle), error_(0), afterClose_(std::move(afterClose)), takeBack_(std::move(takeBack)) {}
    // A file on a server reached over the network (dos_remote.h).
    explicit DosFile(std::unique_ptr<DosRemoteFile> remote) : error_(0), remote_(std::move(remote)) {}
    ~DosFile() { close(); }
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;

    bool isOpen() const { return handle_ != kClosed || remote_; }
    explicit operator bool() const { return isOpen(); }
    // Why the open failed (a DOS error code); 0 for an open file.
    int error() const { return error_; }
    // The host handle; kClosed for a file on a server reached over the network.
    Native native() const { return handle_; }

    // Bytes read (0 at the end of the file), or -1.
    std::int64_t read(void* buffer, std::size_t count);
    // Bytes written, or -1. A write of zero bytes makes the current position the
    // end of the file, as DOS does.
    std::int64_t write(const void* buffer, std::size_t count);
    // The new position, or -1.
    std::int64_t seek(std::int64_t offset, DosSeek from);
    // Closes the handle (and releases its sharing locks); false when it was not open.
    bool close();
    // Closes it without what its close would make of it: a print job is taken back.
    void discard();
    // Gives up the host handle without closing it (nor running an after-close
    // action). A remote file has none to give and stays open.
    Native release() {
        if (remote_) return kClosed;
        afterClose_ = {};
        takeBack_ = {};
        error_ = DOSERR_INVALID_HANDLE;
        return std::exchange(handle_, kClosed);
    }

private:
    Native handle_ = kClosed;
    int error_ = DOSERR_INVALID_HANDLE;
    std::function<bool()> afterClose_;
    std::function<void()> takeBack_;
    bool spoiled_ = false;  // a write to a file with an after-close action failed
    std::unique_ptr<DosRemoteFile> remote_;
};

// Opens an existing file.
DosFile DOSOPEN(std::string_view path, DosAccess access, DosShare share);
// Creates a file or truncates an existing one; open for reading and writing, deny-none.
// Fails with a sharing violation, and leaves the file alone, while another holder
// denies writes.
DosFile DOSCREATE(std::string_view path);
// Creates a file that must not exist yet (DOSERR_FILE_EXISTS otherwise, also for a
// name that differs only in letter case); open for reading and writing, deny-none.
// The file appears under its name with its sharing already held, so no other
// process can open it as a finished file that nobody is writing.
DosFile DOSCREATENEW(std::string_view path);
// Creates a new empty file under a fresh name of 8 capital letters and digits in the
// directory (with or without its trailing backslash); name receives the name alone.
// Names are drawn at random and each is created exclusively, retrying on collision.
DosFile DOSCREATEUNIQUE(std::string_view directory, std::string& name);
// The same drawing of names over another create-new (a file server's, on its own
// paths): createNew is given each candidate name alone.
DosFile DOSCREATEUNIQUEWITH(const std::function<DosFile(const std::string& name)>& createNew, std::string& name);

// Called by every create of a new file once the file is made and before its sharing
// is claimed, with the host path it is being created under: the moment a test
// pauses in to let another process look at the directory. A create-new of a file on
// a server reached over the network calls it once the server made the file, with
// the path as the resolver gave it ("CORP/SYS:MAIL\12A3F\ABCD1234"). An empty
// function removes it; returns the one it replaces.
using DosCreateHook = std::function<void(const std::string& hostPath)>;
DosCreateHook DOSSETCREATEHOOK(DosCreateHook hook);

int DOSDELETE(std::string_view path);
int DOSRENAME(std::string_view from, std::string_view to);
// Moves the complete file at from over to in one step, replacing a file there (on a
// server reached over the network, its REPLACE): to is never gone before from is in
// its place. Both on one device. 0, or a DOS error code.
int DOSREPLACE(std::string_view from, std::string_view to);
// Makes size bytes of data the whole content of the file at path, which may exist:
// they go into a new hidden file beside it, which then takes the file's place in
// one step. A failure on the way leaves the old file as it was and no new file
// behind. 0, or a DOS error code.
int DOSREPLACEFILE(std::string_view path, const void* data, std::size_t size);

// The printer port. A port name is "LPT1", "LPT2", "LPT3" or "PRN" (printer 1), in
// any letter case, with or without a trailing colon; DOSPRINTERNUMBER gives its
// printer number, 0 for any other name ("LPT1.TXT", "C:\LPT1" and "LPT4" included).
int DOSPRINTERNUMBER(std::string_view port);
// Opens the printer port for writing: the one way a device is ever opened, since
// every other open refuses device names (DOSRESOLVE). For a port name:
//   - while the workstation's shell has the printer captured, a new print job in the
//     captured queue; the job becomes ready to print when the file is closed, and a
//     job whose writer never closed it (a process that died), or that a write failed
//     or fell short in, is never printed (the latter is taken back at its close);
//   - while it is not captured, the platform's own port (the device LPTn on Win32,
//     which under Wine is what the prefix's dosdevices map it to; on POSIX
//     /dev/lp0../dev/lp2).
// Any other name is a file path, opened through DOSOPEN for writing, deny-none, and
// created empty when it does not exist yet; its content stays, so a caller that
// appends positions at the end. A path naming a device fails like every DOS path.
// A failed open gives a closed DosFile with its DOS error code.
DosFile DOSOPENPRINTER(std::string_view port);

// A print job the workstation's shell opens for a captured port.
struct DosPrintJob {
    std::string hostPath;        // a new file (it must not exist yet)
    std::string header;          // bytes written before what the program writes
    std::function<bool()> ready;  // after the close: makes the job printable
    // Or a job a file server made, its header written there: its close starts it.
    std::unique_ptr<DosRemoteFile> remote;
};
// Asked for printer 1..3 at every open of a port: 1 with a job while the printer is
// captured, 0 while it is not, -1 when it is captured but its queue takes no job.
using DosPrintSpooler = std::function<int(int printer, DosPrintJob& job)>;
// Installs the spooler (an empty function removes it); returns the one it replaces.
DosPrintSpooler DOSSETPRINTSPOOLER(DosPrintSpooler spooler);
// The host file a port opens while not captured. Tests point it at a file of their
// own; an empty function goes back to the platform's port.
using DosPortDevice = std::function<std::string(int printer)>;
DosPortDevice DOSSETPORTDEVICE(DosPortDevice device);

// Directory search. Attributes as DOS has them; a search for "normal" files asks for
// 0 and gets plain and read-only files; DOS_ATTR_DIRECTORY adds subdirectories.
enum : std::uint8_t {
    DOS_ATTR_NORMAL = 0x00,
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// One directory search; the native search handle lives as long as the object.
class DosSearch {
public:
    DosSearch();
    ~DosSearch();
    DosSearch(const DosSearch&) = delete;
    DosSearch& operator=(const DosSearch&) = delete;

    // Starts a search for pattern ("SYS:MAIL\12A3F\*.FLD"; the last component may hold
    // DOS wildcards * and ?, matched without regard to case). 0 and the first entry,
    // or DOSERR_NO_MORE_FILES / DOSERR_PATH_NOT_FOUND.
    int first(std::string_view pattern, unsigned attributes, DosFindData& found);
    // 0 and the next entry, or DOSERR_NO_MORE_FILES.
    int next(DosFindData& found);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Does a file name match a DOS wildcard pattern? "*.*" matches every name, a name
// without an extension included; comparison ignores case.
bool DOSMATCHPATTERN(std::string_view pattern, std::string_view name);
// The wildcards alone: '*' any run of characters, '?' one; case ignored. Unlike
// DOSMATCHPATTERN, "X.*" does not find "X".
bool DOSMATCHWILDCARDS(std::string_view pattern, std::string_view name);

// Packed DOS date: bits 15-9 year - 1980, 8-5 month, 4-0 day.
// Packed DOS time: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2.
constexpr std::uint16_t DOSPACKDATE(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t DOSPACKTIME(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The workstation clock, local time (DosDateTime).
DosDateTime DOSGETDATETIME();

// Current drive (0 = A) and directory. A drive letter that the path resolver claims
// (a mapped network drive) is emulated here; the others are the host's.
int DOSGETCURRENTDRIVE();
int DOSSETCURRENTDRIVE(int drive);
// The current directory in full ("G:\SUB" on a mapped drive, the host's form otherwise).
int DOSGETCURRENTDIRECTORY(std::string& path);
int DOSSETCURRENTDIRECTORY(std::string_view path);

// The host path a DOS path names, with relative paths taken against the current
// emulated drive. False when the path is unreachable or on a server reached over the
// network, which has no host path: such files go through the services above.
bool DOSHOSTPATH(std::string_view dosPath, std::string& hostPath);
// 0 when the DOS path names a directory that is there (on a server reached over the
// network: one this workstation may list), else the DOS error.
int DOSDIRECTORYCHECK(std::string_view dosPath);
