// Completion codes the emulated shell and servers answer with (AL). Zero is success;
// the values follow the NetWare shell's where it had one.
#pragma once
#include <cstdint>

namespace nwcc {
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadDirectoryHandle = 0x9B;
constexpr uint8_t kInvalidPath = 0x9C;
constexpr uint8_t kBoundaryCheckFailed = 0x7E;  // a packet whose fields do not fit it
constexpr uint8_t kLoginLockout = 0xC5;  // too many wrong passwords: the account waits
constexpr uint8_t kNoConsoleRights = 0xC6;  // the request needs a supervisor-equivalent login
constexpr uint8_t kNoSuchSegment = 0xEC;
constexpr uint8_t kObjectExists = 0xEE;
constexpr uint8_t kIllegalName = 0xEF;
constexpr uint8_t kWildcardNotAllowed = 0xF0;
constexpr uint8_t kNoFreeServerSlot = 0xF9;   // the server has no free connection
constexpr uint8_t kNoPropertyReadPrivilege = 0xF9;  // Read Property Value of a property kept from the login
constexpr uint8_t kNoFreeStationSlot = 0xFA;  // bad connection ID or slot
constexpr uint8_t kNoSuchProperty = 0xFB;
constexpr uint8_t kUnknownRequest = 0xFB;
constexpr uint8_t kNoSuchObject = 0xFC;
constexpr uint8_t kNoSuchConnection = 0xFD;
constexpr uint8_t kNotLoggedIn = 0xFD;  // also what a request without a valid session gets
constexpr uint8_t kLocked = 0xFE;         // a bindery or connection file stayed locked
constexpr uint8_t kFailure = 0xFF;        // also: unknown user or wrong password
constexpr uint8_t kNotConnected = 0xFF;   // no connection to serve the request
// Per-target results of Send Broadcast Message.
constexpr uint8_t kBroadcastSent = 0x00;
constexpr uint8_t kBroadcastQueueFull = 0xFC;
constexpr uint8_t kBroadcastBadConnection = 0xFD;
}  // namespace nwcc
