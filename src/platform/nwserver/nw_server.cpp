#include "platform/nwserver/nw_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_file_backend.h"
#include "platform/nwshell/nw_answers.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_network.h"
#include "platform/nwshell/nw_queue.h"
#include "platform/nwshell/nw_shell.h"
#include "platform/nwwire/nw_auth.h"
#include "platform/nwwire/nw_wire.h"

using namespace nwlayout;
using nwbind::equalNoCase;
using nwbind::recordName;
using nwbind::upperName;

namespace nwserve {

namespace {

constexpr std::size_t kRecordSize = 1096;       // a folder record: appends come whole
constexpr std::size_t kMaxFailureEntries = 4096;  // users with wrong passwords remembered
constexpr std::size_t kMaxSearchEntries = 64;     // directory entries in one reply
constexpr std::size_t kMaxMadeFiles = 256;        // a session's files it may take back

// What a login may do with one path of a volume.
enum class Rights { None, ReadOnly, Deliver, Full };

bool validStation(std::string_view s) {
    if (s.empty() || s.size() > static_cast<std::size_t>(kMaxName - 1)) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        if (end > pos) out.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// The names delivery makes in another user's mailbox: its inbox when there is none
// yet, a receipt ("AAAAAAAA.RED") and the eight-character names of a message's
// overflow text and attachment copy. Never the owner's own files (address book,
// lists, folders, settings, mail log).
bool deliveryName(std::string_view name) {
    if (name == "MAIL.DAT") return true;
    auto eight = [](std::string_view s, bool digits) {
        return s.size() == 8 && std::all_of(s.begin(), s.end(), [digits](char c) {
                   return (c >= 'A' && c <= 'Z') || (digits && c >= '0' && c <= '9');
               });
    };
    if (name.size() == 12 && name.substr(8) == ".RED") return eight(name.substr(0, 8), false);
    return eight(name, true);
}

std::string ms(uint64_t v) { return std::to_string(v) + " ms"; }

// 0700 for every directory, 0600 for every file below dir (links are left alone:
// nothing is followed out of the server).
bool ownerOnlyBelow(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto restrict = [&](const fs::path& p, bool directory) {
#ifdef _WIN32
        // Modes are a read-only flag there: a protected DACL for this account.
        if (nwhost::makeOwnerOnly(p.string(), directory)) return true;
        error = "cannot make " + p.string() + " owner-only";
        return false;
#else
        fs::permissions(p, directory ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write),
                        fs::perm_options::replace | fs::perm_options::nofollow, ec);
        if (ec) error = "cannot make " + p.string() + " owner-only: " + ec.message();
        return !ec;
#endif
    };
    if (!restrict(dir, true)) return false;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        if (!restrict(it->path(), it->is_directory(ec))) return false;
    }
    if (ec) error = "cannot walk " + dir + ": " + ec.message();
    return !ec;
}

static_assert(nwwire::kMinIterations == nwbind::kMinIterations && nwwire::kMaxIterations == nwbind::kMaxIterations);
static_assert(sizeof(PasswordRecord::salt) == nwwire::kSaltSize && sizeof(PasswordRecord::hash) == 32);

// The key the salts of names without a hash are made from: random once and kept
// with the bindery, so that a name gets the same answer after a restart too.
bool challengeKeyOf(const std::string& serverDir, nwwire::Key& key, std::string& error) {
    const std::string path = serverDir + "/bindery/challenge.key";
    if (!nwhost::isFile(path)) {
        // Made whole under another name and moved into place: a second server
        // starting at the same moment reads the one that got there first.
        nwwire::Key fresh{};
        uint8_t tag[4] = {};
        char suffix[16];
        if (!nwhost::randomBytes(fresh) || !nwhost::randomBytes(tag)) {
            error = "no random bytes for " + path;
            return false;
        }
        std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x", tag[0], tag[1], tag[2], tag[3]);
        const std::string tmp = path + ".new-" + suffix;
        nwhost::File f;
        const bool written = f.open(tmp, true) && nwhost::makeOwnerOnly(tmp, false) && f.writeAt(0, fresh) && f.sync();
        f.close();
        nwhost::secureZero(fresh.data(), fresh.size());
        if (!written || !nwhost::renameNoReplace(tmp, path)) nwhost::removeFile(tmp);
    }
    nwhost::File f;
    if (!f.open(path, false) || f.size() != key.size() || !f.readAt(0, key)) {
        error = "cannot read the challenge key " + path;
        return false;
    }
    return true;
}

// The salt a name without a usable hash is answered: the same for the same name.
nwwire::Salt fakeSalt(const nwwire::Key& key, uint16_t type, std::string_view name) {
    nwwire::Writer w;
    w.text("salt").u16(type).text(name);
    std::array<uint8_t, 32> mac{};
    nwwire::Salt salt{};
    if (nwhost::hmacSha256(key, w.data(), mac)) std::copy_n(mac.begin(), salt.size(), salt.begin());
    return salt;
}

// Whether proof answers the login of p with the stored hash of check (an object
// without a password: the empty one); if so the server's signature and the session
// secret. Every other case costs the same few HMACs, so the answer tells nothing more.
bool provedBy(const nwbind::PasswordCheck& check, const nwwire::LoginParams& p, std::span<const uint8_t> proof,
              nwwire::Key& signature, nwwire::Secret& secret) {
    nwwire::Key salted{};
    bool known = false;
    if (check.record) {
        known = nwbind::usableIterations(check.record->iterations) && check.record->iterations == p.iterations &&
                std::equal(p.salt.begin(), p.salt.end(), check.record->salt);
        if (known) std::copy_n(check.record->hash, salted.size(), salted.begin());
    } else if (check.object && p.iterations == nwwire::kMinIterations) {
        known = nwhost::pbkdf2Sha256("", p.salt, p.iterations, salted);
    }
    nwwire::ScramKeys keys;
    nwwire::Key expected{};
    const auto message = nwwire::authMessage(p);
    const bool ok = nwwire::scramKeys(salted, keys) && nwwire::clientProof(keys, message, expected) &&
                    nwwire::equalConstantTime(expected, proof) && known &&
                    nwwire::serverSignature(keys, message, signature) && nwwire::sessionSecret(salted, p, secret);
    nwhost::secureZero(salted.data(), salted.size());
    nwhost::secureZero(expected.data(), expected.size());
    return ok;
}

}  // namespace

struct Server::Session {
    uint32_t connection = 0;
    uint32_t serial = 0;
    nwwire::Secret secret{};
    uint64_t lastSequence = 0;
    uint64_t seen = 0;  // bit n: lastSequence - n was taken
    uint32_t objectId = 0;
    std::string name;
    bool supervisor = false;
    bool guest = false;
    uint64_t lastUsed = 0;
    struct Open {
        DosFile file;
        std::string path;  // volume path
        bool read = false;
        bool write = false;
        bool appendOnly = false;  // another user's inbox: whole records at the end only
        uint64_t floor = 0;       // nothing is written below it (a queue job's header)
    };
    std::map<uint32_t, Open> files;
    uint32_t nextHandle = 1;
    // Queue jobs this session made and has not started yet.
    struct Job {
        uint32_t queueId = 0;
        uint32_t number = 0;
        std::string hostPath;
        uint32_t handle = 0;
    };
    std::vector<Job> jobs;
    // Files this session made in other users' mailboxes, each still the file it made:
    // a delivery that fails takes them back. Forgotten once a record of the session
    // in that inbox may name them, or once anyone else makes, moves or removes one.
    std::set<std::string> made;

    // Programs of one workstation share a session on sockets of their own, so their
    // numbers may arrive a little out of order: each is taken once, within a window.
    bool takeSequence(uint64_t n) {
        if (n > lastSequence) {
            const uint64_t shift = n - lastSequence;
            seen = shift >= 64 ? 0 : seen << shift;
            seen |= 1;
            lastSequence = n;
            return true;
        }
        const uint64_t back = lastSequence - n;
        if (n == 0 || back >= 64 || (seen >> back & 1)) return false;
        seen |= uint64_t{1} << back;
        return true;
    }

    nwanswer::Mine mine() const {
        return [serial = serial](const ConnectionRecord& r) { return r.state != kConnFree && r.serial == serial; };
    }
    // A job whose session ends before it was started is never printed.
    void dropJob(std::vector<Job>::iterator job) {
        files.erase(job->handle);
        nwhost::removeFile(job->hostPath);
        jobs.erase(job);
    }
    ~Session() {
        while (!jobs.empty()) dropJob(jobs.begin());
        nwhost::secureZero(secret.data(), secret.size());
    }
};

struct SocketFiles {
    struct Handle {
        uint32_t connection = 0;
        uint32_t serial = 0;  // of the session: a connection number is given out again
        uint32_t handle = 0;
    };
    SocketFiles(std::weak_ptr<Server*> server, std::string name) : server_(std::move(server)), server(std::move(name)) {}
    ~SocketFiles();
    SocketFiles(const SocketFiles&) = delete;
    SocketFiles& operator=(const SocketFiles&) = delete;

    std::weak_ptr<Server*> server_;
    std::string server;  // the file server's name
    std::vector<Handle> handles;
};

struct Server::Failures {
    uint32_t count = 0;
    uint64_t last = 0;
    uint64_t lockedUntil = 0;
};

struct Server::Served {
    Served(std::string n, const std::string& d)
        : name(std::move(n)), dir(d), bindery(d), connections(d), answers(name, d, bindery, connections) {}
    std::string name;
    std::string dir;
    nwbind::Bindery bindery;
    nwnet::Connections connections;
    nwanswer::ServerAnswers answers;
    std::mutex mutex;  // everything below, and the files above
    std::map<uint32_t, std::unique_ptr<Session>> sessions;
    std::map<std::string, Failures> failures;  // by user name
    uint64_t requests = 0;
    uint64_t guestRefusals = 0;  // GUEST logins refused since the last line logged
    bool guestLogged = false;
    uint64_t guestLoggedAt = 0;
    nwwire::Key challengeKey{};  // the salts of names without a hash
    ~Served() { nwhost::secureZero(challengeKey.data(), challengeKey.size()); }
};

Server::Server(Options options) : options_(std::move(options)), self_(std::make_shared<Server*>(this)) {}
Server::~Server() {
    *self_ = nullptr;
    for (auto& [name, s] : served_) {
        std::lock_guard lock(s->mutex);
        for (auto& [number, session] : s->sessions) s->answers.freeSlot(number, session->mine());
    }
}

uint64_t Server::now() const { return options_.clock ? options_.clock() : nwhost::steadyMilliseconds(); }
void Server::log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

bool Server::open(std::string& error) {
    const nwnet::Network net(options_.root);
    std::vector<std::string> names = options_.servers.empty() ? net.servers() : options_.servers;
    if (names.empty()) {
        error = "no file servers under " + net.serversDir();
        return false;
    }
    for (const std::string& raw : names) {
        const std::string name = upperName(raw);
        if (!net.serverExists(name)) {
            error = "no file server " + name;
            return false;
        }
        if (options_.ownerOnly && !ownerOnlyBelow(net.serverDir(name), error)) return false;
        auto s = std::make_unique<Served>(name, net.serverDir(name));
        if (!s->bindery.open() || !s->connections.open()) {
            error = "cannot open the files of " + name;
            return false;
        }
        s->bindery.checkOncePer(s->requests);
        if (!challengeKeyOf(s->dir, s->challengeKey, error)) return false;
        if (options_.freeStaleSlots) {
            nwhost::FileLock cl(s->connections.file(), nwnet::kConnectionsLock, nwrec::kLockTimeoutMs);
            if (!cl.held()) {
                error = "the connection slots of " + name + " stay locked";
                return false;
            }
            for (const auto& [number, rec] : s->connections.inUse())
                if (!s->connections.put(number, ConnectionRecord{})) {
                    error = "cannot free the connection slots of " + name;
                    return false;
                }
        }
        served_.emplace(name, std::move(s));
    }
    return true;
}

std::vector<std::string> Server::served() const {
    std::vector<std::string> out;
    for (const auto& [name, s] : served_) out.push_back(name);
    return out;
}

Server::Served* Server::find(const std::string& server) {
    const auto it = served_.find(upperName(server));
    return it == served_.end() ? nullptr : it->second.get();
}

namespace {

// REFUSED: the answer to a frame of no session (or that is no request).
Outcome refused(const nwwire::Header& h, uint8_t cc) {
    const uint8_t body[1] = {cc};
    Outcome out;
    out.reply = nwwire::buildFrame(nwwire::kRefused | nwwire::kReply, h.connection, h.sequence, body, nullptr);
    return out;
}

// Who asks for a file operation: what its rights are decided by.
struct Asker {
    bool guest;
    bool supervisor;
    uint32_t objectId;
};

// A volume path ("SYS/MAIL/12A3F/MAIL.DAT") from a request's "SYS:MAIL\12A3F\MAIL.DAT":
// only the SYS volume, nothing that climbs, names a device or passes a link.
bool volumePath(const std::string& serverDir, std::string_view text, std::string& out) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view volume = text.substr(0, colon);
    if (!equalNoCase(volume, "SYS") || !nwhost::isDirectory(serverDir + "/SYS")) return false;
    std::string rel;
    if (!NWVOLUMEPATH(text.substr(colon + 1), rel)) return false;
    out = rel.empty() ? std::string("SYS") : "SYS/" + rel;
    return nwhost::noLinksBelow(serverDir, out);
}

Rights rightsOf(const Asker& asker, std::string_view path) {
    if (asker.supervisor) return Rights::Full;
    const auto parts = components(path);
    if (parts.size() >= 3 && parts[0] == "SYS" && parts[1] == "MAIL") {
        if (!asker.guest && parts[2] == nwnet::hexId(asker.objectId)) return Rights::Full;
        return parts.size() == 4 ? Rights::Deliver : Rights::None;
    }
    // SYS:SYSTEM holds the print queues, whose jobs are other users' printouts.
    if (parts.size() >= 2 && parts[0] == "SYS" && parts[1] == "SYSTEM") return Rights::None;
    return asker.guest ? Rights::None : Rights::ReadOnly;
}

std::string leafOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// One signed request of a session, while its server's lock is held: what each
// request's answer reads from and writes to.
struct Server::Request {
    Served& s;
    Session& se;
    const nwwire::Header& h;
    std::unique_lock<std::mutex>& lock;
    nwwire::Reader r;
    std::size_t maxOpenFiles;
    nwwire::Writer w;
    const nwwire::Secret secret;
    const Asker asker;

    Request(Served& served, Session& session, const nwwire::Header& header, std::unique_lock<std::mutex>& held,
            std::span<const uint8_t> payload, std::size_t maxFiles)
        : s(served), se(session), h(header), lock(held), r(payload), maxOpenFiles(maxFiles), secret(session.secret),
          asker{session.guest, session.supervisor, session.objectId} {}

    Outcome reply() {
        Outcome out;
        out.reply = nwwire::buildFrame(h.type | nwwire::kReply, h.connection, h.sequence, w.data(), &secret);
        return out;
    }
    // A reply of its completion code alone.
    Outcome answer(int code) {
        w.u8(static_cast<uint8_t>(code));
        return reply();
    }
    Outcome refuse(uint8_t cc) const { return refused(h, cc); }
    std::string hostOf(const std::string& path) const { return s.dir + "/" + path; }
    void openFile(Session::Open&& f) {
        const uint32_t handle = se.nextHandle++;
        const int64_t size = f.file.seek(0, DosSeek::End);
        f.file.seek(0, DosSeek::Begin);
        se.files.emplace(handle, std::move(f));
        w.u8(DOSERR_NONE).u32(handle).u64(static_cast<uint64_t>(std::max<int64_t>(size, 0)));
    }
    // The file at path is no longer the one any session made there.
    void forgetMade(const std::string& path) {
        for (auto& [number, session] : s.sessions) session->made.erase(path);
    }
    Session::Open* fileOf(uint32_t handle) {
        const auto f = se.files.find(handle);
        return f == se.files.end() ? nullptr : &f->second;
    }

    Outcome logout();
    Outcome netware();
    uint8_t queueRequest(nwanswer::Packet& p);
    Outcome setPassword();
    Outcome open();
    Outcome create();
    Outcome read();
    Outcome write();
    Outcome size();
    Outcome closeFile();
    Outcome removeOrRename();
    Outcome search();
};

Outcome Server::Request::logout() {
    if (!r.atEnd()) return refuse(nwcc::kBoundaryCheckFailed);
    const auto mine = se.mine();
    const uint32_t number = se.connection;
    s.sessions.erase(number);  // se goes with it
    w.u8(s.answers.freeSlot(static_cast<int>(number), mine));
    return reply();
}

Outcome Server::Request::netware() {
    const uint8_t function = r.u8();
    const std::size_t room = r.u16();
    const auto request = r.rest();
    if (!r.ok() || room > nwanswer::kMaxPacket || request.size() < 3) return refuse(nwcc::kBoundaryCheckFailed);
    std::vector<uint8_t> replyBuffer(2 + room, 0);
    replyBuffer[0] = static_cast<uint8_t>(room);
    replyBuffer[1] = static_cast<uint8_t>(room >> 8);
    nwanswer::Packet p;
    uint8_t cc = nwanswer::framePacket(request.data(), request.size(), replyBuffer.data(), replyBuffer.size(), p);
    if (cc == nwcc::kOk) {
        p.connection = static_cast<int>(se.connection);
        const uint8_t sub = p.subfunction();
        cc = function == 0xE3 && sub >= 0x68 && sub <= 0x6A
                 ? queueRequest(p)
                 : s.answers.answer(function, p, se.mine(),
                                    se.supervisor ? nwanswer::Admin::Allowed : nwanswer::Admin::Refused);
    }
    w.u8(cc).bytes({replyBuffer.data() + 2, room});
    return reply();
}

// The queue requests: E3h 68h Create Queue Job And File, 69h Close File And Start
// Queue Job, 6Ah Remove Job From Queue. The server makes the job with the owner and
// station of the session, never what the workstation says; the job's file is one of
// the session's handles (in the reply's file handle, high-low), which WRITE fills
// past the job's header. Its number is given when it is made.
uint8_t Server::Request::queueRequest(nwanswer::Packet& p) {
    constexpr std::size_t kEntry = 256;      // the job entry of Create Queue Job And File
    constexpr std::size_t kReplyEntry = 54;  // what its reply gives back of it
    constexpr std::size_t kClientArea = 104;  // the client record area: the capture flags
    const uint8_t sub = p.subfunction();
    const uint32_t queueId = p.hl32();
    const uint32_t number = sub == 0x68 ? 0 : p.hl16();
    if (!p.ok || (sub == 0x68 && !p.need(kEntry))) return nwcc::kBoundaryCheckFailed;
    const auto queue = s.bindery.byId(queueId);
    if (!queue || queue->type != kTypePrintQueue) return nwqueue::kNoQueue;
    const std::string dir = nwqueue::directory(s.dir, queueId);
    const std::string volumeDir = "SYS/SYSTEM/" + nwnet::hexId(queueId) + ".QDR";
    const auto pending = std::find_if(se.jobs.begin(), se.jobs.end(), [&](const Session::Job& j) {
        return j.queueId == queueId && j.number == number;
    });

    if (sub == 0x68) {
        const uint8_t* entry = p.req + 2 + p.pos;
        if (se.guest || !(se.supervisor || nwqueue::isQueueUser(s.bindery, queueId, se.objectId)))
            return nwqueue::kNoQueueRights;
        if (p.room < kReplyEntry) return nwcc::kBoundaryCheckFailed;
        if (!nwhost::isDirectory(dir)) return nwqueue::kQueueError;
        if (se.files.size() >= maxOpenFiles) return nwcc::kFailure;
        const auto rec = s.connections.get(static_cast<int>(se.connection));
        uint8_t flags[kCaptureFlags] = {};
        std::memcpy(flags, entry + kClientArea, sizeof flags);
        const std::string header = nwqueue::header(se.name, se.objectId,
                                                   rec ? recordName(rec->station, sizeof rec->station) : "", flags);
        Session::Job job;
        job.queueId = queueId;
        DosFile file;
        std::string name;
        for (int attempt = 0; attempt < 100 && !file; ++attempt) {
            job.number = nwqueue::nextNumber(dir);
            if (job.number == 0 || job.number > nwqueue::kMaxJobNumber) return nwqueue::kQueueFull;
            name = nwqueue::pendingName(job.number);
            job.hostPath = dir + "/" + name;
            int error = 0;
            const auto native = dosbackend::open(job.hostPath, DosAccess::Write, DosShare::DenyNone,
                                                 dosbackend::Disposition::CreateNew, error);
            file = DosFile(native, native == DosFile::kClosed ? error : 0);
            if (!file && error != DOSERR_FILE_EXISTS) return nwqueue::kQueueError;
        }
        if (!file) return nwqueue::kQueueError;
        if (file.write(header.data(), header.size()) != static_cast<int64_t>(header.size())) {
            file.close();
            nwhost::removeFile(job.hostPath);
            return nwqueue::kQueueError;
        }
        Session::Open open;
        open.file = std::move(file);
        open.path = volumeDir + "/" + name;
        open.write = true;
        open.floor = header.size();
        job.handle = se.nextHandle++;
        se.files.emplace(job.handle, std::move(open));
        se.jobs.push_back(job);
        // The reply: client station, task and ID, target server (any), execution
        // time (at once), entry time, job number, type, position, control flags, file
        // name, file handle, and the server fields not taken yet.
        uint8_t out[kReplyEntry] = {};
        out[0] = static_cast<uint8_t>(se.connection);
        for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<uint8_t>(se.objectId >> (24 - 8 * i));
        std::memset(out + 6, 0xFF, 4 + 6);
        const auto now = std::chrono::system_clock::now();
        const auto day = std::chrono::floor<std::chrono::days>(now);
        const std::chrono::year_month_day ymd{day};
        const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(now - day)};
        const uint8_t when[6] = {static_cast<uint8_t>(static_cast<int>(ymd.year()) - 1900),
                                 static_cast<uint8_t>(static_cast<unsigned>(ymd.month())),
                                 static_cast<uint8_t>(static_cast<unsigned>(ymd.day())),
                                 static_cast<uint8_t>(hms.hours().count()),
                                 static_cast<uint8_t>(hms.minutes().count()),
                                 static_cast<uint8_t>(hms.seconds().count())};
        std::memcpy(out + 16, when, sizeof when);
        out[22] = static_cast<uint8_t>(job.number >> 8);
        out[23] = static_cast<uint8_t>(job.number);
        out[24] = entry[24];
        out[25] = entry[25];
        out[26] = static_cast<uint8_t>(std::min<std::size_t>(nwqueue::ready(dir).size() + 1, 250));
        out[27] = entry[27];
        std::memcpy(out + 28, name.data(), std::min<std::size_t>(name.size(), 13));
        for (int i = 0; i < 4; ++i) out[42 + i] = static_cast<uint8_t>(job.handle >> (24 - 8 * i));
        return p.answer(out, sizeof out);
    }
    if (sub == 0x69) {
        if (pending == se.jobs.end()) return nwqueue::kNoQueueJob;
        Session::Job job = *pending;
        const auto f = se.files.find(job.handle);
        const bool closed = f == se.files.end() || f->second.file.close();
        se.files.erase(job.handle);
        se.jobs.erase(pending);
        uint32_t readyAs = job.number;
        if (!closed || !nwqueue::startJob(dir, job.hostPath, readyAs)) {
            nwhost::removeFile(job.hostPath);
            return nwqueue::kQueueError;
        }
        return p.answer(nullptr, 0);
    }
    // Remove Job From Queue: one of the session's own jobs not started yet, or a
    // ready job of the asker's own (any, for a supervisor-equivalent).
    if (pending != se.jobs.end()) {
        se.dropJob(pending);
        return p.answer(nullptr, 0);
    }
    for (const nwqueue::Job& j : nwqueue::ready(dir)) {
        if (j.number != number) continue;
        if (!se.supervisor && (se.guest || j.header.ownerId != se.objectId)) return nwqueue::kNoJobRights;
        return nwhost::removeFile(j.path) ? p.answer(nullptr, 0) : nwqueue::kQueueError;
    }
    return nwqueue::kNoQueueJob;
}

Outcome Server::Request::setPassword() {
    const uint16_t type = r.u16();
    const std::string name = upperName(r.text());
    const auto sealed = r.bytes(nwwire::kSealedSize);
    // The passwords come sealed for this request's sequence number.
    std::vector<uint8_t> block(sealed.begin(), sealed.end());
    std::string old, fresh;
    auto done = [&](uint8_t cc) {
        nwhost::secureZero(block.data(), block.size());
        nwhost::secureZero(old.data(), old.size());
        nwhost::secureZero(fresh.data(), fresh.size());
        w.u8(cc);
        return reply();
    };
    if (!r.atEnd() || !nwwire::sealPasswords(secret, h.connection, h.sequence, block) ||
        !nwwire::passwordsOf(block, old, fresh))
        return done(nwcc::kBoundaryCheckFailed);
    const auto target = nwbind::validObjectName(name) ? s.bindery.find(name, type) : std::nullopt;
    if (!target) return done(se.supervisor ? nwcc::kNoSuchObject : nwcc::kNoConsoleRights);
    if (!se.supervisor) {
        if (se.guest || target->id != se.objectId) return done(nwcc::kNoConsoleRights);
        const nwbind::PasswordCheck check = s.bindery.passwordCheck(target->id);
        lock.unlock();
        const bool ok = check.matches(old);
        lock.lock();
        // The session may have logged out meanwhile (se is not to be touched now).
        if (!s.sessions.count(h.connection)) return done(nwcc::kNotLoggedIn);
        if (!ok) return done(nwcc::kFailure);
    }
    // An empty one is none at all, as nw --no-password leaves an object on the files.
    return done(fresh.empty() ? s.bindery.clearPassword(target->id) : s.bindery.setPassword(target->id, fresh));
}

Outcome Server::Request::open() {
    const auto access = static_cast<DosAccess>(r.u8());
    const auto share = static_cast<DosShare>(r.u8());
    const std::string text = r.text();
    std::string path;
    if (!r.atEnd() || access > DosAccess::ReadWrite || share > DosShare::DenyWrite)
        return answer(DOSERR_GENERAL_FAILURE);
    if (!volumePath(s.dir, text, path)) return answer(DOSERR_PATH_NOT_FOUND);
    const Rights rights = rightsOf(asker, path);
    Session::Open f;
    f.path = path;
    f.read = access != DosAccess::Write;
    f.write = access != DosAccess::Read;
    f.appendOnly = rights == Rights::Deliver;
    const bool allowed = rights == Rights::Full || (rights == Rights::ReadOnly && !f.write) ||
                         (rights == Rights::Deliver && leafOf(path) == "MAIL.DAT" &&
                          access == DosAccess::Write && share == DosShare::DenyWrite);
    if (!allowed) return answer(DOSERR_ACCESS_DENIED);
    if (se.files.size() >= maxOpenFiles) return answer(DOSERR_TOO_MANY_OPEN_FILES);
    int error = 0;
    const auto native = dosbackend::open(hostOf(path), access, share, dosbackend::Disposition::OpenExisting, error);
    f.file = DosFile(native, native == DosFile::kClosed ? error : 0);
    if (!f.file) return answer(static_cast<uint8_t>(f.file.error()));
    openFile(std::move(f));
    return reply();
}

Outcome Server::Request::create() {
    const uint8_t kind = r.u8();
    const std::string text = r.text();
    std::string path;
    if (!r.atEnd() || kind > nwwire::kCreateUnique) return answer(DOSERR_GENERAL_FAILURE);
    if (!volumePath(s.dir, text, path)) return answer(DOSERR_PATH_NOT_FOUND);
    // A unique name is made in the directory named: its rights are a new file's there.
    const Rights rights = rightsOf(asker, kind == nwwire::kCreateUnique ? path + "/AAAAAAAA" : path);
    const bool allowed =
        rights == Rights::Full ||
        (rights == Rights::Deliver &&
         (kind == nwwire::kCreateUnique || (kind == nwwire::kCreateNew && deliveryName(leafOf(path)))));
    if (!allowed) return answer(DOSERR_ACCESS_DENIED);
    if (se.files.size() >= maxOpenFiles) return answer(DOSERR_TOO_MANY_OPEN_FILES);
    // The create's faults are met here, where the file is made; the create hook is
    // the asking workstation's to run.
    auto createAt = [&](const std::string& at, dosbackend::Disposition d) {
        if (const DosFault fault = DOSFAULTPOINT(DosFaultOp::Create); fault != DosFault::None)
            return DosFile(DosFile::kClosed, DOSFAULTERROR(fault));
        int error = 0;
        const auto native = dosbackend::open(hostOf(at), DosAccess::ReadWrite, DosShare::DenyNone, d, error,
                                             dosbackend::CreateHook::Skip);
        return DosFile(native, native == DosFile::kClosed ? error : 0);
    };
    Session::Open f;
    std::string name;
    if (kind == nwwire::kCreateUnique) {
        f.file = DOSCREATEUNIQUEWITH(
            [&](const std::string& candidate) {
                return createAt(path + "/" + candidate, dosbackend::Disposition::CreateNew);
            },
            name);
        f.path = path + "/" + name;
    } else {
        f.file = createAt(path, kind == nwwire::kCreateNew ? dosbackend::Disposition::CreateNew
                                                           : dosbackend::Disposition::CreateTruncate);
        f.path = path;
        name = leafOf(path);
    }
    if (!f.file) return answer(static_cast<uint8_t>(f.file.error()));
    forgetMade(f.path);
    if (rights == Rights::Deliver && se.made.size() < kMaxMadeFiles) se.made.insert(f.path);
    // What a deliverer makes it may fill, never read back; an inbox stays append-only.
    f.read = rights == Rights::Full;
    f.write = true;
    f.appendOnly = rights == Rights::Deliver && leafOf(f.path) == "MAIL.DAT";
    openFile(std::move(f));
    w.text(name);
    return reply();
}

Outcome Server::Request::read() {
    Session::Open* f = fileOf(r.u32());
    const uint64_t offset = r.u64();
    const std::size_t count = r.u32();
    if (!r.atEnd() || count > nwwire::kMaxData) return answer(DOSERR_GENERAL_FAILURE);
    if (!f) return answer(DOSERR_INVALID_HANDLE);
    if (!f->read) return answer(DOSERR_ACCESS_DENIED);
    std::vector<uint8_t> data(count);
    int64_t n = -1;
    if (offset <= static_cast<uint64_t>(INT64_MAX) && f->file.seek(static_cast<int64_t>(offset), DosSeek::Begin) >= 0)
        n = f->file.read(data.data(), count);
    if (n < 0) return answer(DOSERR_GENERAL_FAILURE);
    w.u8(DOSERR_NONE).bytes({data.data(), static_cast<std::size_t>(n)});
    return reply();
}

Outcome Server::Request::write() {
    Session::Open* f = fileOf(r.u32());
    const uint64_t offset = r.u64();
    const auto data = r.rest();
    if (!r.ok() || data.size() > nwwire::kMaxData || offset > static_cast<uint64_t>(INT64_MAX))
        return answer(DOSERR_GENERAL_FAILURE);
    if (!f) return answer(DOSERR_INVALID_HANDLE);
    if (!f->write) return answer(DOSERR_ACCESS_DENIED);
    if (offset < f->floor) return answer(DOSERR_ACCESS_DENIED);
    if (f->appendOnly) {
        // The end is that of the last whole record: a torn one an earlier failure
        // left behind is no message, and the next record takes its place, as the
        // store does it in the owner's own folders.
        const int64_t size = f->file.seek(0, DosSeek::End);
        const int64_t end = size - size % static_cast<int64_t>(kRecordSize);
        if (data.empty() || data.size() % kRecordSize != 0 || size < 0 || offset != static_cast<uint64_t>(end))
            return answer(DOSERR_ACCESS_DENIED);
    }
    int64_t n = -1;
    if (f->file.seek(static_cast<int64_t>(offset), DosSeek::Begin) >= 0) n = f->file.write(data.data(), data.size());
    if (f->appendOnly && n == static_cast<int64_t>(data.size())) {
        // The record may name what the session made there: the owner's files now.
        const std::string dir = f->path.substr(0, f->path.rfind('/') + 1);
        std::erase_if(se.made, [&dir](const std::string& p) { return p.starts_with(dir); });
    }
    if (f->appendOnly && n != static_cast<int64_t>(data.size())) {
        // The deliverer may not cut another user's inbox back, so the server does:
        // an append there goes down whole or not at all.
        const bool cut = f->file.seek(static_cast<int64_t>(offset), DosSeek::Begin) >= 0 && f->file.write(nullptr, 0) == 0;
        if (n < 0 || !cut) return answer(DOSERR_GENERAL_FAILURE);
        n = 0;
    }
    if (n < 0) return answer(DOSERR_GENERAL_FAILURE);
    w.u8(DOSERR_NONE).u32(static_cast<uint32_t>(n));
    return reply();
}

Outcome Server::Request::size() {
    Session::Open* f = fileOf(r.u32());
    if (!r.atEnd()) return answer(DOSERR_GENERAL_FAILURE);
    if (!f) return answer(DOSERR_INVALID_HANDLE);
    const int64_t size = f->file.seek(0, DosSeek::End);
    if (size < 0) return answer(DOSERR_GENERAL_FAILURE);
    w.u8(DOSERR_NONE).u64(static_cast<uint64_t>(size));
    return reply();
}

Outcome Server::Request::closeFile() {
    const uint32_t handle = r.u32();
    if (!r.atEnd()) return answer(DOSERR_GENERAL_FAILURE);
    const auto f = se.files.find(handle);
    if (f == se.files.end()) return answer(DOSERR_INVALID_HANDLE);
    const bool closed = f->second.file.close();
    se.files.erase(f);
    w.u8(closed ? DOSERR_NONE : DOSERR_GENERAL_FAILURE);
    return reply();
}

Outcome Server::Request::removeOrRename() {
    const std::string from = r.text();
    const bool two = h.type != nwwire::kDelete;
    const std::string to = two ? r.text() : std::string();
    std::string pathFrom, pathTo;
    if (!r.atEnd()) return answer(DOSERR_GENERAL_FAILURE);
    if (!volumePath(s.dir, from, pathFrom) || (two && !volumePath(s.dir, to, pathTo)))
        return answer(DOSERR_PATH_NOT_FOUND);
    // A delivery that failed takes back a file it made, and nothing else.
    const bool takesBack = !two && rightsOf(asker, pathFrom) == Rights::Deliver && se.made.count(pathFrom);
    if ((rightsOf(asker, pathFrom) != Rights::Full && !takesBack) ||
        (two && rightsOf(asker, pathTo) != Rights::Full))
        return answer(DOSERR_ACCESS_DENIED);
    int rc;
    if (const DosFault fault = DOSFAULTPOINT(two ? DosFaultOp::Rename : DosFaultOp::Delete); fault != DosFault::None)
        rc = DOSFAULTERROR(fault);
    else if (h.type == nwwire::kRename)
        rc = dosbackend::rename(hostOf(pathFrom), hostOf(pathTo));
    else if (h.type == nwwire::kReplace)
        rc = dosbackend::replace(hostOf(pathFrom), hostOf(pathTo));
    else
        rc = dosbackend::remove(hostOf(pathFrom));
    if (rc == 0) {
        forgetMade(pathFrom);
        if (two) forgetMade(pathTo);
    }
    w.u8(static_cast<uint8_t>(rc));
    return reply();
}

Outcome Server::Request::search() {
    const std::string text = r.text();
    const unsigned attributes = r.u8();
    const uint32_t index = r.u32();
    if (!r.atEnd()) return answer(DOSERR_GENERAL_FAILURE);
    // The pattern is the last component; the directory above it must be listable.
    const std::size_t cut = text.find_last_of("\\/:");
    std::string dir;
    const std::string pattern = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    std::string checked;
    if (cut == std::string::npos || pattern.empty() || !volumePath(s.dir, text.substr(0, cut + 1), dir) ||
        !NWVOLUMEPATH(pattern, checked) || checked.empty() || checked.find('/') != std::string::npos)
        return answer(DOSERR_PATH_NOT_FOUND);
    const Rights rights = rightsOf(asker, dir);
    if (rights != Rights::Full && rights != Rights::ReadOnly) return answer(DOSERR_ACCESS_DENIED);
    std::vector<DosFindData> found;
    const int rc = dosbackend::search(hostOf(dir) + "/" + pattern, attributes, found);
    if (rc != 0) return answer(static_cast<uint8_t>(rc));
    const std::size_t first = std::min<std::size_t>(index, found.size());
    const std::size_t n = std::min(found.size() - first, kMaxSearchEntries);
    w.u8(DOSERR_NONE).u8(static_cast<uint8_t>(n)).u8(first + n < found.size() ? 1 : 0);
    for (std::size_t i = first; i < first + n; ++i) {
        const DosFindData& d = found[i];
        w.text(d.name).u8(d.attributes).u16(d.time).u16(d.date).u32(d.size);
    }
    return reply();
}

// CHALLENGE: the salt and iteration count of the name's hash, with a fresh nonce for
// this socket's next LOGIN. A name without a usable hash (no such object, or a stored
// count out of bounds) is answered a salt made from the server's key, the same every
// time, and the count new hashes get, so that the answer does not tell users from
// other names; an object without a password (GUEST) gets such a salt with the fewest
// iterations, which the empty password answers.
Outcome Server::challenge(Served* s, const nwwire::Header& h, std::span<const uint8_t> payload, Peer& peer) {
    Outcome out;
    nwwire::Reader r(payload);
    const std::string serverName = r.text();
    const uint16_t type = r.u16();
    const std::string name = upperName(r.text());
    peer.challenge = {};
    nwwire::Writer w;
    auto answer = [&](uint8_t cc) {
        if (w.data().empty()) w.u8(cc);
        out.reply = nwwire::buildFrame(nwwire::kChallenge | nwwire::kReply, 0, h.sequence, w.data(), nullptr);
        return out;
    };
    if (!r.atEnd()) return answer(nwcc::kBoundaryCheckFailed);
    if (!equalNoCase(serverName, s->name)) return answer(nwcc::kFailure);
    Peer::Challenge c;
    c.type = type;
    c.name = name;
    c.salt = fakeSalt(s->challengeKey, type, name);
    c.iterations = nwbind::hashIterations();
    {
        std::lock_guard lock(s->mutex);
        ++s->requests;
        if (nwbind::validObjectName(name) && type != kTypeWild)
            if (auto o = s->bindery.find(name, type)) {
                const nwbind::PasswordCheck check = s->bindery.passwordCheck(o->id);
                if (!check.record) {
                    c.iterations = nwwire::kMinIterations;
                } else if (nwbind::usableIterations(check.record->iterations)) {
                    std::copy_n(check.record->salt, c.salt.size(), c.salt.begin());
                    c.iterations = check.record->iterations;
                }
            }
    }
    if (!nwhost::randomBytes(c.nonce)) return answer(nwcc::kFailure);
    c.issued = true;
    w.u8(nwcc::kOk).bytes(c.salt).u32(c.iterations).bytes(c.nonce);
    peer.challenge = std::move(c);
    return answer(nwcc::kOk);
}

// LOGIN: the proof checked against the stored hash (with nothing held meanwhile),
// throttled by the failures of the user and of the socket; on success a session
// whose secret both ends derive, and the server's own proof.
Outcome Server::login(Served* s, const nwwire::Header& h, std::span<const uint8_t> payload, Peer& peer) {
    Outcome out;
    nwwire::Reader r(payload);
    // The proof is over the texts as sent; the session goes by their upper case.
    const std::string serverName = r.text();
    const std::string stationSent = r.text();
    const int slot = r.u8();
    const uint16_t type = r.u16();
    const std::string nameSent = r.text();
    const std::string station = upperName(stationSent);
    const std::string name = upperName(nameSent);
    const auto clientNonce = r.bytes(nwwire::kNonceSize);
    const auto proof = r.bytes(nwwire::kProofSize);
    // A challenge serves one login, whatever comes of it: a recorded proof never again.
    const Peer::Challenge challenge = std::exchange(peer.challenge, {});
    nwwire::Key signature{};
    nwwire::Secret secret{};
    auto answer = [&](uint8_t cc, uint64_t delay = 0) {
        nwhost::secureZero(secret.data(), secret.size());
        const uint8_t body[1] = {cc};
        out.reply = nwwire::buildFrame(nwwire::kLogin | nwwire::kReply, 0, h.sequence, body, nullptr);
        if (delay) out.notBefore = now() + delay;
        return out;
    };
    if (!r.atEnd()) return answer(nwcc::kBoundaryCheckFailed);
    if (!equalNoCase(serverName, s->name) || !validStation(station) || slot >= kStationSlots)
        return answer(nwcc::kFailure);
    if (!challenge.issued || challenge.type != type || challenge.name != name) return answer(nwcc::kFailure);
    nwwire::LoginParams params;
    params.server = serverName;
    params.station = stationSent;
    params.slot = static_cast<uint8_t>(slot);
    params.type = type;
    params.name = nameSent;
    params.salt = challenge.salt;
    params.iterations = challenge.iterations;
    params.serverNonce = challenge.nonce;
    std::copy(clientNonce.begin(), clientNonce.end(), params.clientNonce.begin());

    uint32_t objectId = 0;
    uint16_t objectType = 0;
    nwbind::PasswordCheck check;
    {
        std::lock_guard lock(s->mutex);
        ++s->requests;
        const auto f = s->failures.find(name);
        if (f != s->failures.end() && f->second.lockedUntil > now()) return answer(nwcc::kLoginLockout);
        if (nwbind::validObjectName(name) && type != kTypeWild)
            if (auto o = s->bindery.find(name, type)) {
                objectId = o->id;
                objectType = o->type;
            }
        check = s->bindery.passwordCheck(objectId);
    }
    // The proof with nothing held: other connections go on meanwhile.
    const bool ok = provedBy(check, params, proof, signature, secret) && objectId != 0;

    std::lock_guard lock(s->mutex);
    const uint64_t t = now();
    if (!ok) {
        if (s->failures.size() >= kMaxFailureEntries)
            std::erase_if(s->failures, [&](const auto& e) { return e.second.lockedUntil <= t; });
        Failures& f = s->failures[name];
        ++f.count;
        f.last = t;
        ++peer.failures;
        if (f.count >= options_.lockoutAfter) {
            f.lockedUntil = t + options_.lockoutMs;
            f.count = 0;
            log(s->name + ": " + name + " locked out for " + ms(options_.lockoutMs) + " after " +
                std::to_string(options_.lockoutAfter) + " wrong passwords (station " + station + ")");
        }
        const uint32_t n = std::max(f.count, peer.failures);
        uint64_t delay = options_.failureDelayMs;
        for (uint32_t i = 1; i < n && delay < options_.maxDelayMs; ++i) delay *= 2;
        return answer(nwcc::kFailure, std::min(delay, options_.maxDelayMs));
    }
    if (const auto f = s->failures.find(name); f != s->failures.end()) {
        if (f->second.lockedUntil > t) return answer(nwcc::kLoginLockout);  // locked while hashing
        s->failures.erase(f);
    }
    peer.failures = 0;

    if (const uint8_t cc = admit(*s, name, station); cc != nwcc::kOk) return answer(cc);
    auto session = std::make_unique<Session>();
    int number = 0;
    if (const uint8_t cc = s->answers.takeSlot(station, slot, number, session->serial); cc != nwcc::kOk)
        return answer(cc);
    session->connection = static_cast<uint32_t>(number);
    if (const uint8_t cc = s->answers.markLoggedIn(number, session->mine(), objectId, objectType);
        cc != nwcc::kOk) {
        s->answers.freeSlot(number, session->mine());
        return answer(cc);
    }
    session->secret = secret;
    nwhost::secureZero(secret.data(), secret.size());
    session->objectId = objectId;
    session->name = name;
    session->guest = name == "GUEST";
    session->lastUsed = t;
    if (auto sup = s->bindery.find("SUPERVISOR", kTypeUser)) {
        const auto equals = s->bindery.readSet(objectId, "SECURITY_EQUALS");
        session->supervisor =
            objectId == sup->id || std::find(equals.begin(), equals.end(), sup->id) != equals.end();
    }
    nwwire::Writer w;
    w.u8(nwcc::kOk).u32(session->connection).bytes(signature);
    out.reply = nwwire::buildFrame(nwwire::kLogin | nwwire::kReply, session->connection, h.sequence, w.data(),
                                   nullptr);
    s->sessions[session->connection] = std::move(session);
    return out;
}

// A flood of GUEST logins, which need no password, would take every connection slot
// until the sessions idle out: GUEST's sessions are held to a share of the slots and to
// a few per station name. Refusals are logged at most once a minute, with their count.
uint8_t Server::admit(Served& s, const std::string& name, const std::string& station) {
    if (name != "GUEST") return nwcc::kOk;
    std::size_t guests = 0, fromStation = 0;
    for (const auto& [number, rec] : s.connections.inUse()) {
        const auto it = s.sessions.find(static_cast<uint32_t>(number));
        if (it == s.sessions.end() || !it->second->guest || !it->second->mine()(rec)) continue;
        ++guests;
        if (recordName(rec.station, kMaxName) == station) ++fromStation;
    }
    const bool shareFull = guests >= options_.maxGuestSessions;
    if (!shareFull && fromStation < options_.guestSessionsPerStation) return nwcc::kOk;
    ++s.guestRefusals;
    constexpr uint64_t kLogEveryMs = 60 * 1000;
    const uint64_t t = now();
    if (!s.guestLogged || t - s.guestLoggedAt >= kLogEveryMs) {
        log(s.name + ": " + std::to_string(s.guestRefusals) + " GUEST login(s) refused, the last from station " +
            station + ": " +
            (shareFull ? "GUEST holds " + std::to_string(guests) + " sessions, its limit"
                       : "the station holds " + std::to_string(fromStation) + " GUEST sessions, its limit"));
        s.guestLogged = true;
        s.guestLoggedAt = t;
        s.guestRefusals = 0;
    }
    return nwcc::kNoFreeServerSlot;
}

Outcome Server::handle(const std::string& server, std::span<const uint8_t> frame, Peer& peer) {
    Outcome out;
    nwwire::Header h;
    Served* s = find(server);
    if (!s || nwwire::parseHeader(frame, h) != nwwire::HeaderCheck::Ok || frame.size() != nwwire::frameSize(h) ||
        (h.type & nwwire::kReply)) {
        out.close = true;
        return out;
    }
    const auto payload = nwwire::payloadOf(frame);
    auto refuse = [&](uint8_t cc) { return refused(h, cc); };
    if (h.version != nwwire::kVersion) {
        // A workstation of an older protocol is told in its own version, then let go.
        out = refuse(nwcc::kFailure);
        out.reply[2] = h.version;
        out.close = true;
        return out;
    }

    if (h.type == nwwire::kHello) {
        // Who answers here, for a workstation that knows a server only by its address.
        nwwire::Writer w;
        BinderyHeader bh{};
        {
            std::lock_guard lock(s->mutex);
            if (!s->bindery.header(bh)) return refuse(nwcc::kFailure);
        }
        w.u8(nwcc::kOk).u8(nwwire::kVersion).text(s->name).bytes({bh.address, kAddressSize});
        out.reply = nwwire::buildFrame(nwwire::kHello | nwwire::kReply, 0, h.sequence, w.data(), nullptr);
        return out;
    }
    if (h.type == nwwire::kChallenge) return challenge(s, h, payload, peer);
    if (h.type == nwwire::kLogin) return login(s, h, payload, peer);

    std::unique_lock lock(s->mutex);
    ++s->requests;
    const auto it = s->sessions.find(h.connection);
    if (it == s->sessions.end() || !nwwire::verifyTag(frame, it->second->secret) ||
        !it->second->takeSequence(h.sequence))
        return refuse(nwcc::kNotLoggedIn);
    Session& se = *it->second;
    // An administrator may have cleared the connection on the server meanwhile.
    const auto rec = s->connections.get(static_cast<int>(se.connection));
    if (!rec || !se.mine()(*rec) || rec->state != kConnLoggedIn) {
        s->sessions.erase(it);
        return refuse(nwcc::kNotLoggedIn);
    }
    se.lastUsed = now();
    Request q{*s, se, h, lock, payload, options_.maxOpenFiles};
    const uint32_t serial = se.serial, firstHandle = se.nextHandle;
    switch (h.type) {
    case nwwire::kLogout: return q.logout();
    case nwwire::kNetWare: out = q.netware(); break;
    case nwwire::kSetPassword: return q.setPassword();
    case nwwire::kOpen: out = q.open(); break;
    case nwwire::kCreate: out = q.create(); break;
    case nwwire::kRead: return q.read();
    case nwwire::kWrite: return q.write();
    case nwwire::kSize: return q.size();
    case nwwire::kClose: return q.closeFile();
    case nwwire::kDelete:
    case nwwire::kRename:
    case nwwire::kReplace: return q.removeOrRename();
    case nwwire::kSearch: return q.search();
    default: return refuse(nwcc::kUnknownRequest);
    }
    // The files this request opened are the socket's; a queue job's stays the
    // session's until it is started or dropped.
    if (!peer.files) peer.files = std::make_shared<SocketFiles>(self_, server);
    auto& held = peer.files->handles;
    std::erase_if(held, [&](const SocketFiles::Handle& f) {
        return f.connection == h.connection && f.serial == serial && !se.files.count(f.handle);
    });
    for (uint32_t handle = firstHandle; handle < se.nextHandle; ++handle)
        if (se.files.count(handle) &&
            std::none_of(se.jobs.begin(), se.jobs.end(), [&](const Session::Job& j) { return j.handle == handle; }))
            held.push_back({h.connection, serial, handle});
    return out;
}

SocketFiles::~SocketFiles() {
    if (const auto server = server_.lock(); server && *server && !handles.empty()) (*server)->closeSocketFiles(*this);
}

void Server::closeSocketFiles(const SocketFiles& files) {
    Served* s = find(files.server);
    if (!s) return;
    std::lock_guard lock(s->mutex);
    for (const SocketFiles::Handle& f : files.handles) {
        const auto it = s->sessions.find(f.connection);
        if (it == s->sessions.end() || it->second->serial != f.serial) continue;
        Session& se = *it->second;
        if (std::any_of(se.jobs.begin(), se.jobs.end(), [&](const Session::Job& j) { return j.handle == f.handle; }))
            continue;
        se.files.erase(f.handle);
    }
}

void Server::expire() {
    const uint64_t t = now();
    for (auto& [name, s] : served_) {
        std::lock_guard lock(s->mutex);
        for (auto it = s->sessions.begin(); it != s->sessions.end();) {
            if (t - it->second->lastUsed < options_.sessionIdleMs) {
                ++it;
                continue;
            }
            s->answers.freeSlot(static_cast<int>(it->first), it->second->mine());
            it = s->sessions.erase(it);
        }
    }
}

}  // namespace nwserve
