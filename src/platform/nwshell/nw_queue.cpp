/*
 * Runs print queues in which the file names alone hold the state and order of the jobs. A writer
 * stores the bytes of header() and then its data under a temporary or pending name, and makeReady
 * or startJob renames the file to a job name. ready() collects the files with a valid name and
 * header, and readData and printout turn one of them into the bytes to print. No lock is taken
 * here: a rename that never replaces settles who gets a number. Queue objects and the right to use
 * them live in the server's bindery.
 */
#include "platform/nwshell/nw_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"

using namespace nwlayout;

namespace nwqueue {

namespace {
// There is no terminating zero, so this is copied and compared by its size and not as a string.
constexpr char kMagic[8] = {'V', 'L', 'P', 'J', 'O', 'B', '0', '1'};
// Names with this prefix are 13 characters long (numbered) or 21 (random), so neither kind can
// pass for a 12-character job name.
constexpr char kTempPrefix[] = ".~job";

// "0000002A.JOB": 8 upper-case hex digits; anything else is no ready job.
bool jobNumber(std::string_view name, uint32_t& number) {
    if (name.size() != 12 || name.substr(8) != ".JOB") return false;
    number = 0;
    for (char c : name.substr(0, 8)) {
        // Lower-case digits are refused, which leaves each number exactly one file name.
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return false;
        number = number << 4 | static_cast<uint32_t>(v);
    }
    // Zero is no job number, which lets nextNumber return 0 for "none left".
    return number != 0;
}

// ".~job0000002A": a job being written under the number it was made with.
bool pendingNumber(std::string_view name, uint32_t& number) {
    // sizeof counts the terminating zero, hence the 1 taken off; the prefix is 5 characters.
    constexpr std::size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() != prefix + 8 || name.substr(0, prefix) != kTempPrefix) return false;
    // Rebuilds the name the job will have when ready, so that the rules for digits stay in
    // jobNumber: ".~job0000002A" becomes "0000002A.JOB", which is 42. A random temporary name
    // already failed the length test and claims no number.
    char ready[13];
    std::memcpy(ready, name.data() + prefix, 8);
    std::memcpy(ready + 8, ".JOB", 4);
    ready[12] = 0;
    return jobNumber(std::string_view(ready, 12), number);
}

// Pending jobs count too, so a number given to a job still being written is not given out again.
// With 00000003.JOB and .~job00000005 present the result is 5; with no numbered file it is 0.
uint32_t highestNumber(const std::string& dir) {
    uint32_t highest = 0, n = 0;
    for (const std::string& name : nwhost::listDirectory(dir))
        if (jobNumber(name, n) || pendingNumber(name, n)) highest = std::max(highest, n);
    return highest;
}

std::string jobName(uint32_t number) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.JOB", static_cast<unsigned>(number));
    return name;
}
}  // namespace

std::string directory(const std::string& serverDir, uint32_t queueId) {
    return serverDir + "/SYS/SYSTEM/" + nwnet::hexId(queueId) + ".QDR";
}

uint8_t create(nwnet::Network& net, std::string_view server, std::string_view name, uint32_t& id) {
    if (!net.serverExists(server)) return nwcc::kNoSuchObject;
    nwbind::Bindery b(net.serverDir(server));
    if (!b.open()) return nwcc::kFailure;
    if (auto o = b.find(name, kTypePrintQueue)) {
        id = o->id;
    } else if (uint8_t cc = b.createObject(name, kTypePrintQueue, 0, id); cc != nwcc::kOk) {
        return cc;
    }
    nwbind::Segment seg{};
    bool more = false;
    uint8_t flags = 0;
    // Only a missing property is filled in, so calling create again does not undo changes to the
    // users of an existing queue. If there is nobody to add, nothing is written and a later call
    // tries again.
    if (b.readSegment(id, "Q_USERS", 1, seg, more, flags) == nwcc::kNoSuchProperty) {
        std::vector<uint32_t> users;
        if (auto everyone = b.find("EVERYONE", kTypeGroup)) {
            users.push_back(everyone->id);
        } else {
            for (const auto& o : b.objects())
                if (o.type == kTypeUser && nwbind::recordName(o.name, kMaxName) != "GUEST") users.push_back(o.id);
        }
        for (uint32_t u : users)
            if (uint8_t cc = b.addToSet(id, "Q_USERS", u); cc != nwcc::kOk) return cc;
    }
    return nwhost::makeDirectories(directory(net.serverDir(server), id)) ? nwcc::kOk : nwcc::kFailure;
}

std::optional<uint32_t> find(const nwnet::Network& net, std::string_view server, std::string_view name) {
    if (!net.serverExists(server)) return std::nullopt;
    nwbind::Bindery b(net.serverDir(server));
    if (!b.open()) return std::nullopt;
    if (auto o = b.find(name, kTypePrintQueue)) return o->id;
    return std::nullopt;
}

std::vector<std::pair<uint32_t, std::string>> list(const nwnet::Network& net, std::string_view server) {
    std::vector<std::pair<uint32_t, std::string>> out;
    if (!net.serverExists(server)) return out;
    nwbind::Bindery b(net.serverDir(server));
    if (!b.open()) return out;
    for (const auto& o : b.objects())
        if (o.type == kTypePrintQueue) out.emplace_back(o.id, nwbind::recordName(o.name, kMaxName));
    return out;
}

// The flags must reach at least index 4 and kCapturePrintFlags, since both are read without a
// length. The form feed bit is a "suppress" bit and is therefore turned round, and a copy count of
// 0 becomes 1.
std::string header(std::string_view owner, uint32_t ownerId, std::string_view station, const uint8_t* flags) {
    PrintJobHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    // Readers find the data by this size and not by their own structure size, so ready() also
    // accepts a longer header.
    h.headerSize = sizeof h;
    h.ownerId = ownerId;
    h.created = nwhost::unixTimeSeconds();
    h.printFlags = flags[kCapturePrintFlags];
    h.formFeed = (flags[kCapturePrintFlags] & kPrintSuppressFormFeed) ? 0 : 1;
    h.banner = (flags[kCapturePrintFlags] & kPrintBanner) ? 1 : 0;
    h.copies = flags[4] ? flags[4] : 1;
    nwbind::setField(h.owner, owner);
    nwbind::setField(h.station, station);
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

std::string temporaryName() {
    uint8_t bits[8] = {};
    nwhost::randomBytes(bits);
    std::string name = kTempPrefix;
    // Room for two digits and the terminating zero; eight bytes make 16 digits after the prefix.
    char hex[3];
    for (uint8_t b : bits) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        name += hex;
    }
    return name;
}

bool makeReady(const std::string& dir, const std::string& tempPath, uint32_t* number) {
    // Another writer may take the same number at the same moment: the rename never
    // replaces, so the loser counts again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint32_t highest = highestNumber(dir);
        // One more would wrap round to 0, which is no job number.
        if (highest == 0xFFFFFFFFu) return false;
        if (nwhost::renameNoReplace(tempPath, dir + "/" + jobName(highest + 1))) {
            if (number) *number = highest + 1;
            return true;
        }
        // If the file is still there, the number was probably taken and another count may succeed.
        // If it is gone, no further attempt can help.
        if (!nwhost::isFile(tempPath)) return false;
    }
    return false;
}

// This reserves nothing by itself: the number is held only once a file with its pendingName exists
// in the directory.
uint32_t nextNumber(const std::string& dir) {
    const uint32_t highest = highestNumber(dir);
    return highest == 0xFFFFFFFFu ? 0 : highest + 1;
}

// Drops ".JOB" from the job name, so 42 gives ".~job0000002A", the form pendingNumber reads back.
std::string pendingName(uint32_t number) { return kTempPrefix + jobName(number).substr(0, 8); }

bool startJob(const std::string& dir, const std::string& path, uint32_t& number) {
    if (nwhost::renameNoReplace(path, dir + "/" + jobName(number))) return true;
    // The pending file still counts in highestNumber, so a job that lost 2Ah to another writer
    // moves to 2Bh or higher. The number changes only on success.
    return nwhost::isFile(path) && makeReady(dir, path, &number);
}

// Membership is checked from both sides, first in the member lists of the listed objects and then
// in the object's own sets, so one side is enough. Only one step is followed: a group inside a
// listed group gives no right.
bool isQueueUser(const nwbind::Bindery& b, uint32_t queueId, uint32_t objectId) {
    const std::vector<uint32_t> users = b.readSet(queueId, "Q_USERS");
    auto listed = [&users](uint32_t id) { return std::find(users.begin(), users.end(), id) != users.end(); };
    if (listed(objectId)) return true;
    for (uint32_t id : users) {
        const std::vector<uint32_t> members = b.readSet(id, "GROUP_MEMBERS");
        if (std::find(members.begin(), members.end(), objectId) != members.end()) return true;
    }
    for (const char* set : {"GROUPS_I'M_IN", "SECURITY_EQUALS"})
        for (uint32_t id : b.readSet(objectId, set))
            if (listed(id)) return true;
    return false;
}

std::vector<Job> ready(const std::string& dir) {
    std::vector<Job> out;
    for (const std::string& name : nwhost::listDirectory(dir)) {
        Job job;
        if (!jobNumber(name, job.number)) continue;
        job.path = dir + "/" + name;
        nwhost::File f;
        // A job that cannot be opened now is left out of this list only; its file is untouched and
        // a later call tries it again.
        if (!f.open(job.path, false)) continue;
        const uint64_t size = f.size();
        // The order matters: the size is checked before the header is read, and the magic before
        // headerSize is used. Since headerSize may not exceed the file size, the subtraction below
        // cannot go under zero.
        if (size < sizeof(PrintJobHeader) ||
            !f.readAt(0, {reinterpret_cast<uint8_t*>(&job.header), sizeof job.header}) ||
            std::memcmp(job.header.magic, kMagic, sizeof kMagic) != 0 || job.header.headerSize < sizeof job.header ||
            job.header.headerSize > size)
            continue;
        job.dataSize = size - job.header.headerSize;
        out.push_back(std::move(job));
    }
    // Numbers, not the order of the directory listing, decide which job comes first.
    std::sort(out.begin(), out.end(), [](const Job& a, const Job& b) { return a.number < b.number; });
    return out;
}

std::vector<std::string> unfinished(const std::string& dir) {
    std::vector<std::string> out;
    // Matching the prefix alone finds both the random and the numbered names.
    for (const std::string& name : nwhost::listDirectory(dir))
        if (name.rfind(kTempPrefix, 0) == 0) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

// The size is the one ready() measured. A file that has become shorter since then gives false, and
// bytes added later are not read.
bool readData(const Job& job, std::string& data) {
    nwhost::File f;
    if (!f.open(job.path, false)) return false;
    data.resize(job.dataSize);
    if (job.dataSize == 0) return true;
    const int64_t n = f.readUpTo(job.header.headerSize, {reinterpret_cast<uint8_t*>(data.data()), data.size()});
    return n == static_cast<int64_t>(data.size());
}

std::string printout(const Job& job, const std::string& data) {
    std::string out;
    if (job.header.banner) {
        char when[32] = "";
        const std::time_t t = static_cast<std::time_t>(job.header.created);
        // If the time cannot be converted, the text stays empty and the banner is still printed.
        if (const std::tm* tm = std::gmtime(&t)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", tm);
        char page[256];
        // The banner ends with its own form feed, so the data starts on a new page whatever the
        // job's formFeed says.
        std::snprintf(page, sizeof page, "Print job %u\r\nOwner: %s\r\nWorkstation: %s\r\nQueued: %s\r\n\f",
                      static_cast<unsigned>(job.number), nwbind::recordName(job.header.owner, kMaxName).c_str(),
                      nwbind::recordName(job.header.station, kMaxName).c_str(), when);
        out += page;
    }
    out += data;
    if (job.header.formFeed) out += '\f';
    return out;
}

}  // namespace nwqueue
