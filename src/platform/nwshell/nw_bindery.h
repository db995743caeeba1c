// One file server's bindery: objects with stable 32-bit IDs and their properties of
// 128-byte segments, in record files under <server>/bindery/. Readers take no lock;
// every change holds the bindery's write lock and moves the header's change count
// to odd before it and to even after it. A Bindery keeps the objects and properties
// it read under an even count and reads them again only when that count (or its own
// writing) moved since, so a change any process makes is seen by the next request,
// and a request costs one header read while nothing changes.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_records.h"

namespace nwbind {

using Segment = std::array<uint8_t, nwlayout::kSegmentSize>;

// Bindery names: 1..47 characters, no control characters, blanks or the characters
// DOS and the bindery give a meaning to. Stored in upper case.
bool validObjectName(std::string_view name);
bool validPropertyName(std::string_view name);
std::string upperName(std::string_view name);
// The same text, case ignored.
bool equalNoCase(std::string_view a, std::string_view b);
// The text of a fixed NUL-padded field, and the field set to text: cut to fit and
// always NUL-terminated.
std::string recordName(const char* field, std::size_t size);
template <std::size_t N>
void setField(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// PBKDF2 iterations for new password hashes: NWHASHITERATIONS when set, else the
// strong default. Verification uses the count stored with each hash, which must lie
// within the bounds: a damaged or hostile bindery cannot make a login cost hours (or
// nothing), and a stored count outside them fails every login at once.
constexpr uint32_t kDefaultIterations = 600000;
constexpr uint32_t kMinIterations = 1000;
constexpr uint32_t kMaxIterations = 10000000;
constexpr bool usableIterations(uint32_t iterations) {
    return iterations >= kMinIterations && iterations <= kMaxIterations;
}
uint32_t hashIterations();
// 0 goes back to the environment/default; other counts are kept within the bounds.
void setHashIterations(uint32_t iterations);

struct Property {
    std::string name;
    uint8_t flags = 0;
    std::vector<Segment> segments;  // segment 1 first; missing segments are zero
};

// What checking one object's password needs, read from the bindery first so that
// the slow hash runs with nothing of the bindery held.
struct PasswordCheck {
    bool object = false;  // the object exists
    std::optional<nwlayout::PasswordRecord> record;
    // True only for an existing object whose password matches; an unknown object or
    // a wrong password cost the same hash.
    bool matches(std::string_view password) const;
};

class Bindery {
public:
    explicit Bindery(std::string serverDir);
    // Writes an empty bindery with its header (used while a server is being made).
    static bool create(const std::string& serverDir, std::string_view serverName,
                       std::span<const uint8_t, nwlayout::kAddressSize> address, uint32_t firstObjectId);
    bool open();
    bool isOpen() const { return objects_.isOpen(); }
    // False once the bindery's files were removed or replaced under the open files.
    bool stillThere() const;
    // An owner that serves requests has the change count looked at once per request
    // instead of before every read: the first read after requests moved looks.
    void checkOncePer(const uint64_t& requests) { requests_ = &requests; }

    bool header(nwlayout::BinderyHeader& out) const;

    // Completion codes (nwcc).
    uint8_t createObject(std::string_view name, uint16_t type, uint8_t objectFlag, uint32_t& id);
    uint8_t deleteObject(uint32_t id);
    std::optional<nwlayout::ObjectRecord> find(std::string_view name, uint16_t type) const;
    std::optional<nwlayout::ObjectRecord> byId(uint32_t id) const;
    // The object of lowest ID above lastId (FFFFFFFFh starts) whose name matches the
    // pattern and whose type matches (FFFFh any).
    std::optional<nwlayout::ObjectRecord> scan(std::string_view pattern, uint16_t type, uint32_t lastId) const;
    std::vector<nwlayout::ObjectRecord> objects() const;

    uint8_t readSegment(uint32_t id, std::string_view property, int segment, Segment& value, bool& more,
                        uint8_t& flags) const;
    uint8_t writeSegment(uint32_t id, std::string_view property, int segment, const Segment& value,
                         uint8_t flags);
    uint8_t deleteProperty(uint32_t id, std::string_view property);
    bool hasProperties(uint32_t id) const;
    std::vector<Property> properties(uint32_t id) const;

    // Set properties of object IDs (hl), 32 to a segment, kept without gaps.
    std::vector<uint32_t> readSet(uint32_t id, std::string_view property) const;
    uint8_t addToSet(uint32_t id, std::string_view property, uint32_t member);
    uint8_t removeFromSet(uint32_t id, std::string_view property, uint32_t member);

    uint8_t setPassword(uint32_t id, std::string_view password);
    uint8_t clearPassword(uint32_t id);
    // True only for an existing object whose password matches; an unknown object or
    // a wrong password cost the same hash.
    bool checkPassword(uint32_t id, std::string_view password) const;
    PasswordCheck passwordCheck(uint32_t id) const;

private:
    class WriteLock;
    // One file's records as last read, and this object's own writes to it then.
    template <class T>
    struct KeptRecords {
        bool have = false;
        uint64_t writes = 0;
        std::vector<T> records;
    };
    // What is kept, and the change count it was read under.
    struct Kept {
        bool counted = false;  // the header was read with an even count, in changes
        uint32_t changes = 0;
        KeptRecords<nwlayout::ObjectRecord> objects;
        KeptRecords<nwlayout::PropertyRecord> props;
    };
    // Drops what is kept when the change count moved (or cannot be read).
    void revalidate() const;
    // revalidate(), once per request when the owner counts them.
    void revalidateForRead() const;
    template <class T>
    const std::vector<T>& records(KeptRecords<T>& kept, const nwrec::RecordFile& file) const;
    const std::vector<nwlayout::ObjectRecord>& objectRecords() const;
    const std::vector<nwlayout::PropertyRecord>& propertyRecords() const;
    bool moveChanges(bool starting);

    uint8_t writeSetLocked(uint32_t id, std::string_view property, const std::vector<uint32_t>& members);
    std::optional<uint32_t> findSegmentIndex(const std::vector<nwlayout::PropertyRecord>& all, uint32_t id,
                                             std::string_view property, int segment) const;

    std::string dir_;
    mutable nwrec::RecordFile header_{sizeof(nwlayout::BinderyHeader)};
    mutable nwrec::RecordFile objects_{sizeof(nwlayout::ObjectRecord)};
    mutable nwrec::RecordFile props_{sizeof(nwlayout::PropertyRecord)};
    mutable nwrec::RecordFile passwords_{sizeof(nwlayout::PasswordRecord)};
    mutable Kept kept_;
    const uint64_t* requests_ = nullptr;
    mutable uint64_t checkedIn_ = 0;
};

// Write lock of a bindery (slot 0 of its objects file).
constexpr uint32_t kBinderyLock = 0;

}  // namespace nwbind
