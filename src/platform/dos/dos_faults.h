// A seam through which tests make the file services fail: every write, truncate,
// create, rename, delete and sync asks the installed hook first, and the hook may
// answer with a fault instead. With no hook installed the check is one test of an
// empty function. The DOS file services ask for both backends, and the network's
// record files ask for their writes and syncs. A file on a server reached over the
// network is asked for by the server as it applies the operation to its own file,
// so a fault there acts where it acts on a host file: on what reaches the disk.
#pragma once
#include <cstdint>
#include <functional>

enum class DosFaultOp : std::uint8_t { Write, Truncate, Create, Rename, Delete, Sync };

// ShortWrite: a write puts down half of its bytes and reports that count, as DOS
// does on a full disk; other operations fail as with DiskFull.
// DiskFull: nothing is written; a write reports 0 bytes, anything else fails
// with "access denied".
// IoError: nothing happens and the operation fails (a write reports -1).
enum class DosFault : std::uint8_t { None, ShortWrite, DiskFull, IoError };

using DosFaultHook = std::function<DosFault(DosFaultOp op)>;
// Installs the hook (an empty function removes it); returns the one it replaces.
DosFaultHook DOSSETFAULTHOOK(DosFaultHook hook);
// True while a hook is installed.
bool DOSFAULTSACTIVE();
// What the hook says of the operation about to happen; None without a hook.
DosFault DOSFAULTPOINT(DosFaultOp op);
// The DOS error code an operation other than a write reports for a fault.
int DOSFAULTERROR(DosFault fault);
