#include "platform/nwshell/nw_shell.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/nwserver/nw_config.h"
#include "platform/nwserver/nw_remote_dos.h"
#include "platform/nwserver/nw_remote_queue.h"
#include "platform/nwserver/nw_transport.h"
#include "platform/nwshell/nw_answers.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_queue.h"

using namespace nwlayout;
using nwbind::equalNoCase;
using nwbind::recordName;
using nwbind::setField;

namespace {

constexpr int kStationLockTimeoutMs = nwrec::kLockTimeoutMs;
constexpr uint32_t kStationLock = 0;

bool validStationName(std::string_view s) {
    if (s.empty() || s.size() > static_cast<std::size_t>(kMaxName - 1)) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

// Drive letter to drive number: A..Z, and the shell's six temporary drives after Z.
int driveNumber(char c) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u >= 'A' && u <= '`') return u - 'A';
    return -1;
}

// A drive's stored directory ("SYS/MAIL/12A3F"): its volume and the directory in it.
void splitDrivePath(const std::string& stored, std::string& volume, std::string& dir) {
    const std::size_t slash = stored.find('/');
    volume = stored.substr(0, slash);
    dir = slash == std::string::npos ? std::string() : stored.substr(slash + 1);
}

struct StationLock {
    explicit StationLock(nwhost::File& f) : lock(f, kStationLock, kStationLockTimeoutMs) {}
    nwhost::FileLock lock;
};

std::unique_ptr<NwShell>& currentShell() {
    static std::unique_ptr<NwShell> shell;
    return shell;
}

}  // namespace

bool NWVOLUMEPATH(std::string_view rest, std::string& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        const std::size_t end = std::min(rest.find_first_of("\\/", pos), rest.size());
        const std::string_view part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (DOSCLIMBS(part)) return false;
        for (char c : part) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || c == ':') return false;
        }
        if (DOSDEVICENAME(part)) return false;
        if (!out.empty()) out += '/';
        out += nwbind::upperName(part);
    }
    return true;
}

struct NwShell::ServerFiles {
    ServerFiles(const std::string& name, const std::string& dir)
        : bindery(dir), connections(dir), answers(name, dir, bindery, connections) {}
    nwbind::Bindery bindery;
    nwnet::Connections connections;
    nwanswer::ServerAnswers answers;
    bool sysVolume = false;  // the SYS volume's directory is there
};

// What a shell reaching its servers over TCP keeps in this program.
struct NwShell::Client {
    std::vector<nwserve::ServerAddress> servers;         // nwserver.conf
    std::map<std::string, nwnet::Address> addresses;     // learned by HELLO, by server name
    std::array<std::unique_ptr<nwserve::Transport>, kStationSlots> transports;  // this program's sockets
    std::unique_ptr<nwserve::RemoteDos> files;
};

namespace {
constexpr int kTcpTimeoutMs = 10000;

// Only the OS user may read what holds the sessions' secrets (on Windows an ACL).
bool makeOwnerOnly(const std::string& path, bool directory) { return nwhost::makeOwnerOnly(path, directory); }
}  // namespace

std::string NWCLIENTSTATEPATH(std::string_view station) {
    std::string base = nwhost::environment("XDG_STATE_HOME");
#ifdef _WIN32
    if (base.empty()) base = nwhost::environment("LOCALAPPDATA");
#endif
    if (base.empty()) {
        const std::string home = nwhost::environment("HOME");
        if (home.empty()) return {};
        base = home + "/.local/state";
    }
    // Under Wine a Linux XDG_STATE_HOME names the file the native programs of the
    // workstation (nw login) use, whatever drive is current.
    return nwhost::nativeRootPath(base) + "/velantrix/" + nwbind::upperName(station) + ".dat";
}

NwShell::NwShell(std::string root, std::string station)
    : root_(std::move(root)), station_(std::move(station)), net_(root_) {}

NwShell::~NwShell() {
    // The sockets go; the sessions stay the workstation's, for its other programs.
    if (client_) client_->transports = {};
}

std::unique_ptr<NwShell> NwShell::open(const std::string& root, std::string_view station) {
    const std::string name = nwbind::upperName(station);
    if (root.empty() || !validStationName(name)) return nullptr;
    std::unique_ptr<NwShell> shell(new NwShell(root, name));
    if (equalNoCase(nwhost::environment("NWTRANSPORT"), "tcp")) {
        // Asked to reach the servers over TCP: without servers to reach, no shell
        // rather than one that quietly reads the shared directory.
        auto client = std::make_unique<Client>();
        std::string error;
        if (!nwserve::readConfig(root, client->servers, error) || client->servers.empty()) return nullptr;
        const std::string path = NWCLIENTSTATEPATH(name);
        if (path.empty()) return nullptr;
        const std::string dir = path.substr(0, path.rfind('/'));
        NwShell* s = shell.get();
        client->files = std::make_unique<nwserve::RemoteDos>([s](std::string_view server) -> nwserve::Link {
            for (int i = 0; i < kStationSlots; ++i)
                if (s->layout_->slots[i].attached && equalNoCase(s->serverOf(i), server)) return s->linkOf(i);
            return {};
        });
        shell->client_ = std::move(client);
        if (!shell->openState(dir, path)) return nullptr;
        return shell;
    }
    const std::string dir = shell->net_.stationDir(name);
    if (!shell->openState(dir, dir + "/shell.dat")) return nullptr;
    return shell;
}

DosRemote* NwShell::remoteFiles() { return client_ ? client_->files.get() : nullptr; }

bool NwShell::openState(const std::string& dir, const std::string& path) {
    if (!nwhost::makeDirectories(dir)) return false;
    if (client_ && !makeOwnerOnly(dir, true)) return false;
    if (!nwhost::isFile(path)) {
        // Made whole under another name and moved into place, so that a second
        // program starting at the same moment never maps a half-made table.
        uint8_t tag[4] = {};
        nwhost::randomBytes(tag);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x", tag[0], tag[1], tag[2], tag[3]);
        const std::string tmp = path + ".new-" + suffix;
        {
            nwhost::File f;
            if (!f.open(tmp, true)) return false;
            if (client_ && !makeOwnerOnly(tmp, false)) {
                f.close();
                nwhost::removeFile(tmp);
                return false;
            }
            auto fresh = std::make_unique<StationLayout>();
            std::memset(fresh.get(), 0, sizeof(StationLayout));
            std::memcpy(fresh->magic, "VLNWST01", 8);
            fresh->size = sizeof(StationLayout);
            fresh->localDrives = 0x7;  // A, B and C, as on a DOS workstation with one disk
            if (!f.writeAt(0, {reinterpret_cast<const uint8_t*>(fresh.get()), sizeof(StationLayout)}) || !f.sync())
                return false;
        }
        if (!nwhost::renameNoReplace(tmp, path)) nwhost::removeFile(tmp);
    }
    if (client_ && !makeOwnerOnly(path, false)) return false;
    if (!file_.open(path, false) || file_.size() < sizeof(StationLayout)) return false;
    if (!map_.map(file_, sizeof(StationLayout))) return false;
    layout_ = reinterpret_cast<StationLayout*>(map_.data());
    if (std::memcmp(layout_->magic, "VLNWST01", 8) != 0 || layout_->size != sizeof(StationLayout)) return false;
    StationLock lock(file_);
    const uint32_t local = layout_->localDrives | nwhost::localDriveMask();
    for (int d = 0; d < 26; ++d)
        if ((local >> d & 1) && layout_->driveFlag[d] == kDriveFree) layout_->driveFlag[d] = kDriveLocal;
    return true;
}

namespace {
// The internetwork address a server's line in nwserver.conf answers HELLO with,
// taken only when the answer is for the name the line gives.
std::optional<nwnet::Address> helloAddress(const nwserve::ServerAddress& line) {
    nwserve::Transport t;
    t.setTimeout(kTcpTimeoutMs);
    std::string error, name;
    nwnet::Address a{};
    if (t.connect(line.address, line.port, error) && t.hello(name, a) && equalNoCase(name, line.server)) return a;
    return std::nullopt;
}
}  // namespace

std::optional<nwnet::Address> NwShell::locateServer(std::string_view name) const {
    if (client_) {
        // A workstation over TCP has none of the servers' files: where a server is
        // comes from its configuration line alone.
        const std::string server = nwbind::upperName(name);
        if (const auto it = client_->addresses.find(server); it != client_->addresses.end()) return it->second;
        for (const nwserve::ServerAddress& line : client_->servers) {
            if (line.server != server) continue;
            const auto a = helloAddress(line);
            if (a) client_->addresses[server] = *a;
            return a;
        }
        return std::nullopt;
    }
    return net_.serverAddress(name);
}

std::string NwShell::serverOf(int slot) const {
    return recordName(layout_->slots[slot].server, sizeof layout_->slots[slot].server);
}

std::optional<ConnectionRecord> NwShell::connectionOf(int slot) {
    if (slot < 0 || slot >= kStationSlots) return std::nullopt;
    if (!layout_->slots[slot].attached) return std::nullopt;
    if (client_) {
        // The server keeps the record; what the workstation knows of it is its session.
        ConnectionRecord rec{};
        rec.state = layout_->sessions[slot].connection ? kConnLoggedIn : kConnAttached;
        rec.stationSlot = static_cast<uint16_t>(slot);
        setField(rec.station, station_);
        return rec;
    }
    nwnet::Connections* conns = connections(serverOf(slot));
    if (!conns) return std::nullopt;
    return connectionOf(slot, *conns);
}

std::optional<ConnectionRecord> NwShell::connectionOf(int slot, const nwnet::Connections& conns) {
    if (slot < 0 || slot >= kStationSlots) return std::nullopt;
    const ShellSlot& s = layout_->slots[slot];
    if (!s.attached) return std::nullopt;
    auto rec = conns.get(s.connection);
    if (!rec || !ownedBy(slot)(*rec)) return std::nullopt;
    return rec;
}

void NwShell::beginRequest() {
    ++request_;
    // A server whose directory was removed or made again is noticed within a second:
    // its files are let go here, between requests, where nothing holds them, and what
    // is there now is opened when next asked for.
    const uint64_t now = nwhost::unixTimeSeconds();
    if (now == serversCheckedAt_) return;
    serversCheckedAt_ = now;
    for (auto it = servers_.begin(); it != servers_.end();)
        it = it->second->bindery.stillThere() ? std::next(it) : servers_.erase(it);
}

NwShell::ServerFiles* NwShell::serverFiles(const std::string& server) {
    if (const auto it = servers_.find(server); it != servers_.end()) return it->second.get();
    const std::string dir = net_.serverDir(server);
    auto files = std::make_unique<ServerFiles>(server, dir);
    if (!files->bindery.open() || !files->connections.open()) return nullptr;
    files->bindery.checkOncePer(request_);
    files->sysVolume = nwhost::isDirectory(dir + "/SYS");
    return servers_.emplace(server, std::move(files)).first->second.get();
}

std::optional<std::string> NwShell::serverAt(const nwnet::Address& address) {
    // As nwnet::Network::serverByAddress, from the headers of the files kept open.
    for (const std::string& name : net_.servers()) {
        ServerFiles* f = serverFiles(name);
        BinderyHeader h{};
        if (f && f->bindery.header(h) && std::equal(address.begin(), address.end(), h.address)) return name;
    }
    return std::nullopt;
}

bool NwShell::hasVolume(const std::string& server, std::string_view volume) {
    // The one volume a server is made with, as nwnet::Network::hasVolume has it.
    const ServerFiles* f = equalNoCase(volume, "SYS") ? serverFiles(server) : nullptr;
    return f && f->sysVolume;
}

nwbind::Bindery* NwShell::bindery(const std::string& server) {
    ServerFiles* f = serverFiles(server);
    return f ? &f->bindery : nullptr;
}

nwnet::Connections* NwShell::connections(const std::string& server) {
    ServerFiles* f = serverFiles(server);
    return f ? &f->connections : nullptr;
}

bool NwShell::loggedIn(int slot) {
    auto rec = connectionOf(slot);
    return rec && rec->state == kConnLoggedIn;
}

std::string NwShell::loginNameOf(int slot) {
    if (client_) {
        // Get Connection Information of the slot's own connection, asked of its server.
        nwserve::Transport* t = transportOf(slot);
        if (!t) return {};
        const uint8_t request[] = {2, 0, 0x16, static_cast<uint8_t>(layout_->sessions[slot].connection)};
        const nwserve::Reply r = t->netware(0xE3, request, 62);
        settleReply(slot, r);
        if (!r.ok || r.code != nwcc::kOk || r.body.size() < 54) return {};
        return recordName(reinterpret_cast<const char*>(r.body.data() + 6), 48);
    }
    beginRequest();  // asked outside any request: the bindery is looked at again
    auto rec = connectionOf(slot);
    if (!rec || rec->state != kConnLoggedIn) return {};
    nwbind::Bindery* b = bindery(serverOf(slot));
    if (!b) return {};
    auto o = b->byId(rec->objectId);
    return o ? recordName(o->name, sizeof o->name) : std::string();
}

int NwShell::spool(int printer, DosPrintJob& job) {
    beginRequest();
    if (printer < 1 || printer > kPrinters) return 0;
    const uint8_t* flags = layout_->captureFlags[printer - 1];
    if (!flags[kCaptureLptCaptured]) return 0;
    // Copied first: every program of the workstation can write the table.
    const CaptureQueue cq = layout_->captureQueue[printer - 1];
    const std::string server = recordName(cq.server, sizeof cq.server);
    const std::string queue = recordName(cq.queue, sizeof cq.queue);
    if (!nwbind::validObjectName(server) || !nwbind::validObjectName(queue)) return -1;
    // A job is queued only by a workstation logged in to the queue's server.
    int slot = -1;
    for (int i = 0; i < kStationSlots && slot < 0; ++i)
        if (layout_->slots[i].attached && equalNoCase(serverOf(i), server) && loggedIn(i)) slot = i;
    if (slot < 0) return -1;
    if (client_) {
        // The server makes the job, in a directory only it can write, through the
        // queue requests; the queue is looked up there at every print.
        nwserve::Transport* t = transportOf(slot);
        uint32_t queueId = 0;
        uint8_t copy[kCaptureFlags];
        std::memcpy(copy, flags, sizeof copy);
        const std::string description = "LPT" + std::to_string(printer) + " Catch";
        if (!t || nwserve::queueIdOf(*t, queue, queueId) != nwcc::kOk ||
            nwserve::createQueueJob(linkOf(slot), queueId, copy, description, job.remote) != nwcc::kOk)
            return -1;
        return 1;
    }
    nwbind::Bindery* b = bindery(serverOf(slot));
    const auto q = b ? b->find(queue, kTypePrintQueue) : std::nullopt;
    if (!q) return -1;
    const std::string dir = nwqueue::directory(net_.serverDir(serverOf(slot)), q->id);
    if (!nwhost::isDirectory(dir)) return -1;
    const auto rec = connectionOf(slot);
    const std::string owner = loginNameOf(slot);
    job.hostPath = dir + "/" + nwqueue::temporaryName();
    job.header = nwqueue::header(owner, rec ? rec->objectId : 0, station_, flags);
    job.ready = [dir, temp = job.hostPath] { return nwqueue::makeReady(dir, temp); };
    return 1;
}

int NwShell::defaultSlot() {
    auto usable = [&](int id) { return id >= 1 && id <= kStationSlots && layout_->slots[id - 1].attached; };
    if (usable(layout_->preferred)) return layout_->preferred - 1;
    if (usable(layout_->primary)) return layout_->primary - 1;
    for (int i = 0; i < kStationSlots; ++i)
        if (layout_->slots[i].attached) return i;
    return -1;
}

void NwShell::renumber() {
    uint8_t order = 1;
    for (int i = 0; i < kStationSlots; ++i)
        if (layout_->connectionTable[i][kEntryInUse] == 0xFF) layout_->connectionTable[i][kEntryOrder] = order++;
}

void NwShell::freeDrive(int d) {
    layout_->driveHandle[d] = 0;
    layout_->driveConnection[d] = 0;
    layout_->driveFlag[d] =
        (d < 26 && ((layout_->localDrives | nwhost::localDriveMask()) >> d & 1)) ? kDriveLocal : kDriveFree;
    std::memset(&layout_->drivePath[d], 0, sizeof(DrivePath));
}

void NwShell::clearDrivesOf(int id) {
    for (int d = 0; d < kDrives; ++d)
        if (layout_->driveConnection[d] == id && (layout_->driveFlag[d] & kDrivePermanent)) freeDrive(d);
}

uint8_t NwShell::attach(int id) {
    if (id < 1 || id > kStationSlots) return nwcc::kNoFreeStationSlot;
    StationLock lock(file_);
    if (!lock.lock.held()) return nwcc::kLocked;
    const int slot = id - 1;
    uint8_t* entry = layout_->connectionTable[slot];
    nwnet::Address address{};
    std::memcpy(address.data(), entry + kEntryAddress, address.size());
    const auto server = client_ ? serverAtOverTcp(address) : serverAt(address);
    ShellSlot& s = layout_->slots[slot];
    if (s.attached && server && serverOf(slot) == *server && connectionOf(slot)) return nwcc::kOk;
    auto refuse = [&](uint8_t cc) {
        // The caller marked the slot in use; a slot that serves nothing is given back.
        if (!layout_->slots[slot].attached) {
            entry[kEntryInUse] = 0;
            renumber();
        }
        return cc;
    };
    if (!server) return refuse(nwcc::kFailure);
    for (int i = 0; i < kStationSlots; ++i)
        if (i != slot && layout_->slots[i].attached && serverOf(i) == *server && connectionOf(i))
            return refuse(0xF8);  // already attached to that server on another slot
    if (s.attached && client_) {
        endSession(slot);
        clearDrivesOf(id);
        std::memset(&s, 0, sizeof s);
    } else if (s.attached) {
        // The slot was handed out again while still attached elsewhere: let that go first.
        nwnet::Connections* old = connections(serverOf(slot));
        if (old) {
            nwhost::FileLock ol(old->file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
            auto rec = connectionOf(slot, *old);
            if (ol.held() && rec) old->put(s.connection, ConnectionRecord{});
        }
        clearDrivesOf(id);
        std::memset(&s, 0, sizeof s);
    }

    int number = 0;  // over TCP the server gives the connection at the login
    uint32_t serial = 0;
    if (!client_) {
        ServerFiles* files = serverFiles(*server);
        if (!files) return refuse(nwcc::kFailure);
        if (const uint8_t cc = files->answers.takeSlot(station_, slot, number, serial); cc != nwcc::kOk)
            return refuse(cc);
    }

    s.attached = 1;
    s.connection = static_cast<uint16_t>(number);
    s.serial = serial;
    setField(s.server, *server);
    entry[kEntryInUse] = 0xFF;
    entry[kEntryConnection] = static_cast<uint8_t>(number);
    if (layout_->serverNameTable[slot][0] == 0) setField(layout_->serverNameTable[slot], *server);
    const int primary = layout_->primary;
    if (primary < 1 || primary > kStationSlots || !layout_->slots[primary - 1].attached)
        layout_->primary = static_cast<uint8_t>(id);
    return nwcc::kOk;
}

uint8_t NwShell::detach(int id) {
    if (id < 1 || id > kStationSlots) return nwcc::kNoFreeStationSlot;
    StationLock lock(file_);
    if (!lock.lock.held()) return nwcc::kLocked;
    const int slot = id - 1;
    ShellSlot& s = layout_->slots[slot];
    if (s.attached && client_) {
        endSession(slot);
    } else if (s.attached) {
        nwnet::Connections* conns = connections(serverOf(slot));
        if (conns) {
            nwhost::FileLock cl(conns->file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
            // A server slot that cannot be freed stays the workstation's, to be
            // detached again, rather than held on the server for nobody.
            if (cl.held() && connectionOf(slot, *conns) && !conns->put(s.connection, ConnectionRecord{}))
                return nwcc::kFailure;
        }
    }
    clearDrivesOf(id);
    std::memset(&s, 0, sizeof s);
    std::memset(layout_->connectionTable[slot], 0, 32);
    std::memset(layout_->serverNameTable[slot], 0, kMaxName);
    if (layout_->preferred == id) layout_->preferred = 0;
    if (layout_->primary == id) {
        layout_->primary = 0;
        for (int i = 0; i < kStationSlots; ++i)
            if (layout_->slots[i].attached) {
                layout_->primary = static_cast<uint8_t>(i + 1);
                break;
            }
    }
    renumber();
    return nwcc::kOk;
}

uint8_t NwShell::logout(int id) {
    if (id < 1 || id > kStationSlots) return nwcc::kNoFreeStationSlot;
    StationLock lock(file_);
    if (!lock.lock.held()) return nwcc::kLocked;
    const int slot = id - 1;
    if (!layout_->slots[slot].attached) return nwcc::kNoSuchConnection;
    if (client_) {
        if (!layout_->sessions[slot].connection) return nwcc::kNoSuchConnection;
        endSession(slot);
        clearDrivesOf(id);
        return nwcc::kOk;
    }
    nwnet::Connections* conns = connections(serverOf(slot));
    if (!conns) return nwcc::kFailure;
    nwhost::FileLock cl(conns->file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
    if (!cl.held()) return nwcc::kLocked;
    auto rec = connectionOf(slot, *conns);
    if (!rec) return nwcc::kNoSuchConnection;
    rec->state = kConnAttached;
    rec->objectId = 0;
    rec->objectType = 0;
    rec->loginTime = 0;
    // Still logged in on the server, so the workstation keeps its drives too.
    if (!conns->put(layout_->slots[slot].connection, *rec)) return nwcc::kFailure;
    // Drives mapped on a connection go with its login.
    clearDrivesOf(id);
    return nwcc::kOk;
}

void NwShell::serve(NetWareRegisters& regs) {
    beginRequest();
    switch (regs.ah) {
    case 0xE1:
    case 0xE2:
    case 0xE3: regs.al = packetCall(regs); break;
    default: registerCall(regs); break;
    }
}

void NwShell::registerCall(NetWareRegisters& regs) {
    const uint8_t dl = static_cast<uint8_t>(regs.dx & 0xFF);
    switch (regs.ah) {
    case 0xDC: {  // Get Connection Number
        const int slot = defaultSlot();
        auto rec = slot >= 0 ? connectionOf(slot) : std::nullopt;
        const int number = rec ? layout_->slots[slot].connection : 0;
        regs.al = static_cast<uint8_t>(number);
        regs.cx = static_cast<uint16_t>(('0' + number / 10 % 10) | (('0' + number % 10) << 8));
        return;
    }
    case 0xF0:
        switch (regs.al) {
        case 0x00:  // Set Preferred Connection ID
            if (dl <= kStationSlots) layout_->preferred = dl;
            regs.al = nwcc::kOk;
            return;
        case 0x01: regs.al = layout_->preferred; return;  // Get Preferred Connection ID
        case 0x02: regs.al = static_cast<uint8_t>(defaultSlot() + 1); return;  // Get Default Connection ID
        case 0x04:  // Set Primary Connection ID
            if (dl <= kStationSlots) layout_->primary = dl;
            regs.al = nwcc::kOk;
            return;
        case 0x05: regs.al = layout_->primary; return;  // Get Primary Connection ID
        }
        break;
    case 0xEF: {
        uint8_t* table = nullptr;
        switch (regs.al) {
        case 0x00: table = layout_->driveHandle; break;
        case 0x01: table = layout_->driveFlag; break;
        case 0x02: table = layout_->driveConnection; break;
        case 0x03: table = &layout_->connectionTable[0][0]; break;
        case 0x04: table = reinterpret_cast<uint8_t*>(&layout_->serverNameTable[0][0]); break;
        }
        if (table) {
            regs.esSi = table;
            regs.al = nwcc::kOk;
            return;
        }
        break;
    }
    case 0xF1:
        switch (regs.al) {
        case 0x00: regs.al = attach(dl); return;
        case 0x01: regs.al = detach(dl); return;
        case 0x02: regs.al = logout(dl); return;
        }
        break;
    case 0xE9:
        if (regs.al == 0x00) {  // Get Directory Handle
            if (regs.dx < kDrives) {
                regs.al = layout_->driveHandle[regs.dx];
                regs.ah = layout_->driveFlag[regs.dx];
            } else {
                regs.al = 0;
                regs.ah = 0;
            }
            return;
        }
        regs.ah = 0;
        break;
    case 0xB8:
        if (regs.al == 0x02) {  // Get Specific Capture Flags
            const int printer = regs.dx >> 8;
            if (printer >= kPrinters || !regs.esBx) {
                regs.al = nwcc::kFailure;
                return;
            }
            std::memcpy(regs.esBx, layout_->captureFlags[printer], std::min<std::size_t>(regs.cx, kCaptureFlags));
            regs.al = nwcc::kOk;
            return;
        }
        break;
    }
    regs.al = nwcc::kUnknownRequest;
}

uint8_t NwShell::packetCall(NetWareRegisters& regs) {
    Packet p;
    if (const uint8_t cc = nwanswer::framePacket(regs.dsSi, regs.requestSize, regs.esDi, regs.replySize, p);
        cc != nwcc::kOk)
        return cc;
    p.slot = defaultSlot();
    if (p.slot < 0 || !connectionOf(p.slot)) return nwcc::kNotConnected;
    p.connection = layout_->slots[p.slot].connection;

    const uint8_t sub = p.subfunction();
    if (regs.ah == 0xE2) {
        if (sub == 0x12) return allocateDirectoryHandle(p);
        if (sub == 0x14) return deallocateDirectoryHandle(p);
        return nwcc::kUnknownRequest;
    }
    if (regs.ah == 0xE3 && sub == 0x14) return client_ ? loginOverTcp(p) : login(p);
    if (client_) return forward(regs.ah, p);
    ServerFiles* files = serverFiles(serverOf(p.slot));
    if (!files) return nwcc::kFailure;
    return files->answers.answer(regs.ah, p, ownedBy(p.slot));
}

nwanswer::Mine NwShell::ownedBy(int slot) const {
    // A server slot that was freed or handed to someone else is not ours any more.
    const ShellSlot s = layout_->slots[slot];
    return [s, slot, station = station_](const ConnectionRecord& rec) {
        return rec.state != kConnFree && rec.serial == s.serial &&
               recordName(rec.station, sizeof rec.station) == station && rec.stationSlot == slot;
    };
}

uint8_t NwShell::login(Packet& p) {
    ServerFiles* files = serverFiles(serverOf(p.slot));
    if (!files) return nwcc::kFailure;
    uint32_t objectId = 0;
    uint16_t objectType = 0;
    if (const uint8_t cc = files->answers.checkLogin(p, objectId, objectType); cc != nwcc::kOk) return cc;
    StationLock lock(file_);
    if (!lock.lock.held()) return nwcc::kLocked;
    return files->answers.markLoggedIn(p.connection, ownedBy(p.slot), objectId, objectType);
}

int NwShell::takeBroadcast(int slot, std::string& text, uint8_t* sender) {
    text.clear();
    if (sender) *sender = 0;
    if (!connectionOf(slot)) return 0;
    if (client_) {
        // Get Broadcast Message with room for the longest text and the sender after it.
        nwserve::Transport* t = transportOf(slot);
        if (!t) return 0;
        constexpr uint16_t kRoom = 1 + 255 + 1;
        const uint8_t request[] = {1, 0, 0x01};
        const nwserve::Reply r = t->netware(0xE1, request, kRoom);
        settleReply(slot, r);
        if (!r.ok || r.code != nwcc::kOk || r.body.empty() || r.body[0] == 0) return 0;
        const std::size_t length = std::min<std::size_t>(r.body[0], r.body.size() - 1);
        text.assign(reinterpret_cast<const char*>(r.body.data() + 1), length);
        if (sender && r.body.size() > 1 + length) *sender = r.body[1 + length];
        return 1;
    }
    ServerFiles* files = serverFiles(serverOf(slot));
    return files ? files->answers.takeBroadcast(layout_->slots[slot].connection, ownedBy(slot), text, sender) : 0;
}

uint8_t NwShell::allocateDirectoryHandle(Packet& p) {
    const int source = p.u8();
    const char letter = static_cast<char>(p.u8());
    const std::size_t length = p.u8();
    if (!p.need(length)) return nwcc::kBoundaryCheckFailed;
    const std::string path(reinterpret_cast<const char*>(p.req + 2 + p.pos),
                           strnlen(reinterpret_cast<const char*>(p.req + 2 + p.pos), length));
    if (p.room < 2) return nwcc::kBoundaryCheckFailed;
    const int drive = driveNumber(letter);
    if (drive < 0) return nwcc::kInvalidPath;
    if (!loggedIn(p.slot)) return nwcc::kNoSuchConnection;

    const std::string server = serverOf(p.slot);
    std::string volume, dir;
    std::string_view rest = path;
    const std::size_t colon = path.find(':');
    if (colon != std::string::npos) {
        std::string_view prefix = rest.substr(0, colon);
        const std::size_t sep = prefix.find_first_of("/\\");
        if (sep != std::string_view::npos) {
            if (!equalNoCase(prefix.substr(0, sep), server)) return nwcc::kInvalidPath;
            prefix = prefix.substr(sep + 1);
        }
        volume = prefix;
        rest = rest.substr(colon + 1);
    } else {
        // Relative to the directory of a handle this workstation holds on the same connection.
        int d = -1;
        for (int i = 0; i < kDrives && source; ++i)
            if (layout_->driveHandle[i] == source && layout_->driveConnection[i] == p.slot + 1) d = i;
        if (d < 0) return nwcc::kBadDirectoryHandle;
        splitDrivePath(recordName(layout_->drivePath[d].path, sizeof(DrivePath)), volume, dir);
    }
    const auto full = volumePath(server, volume, dir, rest);
    if (!full || full->size() >= sizeof(DrivePath) - 1 || !directoryThere(server, *full)) return nwcc::kInvalidPath;

    StationLock lock(file_);
    if (!lock.lock.held()) return nwcc::kLocked;
    const uint8_t handle = static_cast<uint8_t>(drive + 1);
    layout_->driveHandle[drive] = handle;
    layout_->driveFlag[drive] = kDrivePermanent;
    layout_->driveConnection[drive] = static_cast<uint8_t>(p.slot + 1);
    setField(layout_->drivePath[drive].path, *full);
    const uint8_t out[2] = {handle, 0xFF};
    return p.answer(out, sizeof out);
}

uint8_t NwShell::deallocateDirectoryHandle(Packet& p) {
    const int handle = p.u8();
    if (!p.ok) return nwcc::kBoundaryCheckFailed;
    StationLock lock(file_);
    if (!lock.lock.held()) return nwcc::kLocked;
    for (int d = 0; d < kDrives; ++d) {
        if (handle == 0 || layout_->driveHandle[d] != handle || !(layout_->driveFlag[d] & kDrivePermanent))
            continue;
        freeDrive(d);
        return p.answer(nullptr, 0);
    }
    return nwcc::kBadDirectoryHandle;
}

bool NwShell::directoryThere(const std::string& server, const std::string& path) {
    if (!client_) return nwhost::isDirectory(net_.serverDir(server) + "/" + path);
    // The drive table stays the workstation's; the server, asked for the directory's
    // entries, tells whether it is there and this login may list it.
    return DOSREMOTEDIRECTORY(*client_->files, serverPath(server, path)) == 0;
}

std::string NwShell::serverPath(const std::string& server, const std::string& path) {
    // "SYS/MAIL/12A3F" as the server takes it: "CORP/SYS:MAIL\12A3F".
    std::string out = server + "/" + path;
    const std::size_t volumeEnd = out.find('/', server.size() + 1);
    if (volumeEnd == std::string::npos) return out + ":";
    out[volumeEnd] = ':';
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(volumeEnd), out.end(), '/', '\\');
    return out;
}

std::optional<std::string> NwShell::volumePath(const std::string& server, std::string_view volume,
                                               std::string_view dir, std::string_view rest) {
    std::string inDir, relative;
    // Over TCP the servers' files are not there to look at; SYS is the volume they serve.
    const bool volumeThere = client_ ? equalNoCase(volume, "SYS") : hasVolume(server, volume);
    if (!volumeThere || !NWVOLUMEPATH(dir, inDir) || !NWVOLUMEPATH(rest, relative))
        return std::nullopt;
    std::string out = nwbind::upperName(volume);
    for (const std::string* part : {&inDir, &relative})
        if (!part->empty()) out += "/" + *part;
    return out;
}

DosPathResult NwShell::resolve(std::string_view dos, std::string& host) {
    beginRequest();
    const std::size_t colon = dos.find(':');
    if (colon == std::string_view::npos || colon == 0) return DosPathResult::NotNetwork;
    const std::string_view prefix = dos.substr(0, colon);
    int slot = -1;
    std::string volume, dir;
    if (prefix.size() == 1 && driveNumber(prefix[0]) >= 0) {
        const int d = driveNumber(prefix[0]);
        if (!(layout_->driveFlag[d] & kDrivePermanent)) return DosPathResult::NotNetwork;
        slot = layout_->driveConnection[d] - 1;
        if (slot < 0 || slot >= kStationSlots) return DosPathResult::Unreachable;
        // Checked again on every use: every program of the workstation can write the table.
        splitDrivePath(recordName(layout_->drivePath[d].path, sizeof(DrivePath)), volume, dir);
    } else {
        std::string_view server;
        volume = prefix;
        const std::size_t sep = prefix.find_first_of("/\\");
        if (sep != std::string_view::npos) {
            server = prefix.substr(0, sep);
            volume = prefix.substr(sep + 1);
            if (!nwbind::validObjectName(server)) return DosPathResult::NotNetwork;
        }
        if (!nwbind::validObjectName(volume)) return DosPathResult::NotNetwork;
        if (server.empty()) {
            slot = defaultSlot();
        } else {
            for (int i = 0; i < kStationSlots && slot < 0; ++i)
                if (layout_->slots[i].attached && equalNoCase(serverOf(i), server)) slot = i;
        }
        if (slot < 0) return DosPathResult::Unreachable;
    }
    // Files are there only for a workstation logged in to the server.
    if (!loggedIn(slot)) return DosPathResult::Unreachable;
    const std::string server = serverOf(slot);
    const auto path = volumePath(server, volume, dir, dos.substr(colon + 1));
    if (!path) return DosPathResult::Unreachable;
    if (client_) {
        // The server's own path for its remote services; the server confines it again.
        host = serverPath(server, *path);
        return DosPathResult::OnServer;
    }
    host = net_.serverDir(server) + "/" + *path;
    return DosPathResult::Resolved;
}

std::optional<std::string> NwShell::serverAtOverTcp(const nwnet::Address& address) {
    auto known = [&]() -> std::optional<std::string> {
        for (const auto& [name, a] : client_->addresses)
            if (a == address) return name;
        return std::nullopt;
    };
    if (auto name = known()) return name;
    // Each server not heard from yet is asked once more; one that answers for
    // another name than its line gives is not taken at its word.
    for (const nwserve::ServerAddress& sa : client_->servers)
        if (!client_->addresses.count(sa.server))
            if (const auto a = helloAddress(sa)) client_->addresses[sa.server] = *a;
    return known();
}

namespace {
std::unique_ptr<nwserve::Transport> connectTo(const std::vector<nwserve::ServerAddress>& servers,
                                              const std::string& server) {
    for (const nwserve::ServerAddress& sa : servers) {
        if (!equalNoCase(sa.server, server)) continue;
        auto t = std::make_unique<nwserve::Transport>();
        t->setTimeout(kTcpTimeoutMs);
        std::string error;
        if (t->connect(sa.address, sa.port, error)) return t;
    }
    return nullptr;
}
}  // namespace

nwserve::Transport* NwShell::transportOf(int slot) {
    if (!client_ || slot < 0 || slot >= kStationSlots || !layout_->slots[slot].attached) return nullptr;
    SlotSession& session = layout_->sessions[slot];
    const uint32_t connection = session.connection;
    if (!connection) return nullptr;
    auto& t = client_->transports[slot];
    if (t && t->connected() && t->connection() == connection &&
        std::memcmp(t->secret().data(), session.secret, sizeof session.secret) == 0)
        return t.get();
    // Replaced and freed: remote files reach their transport through the slot at
    // every request (linkOf), never by its address.
    t = connectTo(client_->servers, serverOf(slot));
    if (!t) return nullptr;
    nwwire::Secret secret{};
    std::memcpy(secret.data(), session.secret, secret.size());
    t->useSession(connection, secret, 0);
    nwhost::secureZero(secret.data(), secret.size());
    t->setSequenceSource([&session] { return takeSequence(session); });
    return t.get();
}

nwserve::Link NwShell::linkOf(int slot) {
    // The slot's transport at each request, whichever socket it has then; a file
    // holds it to the session it was opened in. Refusals end the session as the
    // NetWare requests' do.
    return {[this, slot] { return transportOf(slot); },
            [this, slot](const nwserve::Reply& r) { settleReply(slot, r); }};
}

uint8_t NwShell::loginOverTcp(Packet& p) {
    const uint16_t type = p.hl16();
    const std::string name = p.name();
    std::string password = p.name();
    auto done = [&password](uint8_t cc) {
        nwhost::secureZero(password.data(), password.size());
        return cc;
    };
    if (!p.ok) return done(nwcc::kBoundaryCheckFailed);
    // A login on a slot that has one ends the old session first.
    if (layout_->sessions[p.slot].connection) endSession(p.slot);
    const std::string server = serverOf(p.slot);
    auto t = connectTo(client_->servers, server);
    if (!t) return done(nwcc::kFailure);
    const uint8_t cc = t->login(server, station_, p.slot, type, name, password);
    done(0);
    if (cc != nwcc::kOk) return cc;
    StationLock lock(file_);
    if (!lock.lock.held()) {
        t->logout();
        return nwcc::kLocked;
    }
    SlotSession& session = layout_->sessions[p.slot];
    std::memcpy(session.secret, t->secret().data(), sizeof session.secret);
    std::atomic_ref<uint64_t>(session.sequence).store(t->sequence());
    session.connection = t->connection();
    layout_->slots[p.slot].connection = static_cast<uint16_t>(t->connection());
    layout_->connectionTable[p.slot][kEntryConnection] = static_cast<uint8_t>(t->connection());
    t->setSequenceSource([&session] { return takeSequence(session); });
    client_->transports[p.slot] = std::move(t);
    return nwcc::kOk;
}

uint8_t NwShell::forward(uint8_t function, Packet& p) {
    nwserve::Transport* t = transportOf(p.slot);
    // NetWare tells any attached workstation who the server is. Before a login the
    // server has no connection here to answer on, so the shell answers with the
    // name the server gave in HELLO; how many connections it has in use is the
    // server's to tell after a login.
    if (!t && function == 0xE3 && p.subfunction() == 0x11) return nwanswer::serverInformation(p, serverOf(p.slot), 0);
    if (!t) return nwcc::kNotLoggedIn;
    const nwserve::Reply r = t->netware(function, {p.req, 2 + p.reqLen}, static_cast<uint16_t>(p.room));
    settleReply(p.slot, r);
    if (r.refused) return r.code;
    if (!r.ok) return nwcc::kFailure;
    std::memcpy(p.reply + 2, r.body.data(), std::min(r.body.size(), p.room));
    return r.code;
}

void NwShell::endSession(int slot) {
    if (nwserve::Transport* t = transportOf(slot)) t->logout();
    client_->transports[slot].reset();
    SlotSession& session = layout_->sessions[slot];
    nwhost::secureZero(&session, sizeof session);
    layout_->slots[slot].connection = 0;
    layout_->connectionTable[slot][kEntryConnection] = 0;
}

void NwShell::settleReply(int slot, const nwserve::Reply& r) {
    nwserve::Transport* t = client_->transports[slot].get();
    if (r.ok || !t) return;
    // No good reply: this program's socket is let go (a restarted server closed it,
    // or a reply came too late), so that the next request connects again.
    const uint32_t connection = t->connection();
    nwwire::Secret secret = t->secret();
    struct Wipe {
        nwwire::Secret& s;
        ~Wipe() { nwhost::secureZero(s.data(), s.size()); }
    } wipe{secret};
    t->close();
    if (!r.refused || r.code != nwcc::kNotLoggedIn) return;
    SlotSession& session = layout_->sessions[slot];
    auto stillThatSession = [&] {
        return session.connection == connection &&
               std::memcmp(session.secret, secret.data(), sizeof session.secret) == 0;
    };
    // A number that fell behind the server's window (other programs of the
    // workstation sent many requests while this one waited to send it) is refused
    // too, so the server is asked once more with a fresh number on a new socket,
    // outside the lock: only a session refused again is gone.
    if (!stillThatSession()) return;
    const uint8_t probe[] = {2, 0, 0x16, static_cast<uint8_t>(connection)};
    nwserve::Transport* again = transportOf(slot);
    if (!again) return;
    const nwserve::Reply second = again->netware(0xE3, probe, 62);
    if (!second.ok) again->close();
    if (!second.refused) return;
    // The server knows the session no more (restarted, or the session timed out):
    // the slot stays attached and is not logged in, for every program of the
    // workstation, as after a logout. A session logged in since stays.
    StationLock lock(file_);
    if (!lock.lock.held() || !stillThatSession()) return;
    nwhost::secureZero(&session, sizeof session);
    layout_->slots[slot].connection = 0;
    layout_->connectionTable[slot][kEntryConnection] = 0;
    clearDrivesOf(slot + 1);
}

NwShell* NWCURRENTSHELL() { return currentShell().get(); }

int NWSTARTSHELL(const std::string& root, std::string_view station) {
    NWSTOPSHELL();
    auto shell = NwShell::open(nwhost::nativeRootPath(root), station);
    if (!shell) return 0;
    currentShell() = std::move(shell);
    NwShell* s = currentShell().get();
    NWSETSHELL([s](NetWareRegisters& regs) { s->serve(regs); });
    DOSSETPATHRESOLVER([s](std::string_view dos, std::string& host) { return s->resolve(dos, host); });
    DOSSETPRINTSPOOLER([s](int printer, DosPrintJob& job) { return s->spool(printer, job); });
    DOSSETREMOTE(s->remoteFiles());
    return 1;
}

std::string NWDEFAULTSTATION() {
    std::string station = nwhost::environment("NWSTATION");
    if (!station.empty()) return station;
    station = nwhost::hostName();
    // A host name may hold characters a station name cannot.
    for (char& c : station)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '-';
    if (station.size() > static_cast<std::size_t>(kMaxName - 1)) station.resize(kMaxName - 1);
    return station;
}

int NWLOADSHELL() {
    std::string root = nwhost::environment("NWROOT");
    if (root.empty()) root = nwhost::defaultRoot();
    return NWSTARTSHELL(root, NWDEFAULTSTATION());
}

void NWSTOPSHELL() {
    if (!currentShell()) return;
    NWSETSHELL(nullptr);
    DOSSETPATHRESOLVER(nullptr);
    DOSSETPRINTSPOOLER(nullptr);
    DOSSETREMOTE(nullptr);
    currentShell().reset();
}
