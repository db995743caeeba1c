// Bindery access and the user's identity. Every operation talks to the server of
// the shell's preferred connection at the time of the call (GETFULLNAME, in
// full_name.h, switches itself when it is given a server). Completion codes: 0
// success; nothing is shown.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Who the user is on the current mail server; filled at start-up and after a change
// of file server.
extern char CURRENT_USER[50];      // login name, at most 49 characters
extern char CURRENT_SERVER[50];    // mail server name, upper case, at most 49 characters
extern char CURRENT_FULLNAME[51];  // full name from the bindery, at most 50 characters
// CURRENT_USER and CURRENT_SERVER as texts: up to their NUL, never past the array.
std::string_view currentUser();
std::string_view currentServer();

// Full names are cut to this many characters.
inline constexpr std::size_t FULLNAME_LENGTH = 50;
// A property value segment.
inline constexpr std::size_t PROPERTY_SEGMENT = 128;

// The login name of this workstation's connection on the preferred server (room for
// 48). Code 0 also means the connection is logged in. On failure name is untouched.
std::uint8_t GETLOGINNAME(std::span<char> name);
// The same for any connection number of the preferred server (Get Connection
// Information): whose login that connection is.
std::uint8_t getConnectionLoginName(std::uint8_t connection, std::span<char> name);

// One step of a bindery scan: the next object of objectType matching pattern after
// lastId (FFFFFFFFh starts). On success lastId, name (room 48) and foundType are the
// object's; on failure they are left alone.
std::uint8_t SCANBINDERYOBJECT(std::string_view pattern, std::uint16_t objectType,
                               std::uint32_t& lastId, std::span<char> name,
                               std::uint16_t& foundType);

// 1 when a user object of exactly that name exists, else 0. Names containing the
// bindery's wildcards are no user's name and give 0 without asking the server.
int VALIDUSER(std::string_view name);

// Segment `segment` of a property (128 bytes). value is cleared first, so a caller
// that ignores the code reads an empty value.
std::uint8_t READPROPERTYVALUE(std::string_view objectName, std::uint16_t objectType,
                               std::string_view propertyName, std::uint8_t segment,
                               std::span<std::uint8_t, PROPERTY_SEGMENT> value);

// A group's "IDENTIFICATION" (room 128, always NUL-terminated). 1 on success; on
// failure fullName is empty.
int GETGROUPFULLNAME(std::string_view group, std::span<char> fullName);

// Name of the object whose ID is given as it stands in a property value (the four
// high-low bytes read as a low-high long, e.g. by memcpy on this machine). name
// (room 48) is empty first and on failure.
std::uint8_t GETOBJECTNAME(std::uint32_t objectIdAsStored, std::span<char> name);

// The 12-byte internetwork address of a file server from the preferred server's
// bindery. The address is cleared first. 1 on success, 0 on failure.
int GETNETWORKADDRESS(std::string_view server, std::span<std::uint8_t, 12> address);

// Tells every connection on which user is logged in on the preferred server that
// mail from CURRENT_USER has arrived. 0 when the user is not logged in anywhere.
std::uint8_t NOTIFYUSER(std::string_view user);
