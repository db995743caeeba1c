// On-disk and shared-memory layouts of the emulated network. Integers are stored in
// the host's little-endian order except where a field is marked (hl); every layout
// is packed and checked field by field.
#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the network's files are little-endian");

namespace nwlayout {

constexpr int kMaxName = 48;          // 47 characters and a NUL
constexpr int kMaxPropertyName = 16;  // 15 characters and a NUL
constexpr int kSegmentSize = 128;
constexpr int kMaxSegments = 64;
constexpr int kAddressSize = 12;      // network 4, node 6, socket 2, as "NET_ADDRESS" holds them
constexpr int kMaxConnections = 250;  // server-side connection numbers 1..250
constexpr int kQueueDepth = 8;        // broadcast messages a connection holds
constexpr int kMaxBroadcast = 150;    // characters of one broadcast message
constexpr int kStationSlots = 8;
constexpr int kDrives = 32;           // A..Z and six temporary drives, as the shell numbers them
constexpr int kPrinters = 3;
constexpr int kCaptureFlags = 63;

constexpr uint16_t kTypeUser = 1;
constexpr uint16_t kTypeGroup = 2;
constexpr uint16_t kTypePrintQueue = 3;
constexpr uint16_t kTypeFileServer = 4;
constexpr uint16_t kTypeWild = 0xFFFF;

constexpr uint8_t kPropDynamic = 0x01;
constexpr uint8_t kPropSet = 0x02;

#pragma pack(push, 1)

// Record 0 of bindery/server.dat.
struct BinderyHeader {
    char magic[8];  // "VLBIND01"
    uint32_t nextObjectId;
    uint8_t address[kAddressSize];
    char serverName[kMaxName];
    uint32_t serverObjectId;
    // Moved by every change of the bindery: odd while it is under way, even after (in
    // what was spare room, zero in a bindery nothing has changed). A reader that keeps
    // what it read reads again when it moved.
    uint32_t changes;
    uint8_t reserved[48];
};
static_assert(sizeof(BinderyHeader) == 128);
static_assert(offsetof(BinderyHeader, nextObjectId) == 8);
static_assert(offsetof(BinderyHeader, address) == 12);
static_assert(offsetof(BinderyHeader, serverName) == 24);
static_assert(offsetof(BinderyHeader, serverObjectId) == 72);
static_assert(offsetof(BinderyHeader, changes) == 76);
static_assert(offsetof(BinderyHeader, reserved) == 80);

// Records 1.. of bindery/objects.dat.
struct ObjectRecord {
    uint32_t id;
    uint16_t type;
    uint8_t inUse;
    uint8_t objectFlag;  // 0 static, 1 dynamic
    uint8_t security;
    uint8_t reserved[7];
    char name[kMaxName];
};
static_assert(sizeof(ObjectRecord) == 64);
static_assert(offsetof(ObjectRecord, id) == 0);
static_assert(offsetof(ObjectRecord, type) == 4);
static_assert(offsetof(ObjectRecord, inUse) == 6);
static_assert(offsetof(ObjectRecord, objectFlag) == 7);
static_assert(offsetof(ObjectRecord, security) == 8);
static_assert(offsetof(ObjectRecord, reserved) == 9);
static_assert(offsetof(ObjectRecord, name) == 16);

// bindery/properties.dat: one record per property segment.
struct PropertyRecord {
    uint32_t objectId;
    uint8_t inUse;
    uint8_t segment;  // 1..kMaxSegments
    uint8_t flags;    // kPropDynamic, kPropSet
    uint8_t security;
    char name[kMaxPropertyName];
    uint8_t reserved[8];
    uint8_t value[kSegmentSize];
};
static_assert(sizeof(PropertyRecord) == 160);
static_assert(offsetof(PropertyRecord, objectId) == 0);
static_assert(offsetof(PropertyRecord, inUse) == 4);
static_assert(offsetof(PropertyRecord, segment) == 5);
static_assert(offsetof(PropertyRecord, flags) == 6);
static_assert(offsetof(PropertyRecord, security) == 7);
static_assert(offsetof(PropertyRecord, name) == 8);
static_assert(offsetof(PropertyRecord, reserved) == 24);
static_assert(offsetof(PropertyRecord, value) == 32);

// bindery/passwords.dat: salted PBKDF2-HMAC-SHA256 of a user's password.
struct PasswordRecord {
    uint32_t objectId;
    uint8_t inUse;
    uint8_t reserved[3];
    uint32_t iterations;
    uint8_t salt[16];
    uint8_t hash[32];
    uint8_t reserved2[4];
};
static_assert(sizeof(PasswordRecord) == 64);
static_assert(offsetof(PasswordRecord, objectId) == 0);
static_assert(offsetof(PasswordRecord, inUse) == 4);
static_assert(offsetof(PasswordRecord, iterations) == 8);
static_assert(offsetof(PasswordRecord, salt) == 12);
static_assert(offsetof(PasswordRecord, hash) == 28);
static_assert(offsetof(PasswordRecord, reserved2) == 60);

struct BroadcastEntry {
    uint8_t length;
    uint8_t fromConnection;
    char text[kMaxBroadcast];
};
static_assert(sizeof(BroadcastEntry) == 152);
static_assert(offsetof(BroadcastEntry, fromConnection) == 1);
static_assert(offsetof(BroadcastEntry, text) == 2);

// connections/slots.dat: record n-1 is server-side connection number n.
struct ConnectionRecord {
    uint8_t state;   // kConnFree, kConnAttached, kConnLoggedIn
    uint8_t queued;  // broadcast messages waiting, oldest first
    uint16_t reserved0;
    uint32_t serial;  // new for every attach: a workstation holding an old one is detached
    uint32_t objectId;
    uint16_t objectType;
    uint16_t stationSlot;
    uint64_t attachTime;
    uint64_t loginTime;
    char station[kMaxName];
    uint8_t reserved1[8];
    BroadcastEntry queue[kQueueDepth];
};
static_assert(sizeof(ConnectionRecord) == 1304);
static_assert(offsetof(ConnectionRecord, queued) == 1);
static_assert(offsetof(ConnectionRecord, serial) == 4);
static_assert(offsetof(ConnectionRecord, objectId) == 8);
static_assert(offsetof(ConnectionRecord, objectType) == 12);
static_assert(offsetof(ConnectionRecord, stationSlot) == 14);
static_assert(offsetof(ConnectionRecord, attachTime) == 16);
static_assert(offsetof(ConnectionRecord, loginTime) == 24);
static_assert(offsetof(ConnectionRecord, station) == 32);
static_assert(offsetof(ConnectionRecord, reserved1) == 80);
static_assert(offsetof(ConnectionRecord, queue) == 88);

constexpr uint8_t kConnFree = 0;
constexpr uint8_t kConnAttached = 1;
constexpr uint8_t kConnLoggedIn = 2;

// The shell's own record of each connection slot.
struct ShellSlot {
    uint8_t attached;
    uint8_t reserved;
    uint16_t connection;  // server-side connection number
    uint32_t serial;      // the server slot's serial when we attached
    char server[kMaxName];
    uint8_t reserved2[8];
};
static_assert(sizeof(ShellSlot) == 64);
static_assert(offsetof(ShellSlot, connection) == 2);
static_assert(offsetof(ShellSlot, serial) == 4);
static_assert(offsetof(ShellSlot, server) == 8);

// Where a mapped drive points: the volume and the directory inside it, '/' separated
// ("SYS/MAIL/12A3F").
struct DrivePath {
    char path[128];
};
static_assert(sizeof(DrivePath) == 128);

// The queue a printer is captured to: its server and its bindery name and ID.
struct CaptureQueue {
    char server[kMaxName];
    char queue[kMaxName];
    uint32_t queueId;
    uint8_t reserved[28];
};
static_assert(sizeof(CaptureQueue) == 128);
static_assert(offsetof(CaptureQueue, queue) == 48);
static_assert(offsetof(CaptureQueue, queueId) == 96);

// A slot's session with a server reached over TCP (nwserver): kept only in a state
// file that is the OS user's own, never in the shared root. Every program of the
// workstation signs with the secret and numbers its requests from sequence, taken
// with an atomic add (takeSequence), so that no two use one number.
struct SlotSession {
    uint32_t connection;
    uint32_t reserved;
    uint64_t sequence;  // the last number taken
    uint8_t secret[32];
};
static_assert(sizeof(SlotSession) == 48);
static_assert(offsetof(SlotSession, sequence) == 8);

// workstations/<NAME>/shell.dat, mapped shared by every program of the workstation.
// The connection ID table and the server name table are handed to programs by
// address and written by them in place.
struct StationLayout {
    char magic[8];  // "VLNWST01"
    uint32_t size;
    uint8_t preferred;  // connection ID, 0 none
    uint8_t primary;
    uint8_t reserved0[2];
    uint32_t localDrives;  // bit n: drive n is a local drive of this workstation
    uint8_t reserved1[12];
    uint8_t connectionTable[kStationSlots][32];
    char serverNameTable[kStationSlots][kMaxName];
    ShellSlot slots[kStationSlots];
    uint8_t driveHandle[kDrives];
    uint8_t driveFlag[kDrives];
    uint8_t driveConnection[kDrives];
    DrivePath drivePath[kDrives];
    uint8_t captureFlags[kPrinters][64];
    CaptureQueue captureQueue[kPrinters];
    SlotSession sessions[kStationSlots];
    uint8_t reserved2[2240 - kStationSlots * sizeof(SlotSession)];
};
static_assert(sizeof(StationLayout) == 8192);
static_assert(offsetof(StationLayout, size) == 8);
static_assert(offsetof(StationLayout, preferred) == 12);
static_assert(offsetof(StationLayout, primary) == 13);
static_assert(offsetof(StationLayout, localDrives) == 16);
static_assert(offsetof(StationLayout, connectionTable) == 32);
static_assert(offsetof(StationLayout, serverNameTable) == 288);
static_assert(offsetof(StationLayout, slots) == 672);
static_assert(offsetof(StationLayout, driveHandle) == 1184);
static_assert(offsetof(StationLayout, driveFlag) == 1216);
static_assert(offsetof(StationLayout, driveConnection) == 1248);
static_assert(offsetof(StationLayout, drivePath) == 1280);
static_assert(offsetof(StationLayout, captureFlags) == 5376);
static_assert(offsetof(StationLayout, captureQueue) == 5568);
static_assert(offsetof(StationLayout, sessions) == 5952);
static_assert(offsetof(StationLayout, reserved2) == 6336);

// The next request number of a slot's session, shared by every program that maps
// the state: an atomic add on the mapped counter (lock-free, so it holds between
// processes).
inline uint64_t takeSequence(SlotSession& s) {
    static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);
    return std::atomic_ref<uint64_t>(s.sequence).fetch_add(1) + 1;
}

// A print job file in a queue directory: this header, then the bytes the program
// wrote to the port. Names are NUL-padded; a reader takes them up to the first NUL.
struct PrintJobHeader {
    char magic[8];        // "VLPJOB01"
    uint32_t headerSize;  // sizeof(PrintJobHeader); the data follows it
    uint32_t ownerId;     // the owner's bindery object ID on the queue's server
    uint64_t created;     // when the port was opened, seconds since 1970 (UTC)
    uint8_t printFlags;   // the capture's print flags (byte 1 of the capture flags)
    uint8_t formFeed;     // 1: the server ends the job with a form feed
    uint8_t banner;       // 1: the server puts a banner page before it
    uint8_t copies;
    uint8_t reserved[4];
    char owner[kMaxName];    // login name of the owner on the queue's server
    char station[kMaxName];  // the workstation that printed
};
static_assert(sizeof(PrintJobHeader) == 128);
static_assert(offsetof(PrintJobHeader, headerSize) == 8);
static_assert(offsetof(PrintJobHeader, ownerId) == 12);
static_assert(offsetof(PrintJobHeader, created) == 16);
static_assert(offsetof(PrintJobHeader, printFlags) == 24);
static_assert(offsetof(PrintJobHeader, formFeed) == 25);
static_assert(offsetof(PrintJobHeader, banner) == 26);
static_assert(offsetof(PrintJobHeader, copies) == 27);
static_assert(offsetof(PrintJobHeader, owner) == 32);
static_assert(offsetof(PrintJobHeader, station) == 80);

#pragma pack(pop)

// Connection ID table entry bytes the shell keeps.
constexpr int kEntryInUse = 0;
constexpr int kEntryOrder = 1;
constexpr int kEntryAddress = 2;
constexpr int kEntryConnection = 23;  // server-side connection number, as the shell published it

// Drive flags.
constexpr uint8_t kDriveFree = 0x00;
constexpr uint8_t kDrivePermanent = 0x01;
constexpr uint8_t kDriveLocal = 0x80;

// Bytes of the capture flags the shell keeps per printer.
constexpr int kCapturePrintFlags = 1;
constexpr int kCaptureLptCaptured = 42;
constexpr uint8_t kPrintSuppressFormFeed = 0x08;
constexpr uint8_t kPrintBanner = 0x80;

}  // namespace nwlayout
