/*
 * Reads and writes profile keys through a replaceable reader and writer, with the platform's own
 * as fallback, and turns the values into globals. SETINTERNATIONAL fills the globals that
 * BUILDDATE and BUILDTIME consult on each call, so texts built before it runs come out month first
 * on a 12-hour clock. The sort and broadcast settings each pair a global with a function that
 * reads it and one that writes it back.
 */
#include "shell/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "netware/names.h"

int IDATE = 0;
int ITIME = 0;
char SDATE[2] = "/";
char STIME[2] = ":";
char SAMPM[2][5] = {"am", "pm"};
INIPARMS_BLOCK INIPARMS{};
int USERSORTBYFLAG = 0;
bool broadcastNoticesOn = true;

// The system's own reader and writer, one per platform.
std::string SYSTEMPROFILEREAD(std::string_view section, std::string_view key);
bool SYSTEMPROFILEWRITE(std::string_view section, std::string_view key, std::string_view value);

namespace {
// A local static is built on first use, so even a call made during static initialisation finds a
// constructed object.
ProfileReader& reader() {
    static ProfileReader r;
    return r;
}

ProfileWriter& writer() {
    static ProfileWriter w;
    return w;
}

std::string readProfile(std::string_view section, std::string_view key) {
    return reader() ? reader()(section, key) : SYSTEMPROFILEREAD(section, key);
}

// Always ends the text with a NUL, except that size 0 writes nothing at all. A two-byte output
// such as SDATE therefore keeps one character.
void copyOut(std::string_view text, char* output, std::size_t size) {
    if (size == 0) return;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(output, text.data(), n);
    output[n] = '\0';
}
}  // namespace

// Hands back the replaced reader, so a test can put it back afterwards.
ProfileReader SETPROFILEREADER(ProfileReader r) { return std::exchange(reader(), std::move(r)); }
ProfileWriter SETPROFILEWRITER(ProfileWriter w) { return std::exchange(writer(), std::move(w)); }

bool WRITEPROFILESTRING(std::string_view section, std::string_view key, std::string_view value) {
    return writer() ? writer()(section, key, value) : SYSTEMPROFILEWRITE(section, key, value);
}

void GETPROFILESTRING(std::string_view section, std::string_view key, std::string_view deflt,
                      char* output, std::size_t size) {
    const std::string value = readProfile(section, key);
    // A key set to nothing looks the same as a missing one: both give the default.
    copyOut(value.empty() ? deflt : std::string_view(value), output, size);
}

void GETPROFILEENVSTRING(std::string_view section, std::string_view key, std::string_view deflt,
                         char* output, std::size_t size) {
    std::string value = readProfile(section, key);
    if (value.empty()) {
        const char* env = std::getenv(std::string(key).c_str());
        if (env) value = env;
    }
    copyOut(value.empty() ? deflt : std::string_view(value), output, size);
}

void SETINTERNATIONAL() {
    char buf[8];
    GETPROFILESTRING("intl", "iDate", "0", buf, sizeof buf);
    // atoi gives 0 for text that is no number, which selects month first here and the 12-hour
    // clock below.
    IDATE = std::atoi(buf);
    GETPROFILESTRING("intl", "iTime", "0", buf, sizeof buf);
    ITIME = std::atoi(buf);
    GETPROFILESTRING("intl", "sDate", "/", SDATE, sizeof SDATE);
    GETPROFILESTRING("intl", "sTime", ":", STIME, sizeof STIME);
    GETPROFILESTRING("intl", "s1159", "am", SAMPM[0], sizeof SAMPM[0]);
    GETPROFILESTRING("intl", "s2359", "pm", SAMPM[1], sizeof SAMPM[1]);
}

namespace {
// What "%d" (digits 1) and "%02d" (digits 2) write, without the cost of a format:
// listings build these for every row.
char* putNumber(char* out, int value, int digits) {
    // Room for any 32-bit int with its sign. Only short numbers are padded: with digits 2, 7
    // becomes 07 and 123 stays whole. No NUL is written; the caller ends the text.
    char text[16];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    const int n = ec == std::errc() ? static_cast<int>(end - text) : 0;
    for (int i = n; i < digits; ++i) *out++ = '0';
    std::memcpy(out, text, static_cast<std::size_t>(n));
    return out + n;
}
char* putText(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}
}  // namespace

void BUILDDATE(char* output, int month, int day, int year) {
    int a = month, b = day, c = year;
    // For month 3, day 5, year 24, IDATE 1 gives 5/03/24, IDATE 2 gives 24/03/05 and any other
    // value 3/05/24. The first number is never padded.
    if (IDATE == 1) {
        a = day; b = month; c = year;
    } else if (IDATE == 2) {
        a = year; b = month; c = day;
    }
    // Cut to the 16 bytes callers give, as a formatted print into them would be.
    char text[32];
    char* out = putNumber(text, a, 1);
    out = putText(out, SDATE);
    out = putNumber(out, b % 100, 2);
    out = putText(out, SDATE);
    out = putNumber(out, c % 100, 2);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(out - text), 15);
    std::memcpy(output, text, n);
    output[n] = '\0';
}

void BUILDTIME(char* output, int hour, int minute) {
    // At most 3 + 1 + 3 + 1 + 4 characters and the NUL.
    char* out = output;
    if (ITIME == 1) {
        out = putNumber(out, hour % 100, 2);
    } else {
        // Hours 0 and 12 both show as 12, and 13 as 1: 0:05 reads "12:05 am" and 13:07 reads "1:07
        // pm".
        out = putNumber(out, hour % 12 == 0 ? 12 : hour % 12, 1);
    }
    out = putText(out, STIME);
    out = putNumber(out, minute % 100, 2);
    if (ITIME != 1) {
        *out++ = ' ';
        out = putText(out, SAMPM[(hour % 24) < 12 ? 0 : 1]);
    }
    *out = '\0';
}

std::string RECORDDATETEXT(const std::array<std::uint8_t, 5>& date) {
    char out[16];
    BUILDDATE(out, date[1], date[2], date[0]);
    return out;
}

std::string RECORDTIMETEXT(const std::array<std::uint8_t, 5>& date) {
    char out[16];
    BUILDTIME(out, date[3], date[4]);
    return out;
}

bool CHECKSAVEDRECTANGLE(INIPARMS_BLOCK& p, int screenWidth, int screenHeight) {
    // The tests for zero also catch the zero-filled block left when no settings file was read, so
    // a first start gets the default placement. A negative left or top is accepted.
    const bool bad = p.bottom == 0 || p.right == 0 || p.bottom > screenHeight ||
                     p.right > screenWidth || p.top >= p.bottom || p.left >= p.right;
    if (bad) {
        p.left = p.top = 0;
        // A kept rectangle cannot have this value in right: left must be smaller, and no 16-bit
        // number is below 0x8000. RUNPROGRAM can thus test right alone.
        p.right = p.bottom = DEFAULT_PLACEMENT;
    }
    return !bad;
}

void READUSERSORT() {
    // Longer values are cut to 9 characters, one more than "fullname" has, so a cut value cannot
    // match it by accident.
    char buf[10];
    GETPROFILESTRING(PROFILE_SECTION, "usersort", "username", buf, sizeof buf);
    USERSORTBYFLAG = NAMESEQUAL(buf, "fullname") ? 1 : 0;
}

bool WRITEUSERSORT() {
    return WRITEPROFILESTRING(PROFILE_SECTION, "usersort", USERSORTBYFLAG ? "fullname" : "username");
}

void readBroadcastNoticesSetting() {
    char buf[10];
    GETPROFILESTRING(PROFILE_SECTION, "broadcasts", "on", buf, sizeof buf);
    broadcastNoticesOn = !NAMESEQUAL(buf, "off");
}

bool writeBroadcastNoticesSetting() {
    return WRITEPROFILESTRING(PROFILE_SECTION, "broadcasts", broadcastNoticesOn ? "on" : "off");
}
