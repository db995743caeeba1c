// The host-independent part of the DOS file services: handle ownership, wildcard
// matching, unique names, and the emulated current drive for mapped network drives.
#include "platform/dos/dos_file.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_file_backend.h"
#include "platform/dos/dos_path.h"

// The source ends up closed and without callbacks, so the work due after closing runs once, for
// the new owner.
DosFile::DosFile(DosFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      error_(std::exchange(other.error_, DOSERR_INVALID_HANDLE)),
      afterClose_(std::exchange(other.afterClose_, {})),
      takeBack_(std::exchange(other.takeBack_, {})),
      spoiled_(std::exchange(other.spoiled_, false)),
      remote_(std::move(other.remote_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, with its own after-close work, before its
        // callbacks are overwritten; the result of that close is dropped. The self-assignment test
        // keeps this from closing the very file being moved.
        close();
        handle_ = std::exchange(other.handle_, kClosed);
        error_ = std::exchange(other.error_, DOSERR_INVALID_HANDLE);
        afterClose_ = std::exchange(other.afterClose_, {});
        takeBack_ = std::exchange(other.takeBack_, {});
        spoiled_ = std::exchange(other.spoiled_, false);
        remote_ = std::move(other.remote_);
    }
    return *this;
}

std::int64_t DosFile::read(void* buffer, std::size_t count) {
    if (!isOpen()) return -1;
    if (remote_) return remote_->read(buffer, count);
    return dosbackend::read(handle_, buffer, count);
}

// Writing zero bytes cuts the file at the current position, as in DOS, which is why the fault hook
// is asked about a truncate for that count.
std::int64_t DosFile::write(const void* buffer, std::size_t count) {
    if (!isOpen()) return -1;
    // A server's file meets its faults where the server puts the bytes down, as a
    // host file meets them here.
    if (remote_) return remote_->write(buffer, count);
    const std::int64_t n = [&]() -> std::int64_t {
        switch (DOSFAULTPOINT(count == 0 ? DosFaultOp::Truncate : DosFaultOp::Write)) {
        case DosFault::None: break;
        // A write of 5 bytes puts down 2 and reports 2; a write of 1 byte puts down nothing and
        // reports 0.
        case DosFault::ShortWrite:
            if (count == 0) return -1;
            // Half of it, and never a zero-byte write: that would cut the file.
            return count / 2 == 0 ? 0 : dosbackend::write(handle_, buffer, count / 2);
        case DosFault::DiskFull: return count == 0 ? -1 : 0;
        case DosFault::IoError: return -1;
        }
        return dosbackend::write(handle_, buffer, count);
    }();
    // One incomplete write marks the file for good, even when later writes succeed: close() then
    // takes the file back instead of passing on damaged content. Files without after-close work
    // are not marked, as they have nothing to hold back.
    if (afterClose_ && n != static_cast<std::int64_t>(count)) spoiled_ = true;
    return n;
}

std::int64_t DosFile::seek(std::int64_t offset, DosSeek from) {
    if (!isOpen()) return -1;
    if (remote_) return remote_->seek(offset, from);
    return dosbackend::seek(handle_, offset, from);
}

bool DosFile::close() {
    if (!isOpen()) return false;
    bool ok;
    if (remote_) {
        ok = remote_->close();
        remote_.reset();
    } else {
        // The handle is given up even when the backend reports an error, so it cannot be closed a
        // second time.
        ok = dosbackend::close(std::exchange(handle_, kClosed));
    }
    error_ = DOSERR_INVALID_HANDLE;
    // Both callbacks and the mark are taken out of the object before anything runs, which leaves
    // it fully closed. They run after the handle is closed, because they may work on the file by
    // its path, as the removal of a failed print job does.
    const auto after = std::exchange(afterClose_, {});
    const auto takeBack = std::exchange(takeBack_, {});
    if (std::exchange(spoiled_, false)) {
        if (takeBack) takeBack();
        return false;
    }
    // A failed close skips the after-close work, and a failure of that work makes the whole close
    // fail.
    return ok && (!after || after());
}

void DosFile::discard() {
    if (remote_) {
        remote_->discard();
        remote_.reset();
        error_ = DOSERR_INVALID_HANDLE;
        return;
    }
    // The mark sends close() down its take-back branch, so a discarded file does not go on to its
    // after-close work. Without such work this is a plain close.
    if (afterClose_) spoiled_ = true;
    close();
}

namespace {

const std::string kRootDir = "\\";

bool hasDrive(std::string_view p) {
    // The cast matters: isalpha is undefined for negative values, which 8-bit DOS characters can
    // have where char is signed.
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// A mapped network drive made current: its letter and, per letter, the directory
// within it ("\" or "\SUB\DIR"), as DOS keeps one current directory per drive.
struct EmulatedDrives {
    // While this is -1 no mapped drive is current, and the host's own current drive counts.
    int current = -1;
    std::array<std::string, 26> dirs;
    EmulatedDrives() { dirs.fill("\\"); }
};
EmulatedDrives& drives() {
    static EmulatedDrives d;
    return d;
}

bool claimedByResolver(int drive) {
    std::string host;
    const std::string root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    const DosPathResult r = DOSRESOLVE(root, host);
    // A drive is claimed when its root resolves to a host directory or to a server. An unreachable
    // one is not claimed and is left to the host's drive handling.
    return r == DosPathResult::Resolved || r == DosPathResult::OnServer;
}

// Applies a DOS directory argument (absolute "\A\B" or relative "B\..\C") to a drive's
// current directory; the result is absolute, without "." or "..".
std::string combineDir(const std::string& current, std::string_view arg) {
    std::vector<std::string> parts;
    auto split = [&parts](std::string_view s) {
        std::string part;
        auto flush = [&] {
            if (part == "..") {
                // At the root there is nothing to remove, so ".." stays there, and a path cannot
                // climb above the drive.
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        };
        for (char c : s) {
            if (c == '\\' || c == '/') flush();
            else part += c;
        }
        // The last part has no separator after it and would be lost without this.
        flush();
    };
    // An absolute argument starts from no parts at all. From "\A\B", "..\C" gives "\A\C" while
    // "\C" gives "\C"; an empty argument gives the current directory back.
    if (arg.empty() || (arg[0] != '\\' && arg[0] != '/')) split(current);
    split(arg);
    std::string out;
    for (const std::string& p : parts) out += "\\" + p;
    return out.empty() ? "\\" : out;
}

std::string driveRootPath(int drive, const std::string& dir) {
    return std::string(1, static_cast<char>('A' + drive)) + ":" + dir;
}

// Returns a reference to the pointer, so that DOSSETREMOTE can exchange it in place. The object is
// not owned here and must outlive its installation.
DosRemote*& installedRemote() {
    static DosRemote* remote = nullptr;
    return remote;
}

// Where a DOS path leads, relative paths taken against the current emulated drive:
// out is the host path, or for OnServer the path the remote services take.
DosPathResult locate(std::string_view dosPath, std::string& out) {
    const EmulatedDrives& d = drives();
    // A colon anywhere means that the path names its own drive or volume, so the emulated drive
    // has no say in it. A leading "/" also goes to the resolver unchanged.
    const bool network = dosPath.find(':') != std::string_view::npos;
    if (d.current >= 0 && !network && !dosPath.empty() && dosPath[0] != '/') {
        // With M current in "\SUB", "A.TXT" becomes "M:\SUB\A.TXT" and "\A.TXT" becomes
        // "M:\A.TXT". A drive at its root already ends in a backslash, so none is added there.
        std::string full = driveRootPath(d.current, dosPath[0] == '\\' ? std::string() : d.dirs[d.current]);
        if (dosPath[0] != '\\' && full.back() != '\\') full += '\\';
        full.append(dosPath);
        return DOSRESOLVE(full, out);
    }
    return DOSRESOLVE(dosPath, out);
}

}  // namespace

bool DOSHOSTPATH(std::string_view dosPath, std::string& hostPath) {
    const DosPathResult r = locate(dosPath, hostPath);
    // A file on a server has no host path, so it gives false just as an unreachable one does.
    return r == DosPathResult::NotNetwork || r == DosPathResult::Resolved;
}

namespace {
// Where a path leads, for the services that serve both kinds: false when it leads
// nowhere (unreachable, or on a server while no remote services are installed).
bool where(std::string_view dosPath, std::string& out, bool& remote) {
    const DosPathResult r = locate(dosPath, out);
    remote = r == DosPathResult::OnServer;
    // When this returns true with remote set, remote services are installed; the callers rely on
    // that and use installedRemote() without a test of their own.
    return r != DosPathResult::Unreachable && (!remote || installedRemote());
}

// The file comes by reference because callers fill it in the call that forms the first argument.
// It is read in the body, after both arguments are evaluated, so their order does not matter.
// Success without a file counts as a general failure.
DosFile remoteOpened(int rc, std::unique_ptr<DosRemoteFile>& file) {
    if (rc == 0 && file) return DosFile(std::move(file));
    return DosFile(DosFile::kClosed, rc ? rc : DOSERR_GENERAL_FAILURE);
}
}  // namespace

// The previous services are returned, so that whoever replaces them can put them back.
DosRemote* DOSSETREMOTE(DosRemote* remote) { return std::exchange(installedRemote(), remote); }
DosRemote* DOSREMOTE() { return installedRemote(); }

int DOSREMOTEDIRECTORY(DosRemote& remote, std::string_view path) {
    std::string pattern(path);
    // "M:\SUB" is searched as "M:\SUB\*.*". A path ending in a colon gets no backslash, which
    // would turn the drive's current directory into its root.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != ':') pattern += '\\';
    pattern += "*.*";
    std::vector<DosFindData> entries;
    const int rc = remote.search(pattern, DOS_ATTR_DIRECTORY, entries);
    // An empty directory has nothing to list but is there.
    return rc == DOSERR_NO_MORE_FILES || rc == DOSERR_FILE_NOT_FOUND ? 0 : rc;
}

DosFile DOSOPEN(std::string_view path, DosAccess access, DosShare share) {
    std::string host;
    bool remote = false;
    if (!where(path, host, remote)) return DosFile(DosFile::kClosed, DOSERR_PATH_NOT_FOUND);
    if (remote) {
        std::unique_ptr<DosRemoteFile> file;
        return remoteOpened(installedRemote()->open(host, access, share, file), file);
    }
    int error = 0;
    const auto h = dosbackend::open(host, access, share, dosbackend::Disposition::OpenExisting, error);
    return DosFile(h, h == DosFile::kClosed ? error : 0);
}

namespace {
// A create of host with read-write access, deny-none, as DOS creates files.
DosFile createHost(const std::string& host, dosbackend::Disposition disposition) {
    // Asked before the backend is touched, so an injected fault leaves no file behind.
    if (const DosFault fault = DOSFAULTPOINT(DosFaultOp::Create); fault != DosFault::None)
        return DosFile(DosFile::kClosed, DOSFAULTERROR(fault));
    int error = 0;
    const auto h = dosbackend::open(host, DosAccess::ReadWrite, DosShare::DenyNone, disposition, error);
    return DosFile(h, h == DosFile::kClosed ? error : 0);
}

DosFile create(std::string_view path, dosbackend::Disposition disposition) {
    std::string host;
    bool remote = false;
    if (!where(path, host, remote)) return DosFile(DosFile::kClosed, DOSERR_PATH_NOT_FOUND);
    if (!remote) return createHost(host, disposition);
    // The server meets the create's faults itself, and runs no create hook: that is
    // this workstation's, run once the server made the file.
    std::unique_ptr<DosRemoteFile> file;
    const auto kind = disposition == dosbackend::Disposition::CreateNew ? DosRemote::Create::New : DosRemote::Create::Truncate;
    DosFile made = remoteOpened(installedRemote()->create(host, kind, file), file);
    // The hook runs for new files alone, and after the server has confirmed the create; a create
    // that truncates does not report here.
    if (made && kind == DosRemote::Create::New) dosbackend::created(host);
    return made;
}
}  // namespace

DosFile DOSCREATE(std::string_view path) { return create(path, dosbackend::Disposition::CreateTruncate); }

DosFile DOSCREATENEW(std::string_view path) { return create(path, dosbackend::Disposition::CreateNew); }

namespace {
// Random names rather than a clock-derived sequence: many workstations create files
// in one mailbox at once, and a collision only costs another try.
std::uint64_t randomBits() {
    // Each thread has its own generator, so no lock is needed. Mixing in the generator's address
    // gives threads that start in the same clock tick different seeds.
    static thread_local std::mt19937_64 rng{static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                               static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&rng))};
    return rng();
}
}  // namespace

std::string dosbackend::temporaryName() {
    // Four characters, sixteen hex digits and the NUL take 21 of the 24 bytes.
    char name[24];
    std::snprintf(name, sizeof name, ".~vl%016llx", static_cast<unsigned long long>(randomBits()));
    return name;
}

DosFile DOSCREATEUNIQUEWITH(const std::function<DosFile(const std::string& name)>& createNew, std::string& name) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The create itself is the test whether a name is free. Looking first and creating afterwards
    // would let another workstation take the name in between.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate(8, 'A');
        // sizeof counts the NUL of the literal, so one is subtracted to choose among the 36
        // characters.
        for (char& c : candidate) c = kChars[randomBits() % (sizeof(kChars) - 1)];
        DosFile f = createNew(candidate);
        if (f) {
            name = candidate;
            return f;
        }
        // Another name helps just when this one was taken; a missing directory or a refused access
        // would fail again on each of the 1000 attempts.
        if (f.error() != DOSERR_FILE_EXISTS) return f;
    }
    return DosFile(DosFile::kClosed, DOSERR_FILE_EXISTS);
}

DosFile DOSCREATEUNIQUE(std::string_view directory, std::string& name) {
    std::string dir(directory);
    // "M:\SUB" gets its backslash, while "M:" stays as it is and means the drive's current
    // directory. An empty directory stays empty, so the name alone is used.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return DOSCREATEUNIQUEWITH([&dir](const std::string& candidate) { return DOSCREATENEW(dir + candidate); }, name);
}

namespace {
// The one installed function of each kind of hook.
template <class Hook>
Hook& installed() {
    // There is one static per function type, so a new kind of hook needs a type of its own; with
    // the type of an existing kind it would share and overwrite that one's slot.
    static Hook hook;
    return hook;
}
}  // namespace

DosCreateHook DOSSETCREATEHOOK(DosCreateHook hook) {
    return std::exchange(installed<DosCreateHook>(), std::move(hook));
}

void dosbackend::created(const std::string& host) {
    if (const DosCreateHook& hook = installed<DosCreateHook>()) hook(host);
}

int DOSDELETE(std::string_view path) {
    std::string host;
    bool remote = false;
    if (!where(path, host, remote)) return DOSERR_PATH_NOT_FOUND;
    if (remote) return installedRemote()->remove(host);
    if (const DosFault fault = DOSFAULTPOINT(DosFaultOp::Delete); fault != DosFault::None)
        return DOSFAULTERROR(fault);
    return dosbackend::remove(host);
}

int DOSRENAME(std::string_view from, std::string_view to) {
    std::string hostFrom, hostTo;
    bool remoteFrom = false, remoteTo = false;
    if (!where(from, hostFrom, remoteFrom) || !where(to, hostTo, remoteTo)) return DOSERR_PATH_NOT_FOUND;
    // A rename moves no data, so it cannot lead from a host directory to a server or back. Both
    // paths are resolved before this, and nothing has been changed yet.
    if (remoteFrom != remoteTo) return DOSERR_NOT_SAME_DEVICE;
    if (remoteFrom) return installedRemote()->rename(hostFrom, hostTo);
    if (const DosFault fault = DOSFAULTPOINT(DosFaultOp::Rename); fault != DosFault::None)
        return DOSFAULTERROR(fault);
    return dosbackend::rename(hostFrom, hostTo);
}

int DOSREPLACE(std::string_view from, std::string_view to) {
    std::string hostFrom, hostTo;
    bool remoteFrom = false, remoteTo = false;
    if (!where(from, hostFrom, remoteFrom) || !where(to, hostTo, remoteTo)) return DOSERR_PATH_NOT_FOUND;
    if (remoteFrom != remoteTo) return DOSERR_NOT_SAME_DEVICE;
    if (remoteFrom) return installedRemote()->replace(hostFrom, hostTo);
    // A replace asks the hook as a rename; there is no separate operation for it.
    if (const DosFault fault = DOSFAULTPOINT(DosFaultOp::Rename); fault != DosFault::None)
        return DOSFAULTERROR(fault);
    return dosbackend::replace(hostFrom, hostTo);
}

int DOSPRINTERNUMBER(std::string_view port) {
    // "LPT2:" and "lpt2" both give 2. "LPT4" and "COM1" give 0, which DOSOPENPRINTER takes as the
    // path of an ordinary file.
    if (!port.empty() && port.back() == ':') port.remove_suffix(1);
    auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    std::string name;
    for (char c : port) name += upper(c);
    if (name == "PRN") return 1;
    if (name.size() == 4 && name.compare(0, 3, "LPT") == 0 && name[3] >= '1' && name[3] <= '3') return name[3] - '0';
    return 0;
}

DosPrintSpooler DOSSETPRINTSPOOLER(DosPrintSpooler spooler) {
    return std::exchange(installed<DosPrintSpooler>(), std::move(spooler));
}

DosPortDevice DOSSETPORTDEVICE(DosPortDevice device) {
    return std::exchange(installed<DosPortDevice>(), std::move(device));
}

namespace {
// A file path given for the port: written like the port, kept between prints.
DosFile openPrintFile(std::string_view path) {
    DosFile f = DOSOPEN(path, DosAccess::Write, DosShare::DenyNone);
    // A missing file is created, and any other error is final. Should another program create it in
    // between, the create reports that it exists and the file is opened after all, so its content
    // is not cut.
    if (f || f.error() != DOSERR_FILE_NOT_FOUND) return f;
    f = DOSCREATENEW(path);
    if (f || f.error() != DOSERR_FILE_EXISTS) return f;
    return DOSOPEN(path, DosAccess::Write, DosShare::DenyNone);
}

DosFile openJob(DosPrintJob& job) {
    // This job's file is already open on a server, so there is nothing to create and no header to
    // write here.
    if (job.remote) return DosFile(std::move(job.remote));
    DosFile f = createHost(job.hostPath, dosbackend::Disposition::CreateNew);
    if (!f) return f;
    const auto size = static_cast<std::int64_t>(job.header.size());
    // At this point the file has no take-back callback yet, so a header that cannot be written
    // whole is cleaned up by hand.
    if (size && f.write(job.header.data(), job.header.size()) != size) {
        f.close();
        dosbackend::remove(job.hostPath);
        return DosFile(DosFile::kClosed, DOSERR_GENERAL_FAILURE);
    }
    // The handle moves into a new object that runs the job's ready step after a good close and
    // deletes the file after a spoiled one. The path is captured by value because the job is a
    // local of the caller and is gone by then.
    return DosFile(f.release(), std::move(job.ready), [path = job.hostPath] { dosbackend::remove(path); });
}
}  // namespace

DosFile DOSOPENPRINTER(std::string_view port) {
    const int printer = DOSPRINTERNUMBER(port);
    if (printer == 0) return openPrintFile(port);
    if (const DosPrintSpooler& spooler = installed<DosPrintSpooler>()) {
        DosPrintJob job;
        // A negative answer is a failure, a positive one means that the spooler took the job, and
        // 0 lets it go on to the port itself.
        const int captured = spooler(printer, job);
        if (captured < 0) return DosFile(DosFile::kClosed, DOSERR_PATH_NOT_FOUND);
        if (captured > 0) return openJob(job);
    }
    const DosPortDevice& device = installed<DosPortDevice>();
    int error = 0;
    // An installed device function decides what the printer number opens; without one the
    // backend's own choice is used.
    const auto h = dosbackend::openPort(device ? device(printer) : dosbackend::portDevice(printer), error);
    return DosFile(h, h == DosFile::kClosed ? error : 0);
}

namespace {
// On a server the new content goes complete into a fresh file there, which the
// server then moves over the old one in one step.
int replaceRemote(std::string_view path, const void* data, std::size_t size) {
    // Without any separator find_last_of gives npos, and npos + 1 wraps to 0, so the directory is
    // empty and the new file is created by its bare name.
    const std::size_t cut = path.find_last_of("\\:/");
    const std::string dir(path.substr(0, cut + 1));
    std::string name;
    DosFile file = DOSCREATEUNIQUEWITH([&dir](const std::string& c) { return DOSCREATENEW(dir + c + ".NEW"); }, name);
    if (!file) return file.error();
    const std::string fresh = dir + name + ".NEW";
    const bool whole = file.write(data, size) == static_cast<std::int64_t>(size);
    // close() stands first so that it runs after a failed write too: the file must be closed
    // before it is moved or deleted.
    int rc = file.close() && whole ? 0 : DOSERR_GENERAL_FAILURE;
    if (rc == 0) rc = DOSREPLACE(fresh, path);
    // A failure at any step removes the new file; the old one is not touched before the replace.
    if (rc != 0) DOSDELETE(fresh);
    return rc;
}
}  // namespace

int DOSREPLACEFILE(std::string_view path, const void* data, std::size_t size) {
    std::string host;
    bool remote = false;
    if (!where(path, host, remote)) return DOSERR_PATH_NOT_FOUND;
    if (remote) return replaceRemote(path, data, size);
    // The temporary file is made beside the target, so that the final step is a rename within one
    // directory. Until then the old content stays in place, and a failed write costs just the
    // temporary file.
    const std::string dir = host.substr(0, host.find_last_of("/\\") + 1);
    std::string temp;
    DosFile file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = dir + dosbackend::temporaryName();
        file = createHost(temp, dosbackend::Disposition::CreateNew);
        // A name already taken leads to another try; success and any other error both end the
        // loop.
        if (file || file.error() != DOSERR_FILE_EXISTS) break;
    }
    if (!file) return file.error();
    const bool whole = file.write(data, size) == static_cast<std::int64_t>(size);
    // The close runs even when the write fell short, because the file must be closed before the
    // replace or the removal.
    int rc = file.close() && whole ? 0 : DOSERR_GENERAL_FAILURE;
    if (rc == 0) {
        // The backend is called directly here and not through DOSREPLACE, so the hook has to be
        // asked at this point.
        const DosFault fault = DOSFAULTPOINT(DosFaultOp::Rename);
        rc = fault != DosFault::None ? DOSFAULTERROR(fault) : dosbackend::replace(temp, host);
    }
    if (rc != 0) dosbackend::remove(temp);
    return rc;
}

DosFaultHook DOSSETFAULTHOOK(DosFaultHook hook) {
    return std::exchange(installed<DosFaultHook>(), std::move(hook));
}

bool DOSFAULTSACTIVE() { return static_cast<bool>(installed<DosFaultHook>()); }

DosFault DOSFAULTPOINT(DosFaultOp op) {
    const DosFaultHook& hook = installed<DosFaultHook>();
    return hook ? hook(op) : DosFault::None;
}

int DOSFAULTERROR(DosFault fault) {
    // DosFault::None would also come out as "access denied", so the callers test for it before
    // they ask for a code.
    return fault == DosFault::IoError ? DOSERR_GENERAL_FAILURE : DOSERR_ACCESS_DENIED;
}

// The whole listing is read by first(), and next() walks through that copy. Files created or
// deleted in between do not change the result.
struct DosSearch::State {
    std::vector<DosFindData> entries;
    std::size_t next = 0;
};

// Defined here, where State is complete, because destroying the object held by state_ needs the
// full type.
DosSearch::DosSearch() = default;
DosSearch::~DosSearch() = default;

int DosSearch::first(std::string_view pattern, unsigned attributes, DosFindData& found) {
    // Dropping the old listing first means that next() reports no more files after a failed
    // first(), and not entries of an earlier search.
    state_.reset();
    std::string host;
    bool remote = false;
    if (!where(pattern, host, remote)) return DOSERR_PATH_NOT_FOUND;
    auto state = std::make_unique<State>();
    const int rc = remote ? installedRemote()->search(host, attributes, state->entries)
                          : dosbackend::search(host, attributes, state->entries);
    if (rc != 0) return rc;
    state_ = std::move(state);
    // The first entry is delivered the same way as the others, so an empty listing with no error
    // still ends in DOSERR_NO_MORE_FILES.
    return next(found);
}

int DosSearch::next(DosFindData& found) {
    if (!state_ || state_->next >= state_->entries.size()) return DOSERR_NO_MORE_FILES;
    found = state_->entries[state_->next++];
    return 0;
}

bool DOSMATCHWILDCARDS(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    auto eq = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    while (ni < n.size()) {
        // "?" stands for exactly one character here, so "A?" does not match "A".
        if (pi < p.size() && (p[pi] == '?' || eq(p[pi], n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star first stands for nothing; its place and the current name position are kept
            // for falling back. Remembering the latest star is enough, since an earlier one has no
            // need to take more once a later one is reached.
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the star takes one more character and matching resumes behind it. For
            // "A*C" and "ABCC" it takes "B", finds the first "C" too early, then takes "BC" and
            // matches the last one.
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up, so what is left of the pattern must have been stars, which may match
    // nothing.
    return pi == p.size();
}

bool DOSMATCHPATTERN(std::string_view pattern, std::string_view name) {
    // The plain match already covers names with a dot. "*.*" fails on "README" here, and is then
    // tried below as "*".
    if (DOSMATCHWILDCARDS(pattern, name)) return true;
    // DOS pads a missing extension with blanks, so "X.*" also finds "X".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return DOSMATCHWILDCARDS(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

DosDateTime DOSGETDATETIME() { return dosbackend::now(); }

int DOSDIRECTORYCHECK(std::string_view path) {
    std::string at;
    bool remote = false;
    if (!where(path, at, remote)) return DOSERR_PATH_NOT_FOUND;
    if (remote) return DOSREMOTEDIRECTORY(*installedRemote(), at);
    return dosbackend::isDirectory(at) ? 0 : DOSERR_PATH_NOT_FOUND;
}

namespace {
// Checks that a directory of a mapped drive is there, and when the drive is (to be)
// current makes the host directory the process's own. A drive on a server reached
// over the network has no host directory: a search of it is the check, and the
// process keeps its own directory (relative paths go by the emulated drive).
int enterDriveDirectory(int drive, const std::string& dir, bool current) {
    const std::string path = driveRootPath(drive, dir);
    // The check comes first and for any drive, so a missing directory is refused before the
    // process's own directory is touched.
    if (const int rc = DOSDIRECTORYCHECK(path); rc != 0) return rc;
    std::string host;
    if (current && DOSRESOLVE(path, host) == DosPathResult::Resolved && dosbackend::setDirectory(host) != 0)
        return DOSERR_PATH_NOT_FOUND;
    return 0;
}
}  // namespace

int DOSGETCURRENTDRIVE() {
    return drives().current >= 0 ? drives().current : dosbackend::currentDrive();
}

int DOSSETCURRENTDRIVE(int drive) {
    if (drive < 0 || drive > 25) return DOSERR_INVALID_DRIVE;
    EmulatedDrives& d = drives();
    if (claimedByResolver(drive)) {
        // The directory kept for the drive may have been deleted since it was last current, so it
        // is checked again on each switch.
        if (enterDriveDirectory(drive, d.dirs[drive], true) != 0) {
            // The directory went away under us: fall back to the drive's root.
            d.dirs[drive] = kRootDir;
            if (enterDriveDirectory(drive, kRootDir, true) != 0) return DOSERR_INVALID_DRIVE;
        }
        // Set after the directory was entered, so a failed switch leaves the old drive current.
        d.current = drive;
        return 0;
    }
    const int rc = dosbackend::setDrive(drive);
    // The emulated drive is given up once the host has really switched; after an error relative
    // paths still go by it.
    if (rc == 0) d.current = -1;
    return rc;
}

int DOSGETCURRENTDIRECTORY(std::string& path) {
    const EmulatedDrives& d = drives();
    if (d.current >= 0) {
        path = driveRootPath(d.current, d.dirs[d.current]);
        return 0;
    }
    return dosbackend::currentDirectory(path);
}

int DOSSETCURRENTDIRECTORY(std::string_view path) {
    EmulatedDrives& d = drives();
    int drive = -1;
    std::string_view rest = path;
    if (hasDrive(path)) {
        const int letter = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        // A letter the resolver does not claim leaves drive at -1, and the whole path is then
        // treated as a host path further down.
        if (claimedByResolver(letter)) drive = letter;
        // "M:" alone leaves an empty rest, which combineDir turns into the directory M already
        // has.
        rest = path.substr(2);
    } else if (d.current >= 0 && path.find(':') == std::string_view::npos &&
               (path.empty() || path[0] != '/')) {
        drive = d.current;
    }
    if (drive >= 0) {
        // A mapped drive: DOS sets that drive's directory and leaves the current drive.
        const std::string dir = combineDir(d.dirs[drive], rest);
        // Stored below just when the check succeeds, so a wrong path leaves the drive's directory
        // as it was. With C current, "M:\SUB" changes where M stands while the process keeps its
        // own directory.
        if (enterDriveDirectory(drive, dir, drive == d.current) != 0) return DOSERR_PATH_NOT_FOUND;
        d.dirs[drive] = dir;
        return 0;
    }
    std::string host;
    if (!DOSRESOLVEPATH(path, host)) return DOSERR_PATH_NOT_FOUND;
    // A host directory becomes current together with its drive, as on Win32.
    const int rc = dosbackend::setDirectory(host);
    // From here on relative paths go by the host's directory again; the directories kept for
    // mapped drives are still there for a later switch.
    if (rc == 0) d.current = -1;
    return rc;
}
