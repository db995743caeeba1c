/*
 * Keeps the bindery in four record files: a header, objects, property segments and passwords.
 * Reads of objects and properties go through copies held in memory, which stay in use while the
 * header's change count is even and unmoved. Writers take a lock on the header file that makes the
 * count odd for the length of the change, then look for a record to overwrite or a free one before
 * they append. Deleting means writing an empty record in place, so the positions of other records
 * never shift. Passwords are read from their file at each check and compared by a salted PBKDF2
 * hash.
 */
#include "platform/nwshell/nw_bindery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_codes.h"

namespace nwbind {

using namespace nwlayout;

namespace {
// Count set by setHashIterations for this process; 0 means none is set, and hashIterations looks
// further.
std::atomic<uint32_t> g_iterations{0};

// Rejects control characters, the space, DEL, and characters with a meaning in paths or patterns.
// The cast to unsigned matters: without it, bytes from 80h up could be negative and fail the first
// test, whereas here they are allowed.
bool validName(std::string_view name, std::size_t max) {
    if (name.empty() || name.size() > max) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
        if (std::string_view("/\\:;,*?\"<>|").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// A compare that takes as long whatever the bytes.
bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    uint8_t diff = 0;
    // Differences are gathered over all bytes instead of stopping at the first, so the time does
    // not show how much of a hash was right.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

// One byte less than the field, which leaves room for the closing NUL.
bool validObjectName(std::string_view name) { return validName(name, kMaxName - 1); }
bool validPropertyName(std::string_view name) { return validName(name, kMaxPropertyName - 1); }

std::string upperName(std::string_view name) {
    std::string out(name);
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] &&
            std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A field filled to its last byte has no NUL, so the length is bounded by the field's size.
std::string recordName(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// The value set in the process comes first, then the environment, then the default. The count is
// stored with each password, so a change here affects new hashes and leaves old ones verifiable.
uint32_t hashIterations() {
    if (const uint32_t set = g_iterations.load()) return set;
    const std::string env = nwhost::environment("NWHASHITERATIONS");
    if (!env.empty()) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(env.c_str(), &end, 10);
        // The whole text must be a number, so "5000x" is ignored. The upper bound is tested before
        // the cast, because where unsigned long has 64 bits a value such as 4294972296 would
        // otherwise shrink to 5000.
        if (end && *end == 0 && v <= kMaxIterations && usableIterations(static_cast<uint32_t>(v)))
            return static_cast<uint32_t>(v);
    }
    return kDefaultIterations;
}
void setHashIterations(uint32_t iterations) {
    // 0 removes the setting; other values are pulled into the allowed range rather than refused.
    g_iterations.store(iterations == 0 ? 0 : std::clamp(iterations, kMinIterations, kMaxIterations));
}

Bindery::Bindery(std::string serverDir) : dir_(std::move(serverDir)) {}

// Writes the header with the first object ID, then makes sure the three other files exist, because
// open needs all four.
bool Bindery::create(const std::string& serverDir, std::string_view serverName,
                     std::span<const uint8_t, kAddressSize> address, uint32_t firstObjectId) {
    const std::string dir = serverDir + "/bindery";
    if (!nwhost::makeDirectories(dir)) return false;
    nwrec::RecordFile header(sizeof(BinderyHeader));
    if (!header.open(dir + "/server.dat", true)) return false;
    BinderyHeader h{};
    std::memcpy(h.magic, "VLBIND01", 8);
    h.nextObjectId = firstObjectId;
    std::memcpy(h.address, address.data(), kAddressSize);
    setField(h.serverName, upperName(serverName));
    if (!header.put(0, h)) return false;
    for (const char* f : {"/objects.dat", "/properties.dat", "/passwords.dat"}) {
        nwhost::File file;
        if (!file.open(dir + f, true)) return false;
    }
    return true;
}

bool Bindery::open() {
    const std::string dir = dir_ + "/bindery";
    // Copies from an earlier opening are dropped, as they may belong to other files.
    kept_ = Kept{};
    return header_.open(dir + "/server.dat", false) && objects_.open(dir + "/objects.dat", false) &&
           props_.open(dir + "/properties.dat", false) && passwords_.open(dir + "/passwords.dat", false);
}

bool Bindery::stillThere() const { return header_.file().linked(); }

// Opens the header file on demand, so it can be used before open. A header without the expected
// magic counts as unreadable, and then no copies are kept.
bool Bindery::header(BinderyHeader& out) const {
    if (!header_.isOpen() && !header_.open(dir_ + "/bindery/server.dat", false)) return false;
    return header_.get(0, out) && std::memcmp(out.magic, "VLBIND01", 8) == 0;
}

void Bindery::revalidate() const {
    BinderyHeader h{};
    // An odd count is a change under way, or one whose writer died part way: nothing
    // read then is kept.
    const bool counted = header(h) && (h.changes & 1) == 0;
    // Both sides must have been read with an even count. Comparing the numbers alone could match
    // the zero of an empty Kept and pass off records that were never validated.
    if (counted && kept_.counted && h.changes == kept_.changes) return;
    kept_ = Kept{};
    kept_.counted = counted;
    kept_.changes = h.changes;
}

// With a request counter attached, the header is read once per request and the copies serve the
// rest of it. Without one, or while the count is odd or unreadable, the header is read on each
// call.
void Bindery::revalidateForRead() const {
    if (requests_) {
        if (checkedIn_ == *requests_ && kept_.counted) return;
        checkedIn_ = *requests_;
    }
    revalidate();
}

// Read again when the bindery changed or this object wrote since; read every time
// while the header cannot be read.
template <class T>
const std::vector<T>& Bindery::records(KeptRecords<T>& kept, const nwrec::RecordFile& file) const {
    revalidateForRead();
    // A change count cannot be trusted when it was not read cleanly, so that case always goes back
    // to the file. The reference returned is good only until a later call refills the same copy.
    if (!kept_.counted || !kept.have || kept.writes != file.writes()) {
        kept.records = file.all<T>();
        kept.writes = file.writes();
        kept.have = true;
    }
    return kept.records;
}

const std::vector<ObjectRecord>& Bindery::objectRecords() const { return records(kept_.objects, objects_); }
const std::vector<PropertyRecord>& Bindery::propertyRecords() const { return records(kept_.props, props_); }

// Reads the header afresh each time, so the ID counter that createObject advances under the lock
// is still there when the change ends.
bool Bindery::moveChanges(bool starting) {
    BinderyHeader h{};
    if (!header(h)) return false;
    // Odd from the start of a change (moved on also from the odd count a dead writer
    // left), even again at its end.
    h.changes = starting ? (h.changes + 1) | 1 : h.changes + 1;
    return header_.put(0, h);
}

// The bindery's write lock, held on the header file. The change count moves once the
// lock is held and again before it is let go: a reader that read while a change was
// under way finds the count odd and keeps nothing, and sees it move after.
class Bindery::WriteLock {
public:
    explicit WriteLock(Bindery& b) : b_(b) {
        // A header that is not open counts as a lock not held, so the writers return kLocked
        // instead of touching the files.
        held_ = b_.header_.isOpen() && b_.header_.file().lock(kBinderyLock, nwrec::kLockTimeoutMs);
        if (held_) b_.moveChanges(true);
    }
    // Runs on every way out of a writer, errors included, so the count is even again even if
    // nothing was changed. It has to move before the unlock, or the next writer's start could
    // interleave with this end.
    ~WriteLock() {
        if (!held_) return;
        b_.moveChanges(false);
        b_.header_.file().unlock(kBinderyLock);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return held_; }

private:
    Bindery& b_;
    bool held_ = false;
};

// The name and type must be unused together: the same name may exist under another type. id is set
// only on success.
uint8_t Bindery::createObject(std::string_view name, uint16_t type, uint8_t objectFlag, uint32_t& id) {
    if (!validObjectName(name) || type == kTypeWild) return nwcc::kIllegalName;
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    // Tested under the lock, so two processes cannot both find the name free and create it twice.
    if (find(name, type)) return nwcc::kObjectExists;
    BinderyHeader h{};
    if (!header(h)) return nwcc::kFailure;
    const uint32_t newId = h.nextObjectId;
    // 0 stands for no object and FFFFFFFFh starts a scan, so neither may become an ID. Reaching
    // the upper one means the numbers have run out.
    if (newId == 0 || newId == 0xFFFFFFFFu) return nwcc::kFailure;
    // The counter moves first: a crash between the two writes loses an ID, never reuses one.
    h.nextObjectId = newId + 1;
    if (!header_.put(0, h)) return nwcc::kFailure;

    const auto all = objects_.all<ObjectRecord>();
    // Starts at the end of the file, which appends, and moves to the first free record if there is
    // one.
    uint32_t index = static_cast<uint32_t>(all.size());
    for (uint32_t i = 0; i < all.size(); ++i)
        if (!all[i].inUse) {
            index = i;
            break;
        }
    ObjectRecord r{};
    r.id = newId;
    r.type = type;
    r.inUse = 1;
    r.objectFlag = objectFlag;
    r.security = 0x31;  // read: anyone logged in; write: supervisor
    setField(r.name, upperName(name));
    if (!objects_.put(index, r)) return nwcc::kFailure;
    id = newId;
    return nwcc::kOk;
}

// Works in the order of other objects' sets, own properties, password, object. Failures are
// gathered in done, so one bad write does not keep the rest from being tried.
uint8_t Bindery::deleteObject(uint32_t id) {
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    const auto all = objects_.all<ObjectRecord>();
    if (std::none_of(all.begin(), all.end(), [id](const ObjectRecord& r) { return r.inUse && r.id == id; }))
        return nwcc::kNoSuchObject;
    // The object itself goes last: a delete that fails part way leaves it there, and
    // deleting it again finishes the job.
    bool done = true;
    // Leave no dangling member IDs in the sets of other objects.
    const auto props = props_.all<PropertyRecord>();
    // IDs inside a set are stored high byte first, so on a little-endian host the ID is swapped
    // once here and compared with the raw words.
    const uint32_t hl = __builtin_bswap32(id);
    for (uint32_t i = 0; i < props.size(); ++i) {
        const PropertyRecord& p = props[i];
        // The object's own properties are skipped, since they are removed whole further down, and
        // so are items, whose bytes are not IDs.
        if (!p.inUse || p.objectId == id || !(p.flags & kPropSet)) continue;
        bool member = false;
        for (int k = 0; k < kSegmentSize / 4; ++k) {
            uint32_t v;
            std::memcpy(&v, p.value + 4 * k, 4);
            member |= v == hl;
        }
        if (member) {
            const std::string prop = recordName(p.name, sizeof p.name);
            // The set is read as a whole because removing one ID can pull later members forward
            // across segments.
            std::vector<uint32_t> set = readSet(p.objectId, prop);
            set.erase(std::remove(set.begin(), set.end(), id), set.end());
            done = writeSetLocked(p.objectId, prop, set) == nwcc::kOk && done;
        }
    }
    // The list read before the sets were rewritten still serves: those rewrites touch other
    // objects' records and free ones, never a record in use by this object.
    for (uint32_t i = 0; i < props.size(); ++i)
        if (props[i].inUse && props[i].objectId == id) done = props_.put(i, PropertyRecord{}) && done;
    const auto pws = passwords_.all<PasswordRecord>();
    for (uint32_t i = 0; i < pws.size(); ++i)
        if (pws[i].inUse && pws[i].objectId == id) done = passwords_.put(i, PasswordRecord{}) && done;
    if (!done) return nwcc::kFailure;
    for (uint32_t i = 0; i < all.size(); ++i)
        if (all[i].inUse && all[i].id == id && !objects_.put(i, ObjectRecord{})) return nwcc::kFailure;
    return nwcc::kOk;
}

// The wild type matches any type, and the first match in file order is returned. Names are
// compared without regard to case.
std::optional<ObjectRecord> Bindery::find(std::string_view name, uint16_t type) const {
    for (const ObjectRecord& r : objectRecords())
        if (r.inUse && (type == kTypeWild || r.type == type) &&
            equalNoCase(std::string_view(r.name, strnlen(r.name, sizeof r.name)), name))
            return r;
    return std::nullopt;
}

std::optional<ObjectRecord> Bindery::byId(uint32_t id) const {
    for (const ObjectRecord& r : objectRecords())
        if (r.inUse && r.id == id) return r;
    return std::nullopt;
}

// Returns the matching object with the lowest ID above lastId, since records are not in ID order
// once free ones are reused. With IDs 5, 2 and 9, a lastId of 2 gives 5, and 5 gives 9.
std::optional<ObjectRecord> Bindery::scan(std::string_view pattern, uint16_t type, uint32_t lastId) const {
    std::optional<ObjectRecord> best;
    for (const ObjectRecord& r : objectRecords()) {
        if (!r.inUse || (type != kTypeWild && r.type != type)) continue;
        if (lastId != 0xFFFFFFFFu && r.id <= lastId) continue;
        // Not DOSMATCHPATTERN: a bindery name has no extension to pad, so "X.*" misses "X".
        if (!DOSMATCHWILDCARDS(pattern, recordName(r.name, sizeof r.name))) continue;
        if (!best || r.id < best->id) best = r;
    }
    return best;
}

std::vector<ObjectRecord> Bindery::objects() const {
    std::vector<ObjectRecord> out;
    for (const ObjectRecord& r : objectRecords())
        if (r.inUse) out.push_back(r);
    std::sort(out.begin(), out.end(), [](const ObjectRecord& a, const ObjectRecord& b) { return a.id < b.id; });
    return out;
}

// Searches the list it is given rather than the kept copy, so the index fits the records its
// caller is about to write.
std::optional<uint32_t> Bindery::findSegmentIndex(const std::vector<PropertyRecord>& all, uint32_t id,
                                                  std::string_view property, int segment) const {
    for (uint32_t i = 0; i < all.size(); ++i) {
        const PropertyRecord& p = all[i];
        if (p.inUse && p.objectId == id && p.segment == segment &&
            equalNoCase(recordName(p.name, sizeof p.name), property))
            return i;
    }
    return std::nullopt;
}

// One pass finds the segment and the highest number in use, which together tell a missing property
// from a missing segment. With segments 1 and 3 stored, 1 reports more, 2 gives kNoSuchSegment and
// 3 is the last.
uint8_t Bindery::readSegment(uint32_t id, std::string_view property, int segment, Segment& value, bool& more,
                             uint8_t& flags) const {
    if (!validPropertyName(property)) return nwcc::kIllegalName;
    const auto& all = propertyRecords();
    bool exists = false;
    int highest = 0;
    const PropertyRecord* hit = nullptr;
    for (const PropertyRecord& p : all) {
        if (!p.inUse || p.objectId != id || !equalNoCase(recordName(p.name, sizeof p.name), property)) continue;
        exists = true;
        highest = std::max<int>(highest, p.segment);
        if (p.segment == segment) hit = &p;
    }
    if (!exists) return nwcc::kNoSuchProperty;
    if (!hit) return nwcc::kNoSuchSegment;
    // hit points into the kept records, so the value is copied out before anything can refill
    // them.
    std::memcpy(value.data(), hit->value, kSegmentSize);
    more = segment < highest;
    flags = hit->flags;
    return nwcc::kOk;
}

// Writes one segment, replacing it if it exists and creating the property if it does not. The
// other segments and their flags are left alone.
uint8_t Bindery::writeSegment(uint32_t id, std::string_view property, int segment, const Segment& value,
                              uint8_t flags) {
    if (!validPropertyName(property)) return nwcc::kIllegalName;
    if (segment < 1 || segment > kMaxSegments) return nwcc::kNoSuchSegment;
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    if (!byId(id)) return nwcc::kNoSuchObject;
    const auto all = props_.all<PropertyRecord>();
    uint32_t index = static_cast<uint32_t>(all.size());
    // An existing segment must be looked for through the whole file first: taking a free record
    // that stands before it would store the segment twice.
    if (auto i = findSegmentIndex(all, id, property, segment)) {
        index = *i;
    } else {
        for (uint32_t i2 = 0; i2 < all.size(); ++i2)
            if (!all[i2].inUse) {
                index = i2;
                break;
            }
    }
    PropertyRecord r{};
    r.objectId = id;
    r.inUse = 1;
    r.segment = static_cast<uint8_t>(segment);
    r.flags = flags;
    r.security = 0x31;
    setField(r.name, upperName(property));
    std::memcpy(r.value, value.data(), kSegmentSize);
    return props_.put(index, r) ? nwcc::kOk : nwcc::kFailure;
}

// Clears every segment of the property, and goes on after a failed write so that as much as
// possible is removed. The name is not validated; one that cannot exist simply is not found.
uint8_t Bindery::deleteProperty(uint32_t id, std::string_view property) {
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    const auto all = props_.all<PropertyRecord>();
    bool found = false, done = true;
    for (uint32_t i = 0; i < all.size(); ++i) {
        const PropertyRecord& p = all[i];
        if (p.inUse && p.objectId == id && equalNoCase(recordName(p.name, sizeof p.name), property)) {
            done = props_.put(i, PropertyRecord{}) && done;
            found = true;
        }
    }
    return !found ? nwcc::kNoSuchProperty : done ? nwcc::kOk : nwcc::kFailure;
}

bool Bindery::hasProperties(uint32_t id) const {
    for (const PropertyRecord& p : propertyRecords())
        if (p.inUse && p.objectId == id) return true;
    return false;
}

// Gathers the segment records into whole properties, sorted by name. scanProperty numbers its
// instances by this order, so a change to the sort changes what those numbers mean.
std::vector<Property> Bindery::properties(uint32_t id) const {
    std::vector<Property> out;
    for (const PropertyRecord& p : propertyRecords()) {
        // Segments count from 1, and a 0 would index before the start of the list below.
        if (!p.inUse || p.objectId != id || p.segment < 1) continue;
        const std::string name = recordName(p.name, sizeof p.name);
        // An exact compare is enough here, because names are put in upper case when they are
        // written.
        auto it = std::find_if(out.begin(), out.end(), [&](const Property& q) { return q.name == name; });
        if (it == out.end()) {
            out.push_back({name, p.flags, {}});
            it = out.end() - 1;
        }
        // Records may come in any order: if segment 3 is met first, the list grows to three, and 1
        // and 2 stay zero until their records are reached.
        if (it->segments.size() < p.segment) it->segments.resize(p.segment, Segment{});
        std::memcpy(it->segments[p.segment - 1].data(), p.value, kSegmentSize);
    }
    std::sort(out.begin(), out.end(), [](const Property& a, const Property& b) { return a.name < b.name; });
    return out;
}

// Gives an empty list both for an empty set and for a property that does not exist.
std::vector<uint32_t> Bindery::readSet(uint32_t id, std::string_view property) const {
    std::vector<uint32_t> members;
    for (const Property& p : properties(id)) {
        if (!equalNoCase(p.name, property)) continue;
        for (const Segment& s : p.segments)
            for (int k = 0; k < kSegmentSize / 4; ++k) {
                uint32_t v;
                std::memcpy(&v, s.data() + 4 * k, 4);
                // Leaves only the current segment's loop; the following segments are still read.
                if (v == 0) break;
                members.push_back(__builtin_bswap32(v));
            }
    }
    return members;
}

uint8_t Bindery::writeSetLocked(uint32_t id, std::string_view property, const std::vector<uint32_t>& members) {
    // Segments are rewritten without gaps (a zero ID ends a segment's list); segment 1
    // stays even when the set is empty, so that the property keeps existing.
    const std::size_t perSegment = kSegmentSize / 4;
    // Rounds up, with at least one: if a segment holds 32 IDs, 32 members need (32 + 31) / 32 = 1
    // segment and 33 need 2.
    const int needed = std::max<int>(1, static_cast<int>((members.size() + perSegment - 1) / perSegment));
    if (needed > kMaxSegments) return nwcc::kFailure;
    const auto all = props_.all<PropertyRecord>();
    std::vector<uint32_t> freeIdx;
    for (uint32_t i = 0; i < all.size(); ++i)
        if (!all[i].inUse) freeIdx.push_back(i);
    // Each appended segment takes the next position, since the list of records is not read again
    // during the loop.
    uint32_t next = static_cast<uint32_t>(all.size());
    for (int s = 1; s <= kMaxSegments; ++s) {
        auto existing = findSegmentIndex(all, id, property, s);
        // A set that shrank leaves segments over; they are cleared so that readSet does not bring
        // back old members.
        if (s > needed) {
            if (existing) props_.put(*existing, PropertyRecord{});
            continue;
        }
        PropertyRecord r{};
        r.objectId = id;
        r.inUse = 1;
        r.segment = static_cast<uint8_t>(s);
        r.flags = kPropSet;
        r.security = 0x31;
        setField(r.name, upperName(property));
        for (std::size_t k = 0; k < perSegment; ++k) {
            // Position in the member list: with 32 IDs to a segment, the first place of segment 2
            // is (2 - 1) * 32 + 0 = 32.
            const std::size_t m = (s - 1) * perSegment + k;
            if (m >= members.size()) break;
            const uint32_t hl = __builtin_bswap32(members[m]);
            std::memcpy(r.value + 4 * k, &hl, 4);
        }
        uint32_t index;
        if (existing) {
            index = *existing;
        } else if (!freeIdx.empty()) {
            index = freeIdx.front();
            // Taken off the list so that a later segment of the same set does not overwrite this
            // one.
            freeIdx.erase(freeIdx.begin());
        } else {
            index = next++;
        }
        if (!props_.put(index, r)) return nwcc::kFailure;
    }
    return nwcc::kOk;
}

// A member already present counts as success and nothing is written. A property that does not
// exist yet reads as an empty set and is created with this member.
uint8_t Bindery::addToSet(uint32_t id, std::string_view property, uint32_t member) {
    if (!validPropertyName(property)) return nwcc::kIllegalName;
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    if (!byId(id) || !byId(member)) return nwcc::kNoSuchObject;
    std::vector<uint32_t> set = readSet(id, property);
    if (std::find(set.begin(), set.end(), member) != set.end()) return nwcc::kOk;
    set.push_back(member);
    return writeSetLocked(id, property, set);
}

// A member that is not in the set, or a missing property, gives kNoSuchObject and leaves the files
// alone.
uint8_t Bindery::removeFromSet(uint32_t id, std::string_view property, uint32_t member) {
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    std::vector<uint32_t> set = readSet(id, property);
    const auto it = std::find(set.begin(), set.end(), member);
    if (it == set.end()) return nwcc::kNoSuchObject;
    set.erase(it);
    return writeSetLocked(id, property, set);
}

// The salt and hash are made before the lock is taken, because the hash is slow by design and
// would hold up every other writer.
uint8_t Bindery::setPassword(uint32_t id, std::string_view password) {
    PasswordRecord r{};
    r.objectId = id;
    r.inUse = 1;
    r.iterations = hashIterations();
    if (!nwhost::randomBytes(r.salt) || !nwhost::pbkdf2Sha256(password, r.salt, r.iterations, r.hash))
        return nwcc::kFailure;
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    if (!byId(id)) return nwcc::kNoSuchObject;
    const auto all = passwords_.all<PasswordRecord>();
    uint32_t index = static_cast<uint32_t>(all.size());
    // Looks for the object's own record first and for a free one only after that, so that an
    // object never ends up with an old and a new password side by side.
    for (uint32_t i = 0; i < all.size(); ++i)
        if (all[i].inUse && all[i].objectId == id) {
            index = i;
            break;
        }
    if (index == all.size())
        for (uint32_t i = 0; i < all.size(); ++i)
            if (!all[i].inUse) {
                index = i;
                break;
            }
    const bool ok = passwords_.put(index, r);
    // Wipes the local copy of the salt and hash once it has been written.
    nwhost::secureZero(&r, sizeof r);
    return ok ? nwcc::kOk : nwcc::kFailure;
}

// Clearing a password that does not exist succeeds. Afterwards the object accepts only an empty
// one.
uint8_t Bindery::clearPassword(uint32_t id) {
    WriteLock lock(*this);
    if (!lock.held()) return nwcc::kLocked;
    const auto all = passwords_.all<PasswordRecord>();
    bool done = true;
    for (uint32_t i = 0; i < all.size(); ++i)
        if (all[i].inUse && all[i].objectId == id) done = passwords_.put(i, PasswordRecord{}) && done;
    return done ? nwcc::kOk : nwcc::kFailure;
}

// Copies out what a check needs, so that the slow hash in matches can run later without the
// bindery. An unknown ID gives neither object nor record, which matches refuses.
PasswordCheck Bindery::passwordCheck(uint32_t id) const {
    PasswordCheck c;
    c.object = byId(id).has_value();
    if (c.object)
        for (const PasswordRecord& r : passwords_.all<PasswordRecord>())
            if (r.inUse && r.objectId == id) c.record = r;
    return c;
}

bool PasswordCheck::matches(std::string_view password) const {
    if (!record || !usableIterations(record->iterations)) {
        // An object without a password takes only an empty one; everything else, a
        // stored count out of bounds included, costs the same hash as a real check,
        // so the answer tells nothing more.
        if (!record && object && password.empty()) return true;
        uint8_t salt[16] = {}, out[32];
        // The result is thrown away: only the time it takes matters. It uses the current count, as
        // a newly stored password would.
        nwhost::pbkdf2Sha256(password, salt, hashIterations(), out);
        return false;
    }
    uint8_t out[32];
    const bool ok =
        nwhost::pbkdf2Sha256(password, record->salt, record->iterations, out) && sameBytes(out, record->hash);
    nwhost::secureZero(out, sizeof out);
    return ok;
}

bool Bindery::checkPassword(uint32_t id, std::string_view password) const {
    return passwordCheck(id).matches(password);
}

}  // namespace nwbind
