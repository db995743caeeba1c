// DOS paths of the workstation: "SYS:MAIL\12A3F\MAIL.DAT", "SERVER/SYS:MAIL\..",
// "F:MAIL.DAT" for a mapped drive, or a plain host path. The NetWare shell installs
// a resolver for the network forms; everything the resolver does not claim is used
// as a host path unchanged.
//
// Separators: a resolver may hand back the DOS remainder as it stands
// ("<root>/SYS/MAIL\12A3F\MAIL.DAT"); DOSRESOLVEPATH itself turns every backslash of
// the result into '/' on POSIX hosts (a DOS name never holds a backslash), so neither
// the resolver nor the callers need to. On Win32 both separators are native.
#pragma once
#include <functional>
#include <string>
#include <string_view>

enum class DosPathResult {
    NotNetwork,   // not a volume or mapped-drive path: use it as it is
    Resolved,     // hostPath names the file on the emulated server's volume
    Unreachable,  // a network path whose server, volume or drive is not there, or a
                  // path whose file name is a device (DOSDEVICENAME)
    OnServer,     // hostPath is no host path but the file's path on a server reached
                  // over the network, for the remote services (dos_remote.h)
};

using DosPathResolver = std::function<DosPathResult(std::string_view dosPath, std::string& hostPath)>;

// Installs the resolver (an empty function removes it); returns the one it replaces.
DosPathResolver DOSSETPATHRESOLVER(DosPathResolver resolver);

// True for a file name that DOS and Windows open as a device in every directory:
// CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (also with a superscript digit 1-3 in the
// Windows set), CLOCK$, CONIN$ and CONOUT$, in any letter case, whatever extension
// follows and with blanks before it ("nul.txt", "COM1 .DAT").
bool DOSDEVICENAME(std::string_view name);

// Maps a DOS path to the host path to open. False when the path is unreachable or
// lives on a server reached over the network (it has no host path then).
// No path whose file name (or a part of it between colons) is a device is ever
// handed on: a name from a record or a list file must not open a port, and one
// that reads from it waits for ever.
bool DOSRESOLVEPATH(std::string_view dosPath, std::string& hostPath);
// The same, telling also whether the resolver claimed the path. A network path with a
// component that climbs (DOSCLIMBS) is unreachable whatever the resolver says.
DosPathResult DOSRESOLVE(std::string_view dosPath, std::string& hostPath);

// True for a path component that names the directory above rather than a file: ".."
// and every other name of dots and blanks alone but ".", since Windows trims such a
// name to ".." or less ("..." and ".. " both become "..").
bool DOSCLIMBS(std::string_view component);
