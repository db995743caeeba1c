// Settings from the system profile and the environment, the per-user settings
// block, and the date and time texts built with the "intl" settings.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The profile section of the program's own keys.
inline constexpr const char* PROFILE_SECTION = "Velantrix!";

// Reads a key of the system profile; empty when the key is not there.
using ProfileReader = std::function<std::string(std::string_view section, std::string_view key)>;

// Replaces the profile reader (tests); an empty function restores the system's.
ProfileReader SETPROFILEREADER(ProfileReader reader);

// Writes a key of the system profile; false when it could not be written.
using ProfileWriter =
    std::function<bool(std::string_view section, std::string_view key, std::string_view value)>;
// Replaces the profile writer (tests); an empty function restores the system's.
ProfileWriter SETPROFILEWRITER(ProfileWriter writer);
bool WRITEPROFILESTRING(std::string_view section, std::string_view key, std::string_view value);

// The system profile's value of the key (at most size - 1 characters into output).
void GETPROFILESTRING(std::string_view section, std::string_view key, std::string_view deflt,
                      char* output, std::size_t size);

// As GETPROFILESTRING, but an empty profile value falls back to the environment
// variable of the same name, and only then to the default.
void GETPROFILEENVSTRING(std::string_view section, std::string_view key, std::string_view deflt,
                         char* output, std::size_t size);

// International date and time settings, read by SETINTERNATIONAL.
extern int IDATE;
extern int ITIME;
extern char SDATE[2];
extern char STIME[2];
extern char SAMPM[2][5];

void SETINTERNATIONAL();

// "%d%s%02d%s%02d" in the order IDATE gives; year is the year modulo 100.
// output must hold at least 16 characters.
void BUILDDATE(char* output, int month, int day, int year);
// 24-hour "%02d%s%02d" or 12-hour "%d%s%02d %s"; output holds at least 16.
void BUILDTIME(char* output, int hour, int minute);
// The date and the time of a record's date bytes (year % 100, month, day, hour,
// minute), as BUILDDATE and BUILDTIME write them.
std::string RECORDDATETEXT(const std::array<std::uint8_t, 5>& date);
std::string RECORDTIMETEXT(const std::array<std::uint8_t, 5>& date);

// The per-user settings file in the mailbox directory, exactly 10 bytes.
inline constexpr const char* SETTINGS_FILE_NAME = "VELANTRW.INI";
inline constexpr std::uint8_t VERSION_HEADER = 0;

#pragma pack(push, 1)
struct INIPARMS_BLOCK {
    std::uint8_t version;
    std::int16_t left, top, right, bottom;  // little-endian on disk and in memory
    std::uint8_t replyDefault;
};
#pragma pack(pop)
static_assert(sizeof(INIPARMS_BLOCK) == 10);
static_assert(offsetof(INIPARMS_BLOCK, left) == 1 && offsetof(INIPARMS_BLOCK, top) == 3 &&
              offsetof(INIPARMS_BLOCK, right) == 5 && offsetof(INIPARMS_BLOCK, bottom) == 7 &&
              offsetof(INIPARMS_BLOCK, replyDefault) == 9);

extern INIPARMS_BLOCK INIPARMS;

// The "default placement" value for each edge of a rejected rectangle.
inline constexpr std::int16_t DEFAULT_PLACEMENT = static_cast<std::int16_t>(0x8000);

// Rejects a saved main-window rectangle that is empty or off the screen, replacing
// it with left = top = 0 and right = bottom = 0x8000. True when it was kept.
bool CHECKSAVEDRECTANGLE(INIPARMS_BLOCK& parms, int screenWidth, int screenHeight);

// 1 when "usersort" says "fullname" (any case), 0 otherwise.
extern int USERSORTBYFLAG;
void READUSERSORT();
// Writes "usersort" as USERSORTBYFLAG stands: "fullname" or "username".
bool WRITEUSERSORT();

// Broadcast messages on screen: the "broadcasts" key of the program's profile
// section, "on" or "off" (any case); anything but "off" keeps them on.
extern bool broadcastNoticesOn;
void readBroadcastNoticesSetting();
bool writeBroadcastNoticesSetting();
