/*
 * Checks how a setting is looked up in the profile and the environment, how date and time texts
 * follow the international keys, which saved window rectangles are kept, and how the user sort
 * flag is read and written. The fixture puts a map in place of the profile, so a test sets a value
 * by assigning to that map. The results live in globals such as IDATE, SAMPM and USERSORTBYFLAG,
 * so a test changes the map first, then calls SETINTERNATIONAL or READUSERSORT, and checks after
 * that. The rectangle test works on a block passed to the check and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "common/test_env.h"
#include "shell/settings.h"

namespace {
// A profile held in memory, installed for the life of the fixture.
class SettingsTest : public ::testing::Test {
protected:
    // Keys are "section/key" in one string and are compared with their case, so a test must spell
    // them as the code under test asks for them.
    std::map<std::string, std::string> profile;
    void SetUp() override {
        // A key that is not in the map reads as an empty string, and the lookup then goes on to
        // the environment or the default.
        SETPROFILEREADER([this](std::string_view section, std::string_view key) {
            auto it = profile.find(std::string(section) + "/" + std::string(key));
            return it == profile.end() ? std::string() : it->second;
        });
        // Writes land in the map the reader uses, so a value written by WRITEUSERSORT is what the
        // next READUSERSORT finds.
        SETPROFILEWRITER([this](std::string_view section, std::string_view key, std::string_view value) {
            profile[std::string(section) + "/" + std::string(key)] = value;
            return true;
        });
    }
    void TearDown() override {
        // Both lambdas hold this, so they are taken out before the fixture is destroyed.
        // SETINTERNATIONAL comes last, when the map can no longer be read, so that the formats set
        // by one test do not reach the next.
        SETPROFILEREADER({});
        SETPROFILEWRITER({});
        USERSORTBYFLAG = 0;
        setTestEnv("VLTESTKEY", nullptr);
        profile.clear();
        SETINTERNATIONAL();
    }
};
}  // namespace

TEST_F(SettingsTest, ProfileThenEnvironmentThenDefault) {
    char out[100];
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLTESTKEY", "dflt", out, sizeof out);
    EXPECT_STREQ(out, "dflt");
    setTestEnv("VLTESTKEY", "FROMENV");
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLTESTKEY", "dflt", out, sizeof out);
    EXPECT_STREQ(out, "FROMENV");
    // The variable still holds FROMENV, so this read shows that the profile wins over it.
    profile["Velantrix!/VLTESTKEY"] = "FROMINI";
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLTESTKEY", "dflt", out, sizeof out);
    EXPECT_STREQ(out, "FROMINI");
    // The plain profile read never looks at the environment.
    profile.clear();
    GETPROFILESTRING(PROFILE_SECTION, "VLTESTKEY", "dflt", out, sizeof out);
    EXPECT_STREQ(out, "dflt");
    // The output size bounds the copy.
    setTestEnv("VLTESTKEY", "ABCDEFGHIJ");
    // The size counts the terminating NUL: 5 bytes hold "ABCD" and the NUL.
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLTESTKEY", "", out, 5);
    EXPECT_STREQ(out, "ABCD");
}

TEST_F(SettingsTest, DatesAndTimesFollowTheIntlKeys) {
    // A null field leaves its key out, so the first two rows show the defaults: month first, a
    // slash and the 12-hour clock. An iDate of 1 puts the day first, 2 the year, and 7 falls back
    // to the month. The first number is not padded, the other two are: 9.03.05.
    struct Case {
        const char* iDate; const char* iTime; const char* sDate; const char* am; const char* pm;
        int month, day, year, hour, minute;
        const char* date; const char* time;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 3, 9, 5, 0, 7, "3/09/05", "12:07 am"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, 12, 31, 99, 12, 0, "12/31/99", "12:00 pm"},
        {"1", "1", ".", nullptr, nullptr, 3, 9, 5, 0, 7, "9.03.05", "00:07"},
        {"2", "0", "/", nullptr, nullptr, 3, 9, 5, 23, 59, "5/03/09", "11:59 pm"},
        {"7", "0", "-", "vorm", "nachm", 3, 9, 5, 11, 5, "3-09-05", "11:05 vorm"},
    };
    for (const Case& c : cases) {
        profile.clear();
        if (c.iDate) profile["intl/iDate"] = c.iDate;
        if (c.iTime) profile["intl/iTime"] = c.iTime;
        if (c.sDate) profile["intl/sDate"] = c.sDate;
        if (c.am) profile["intl/s1159"] = c.am;
        if (c.pm) profile["intl/s2359"] = c.pm;  // "nachm" is cut to four characters
        SETINTERNATIONAL();
        char date[16], time[16];
        BUILDDATE(date, c.month, c.day, c.year);
        BUILDTIME(time, c.hour, c.minute);
        EXPECT_STREQ(date, c.date) << c.date;
        EXPECT_STREQ(time, c.time) << c.time;
    }
    // The last row's time is before noon, so its pm text is checked here, while the globals still
    // hold that row.
    EXPECT_STREQ(SAMPM[1], "nach");
}

// Whatever numbers a damaged record holds, the texts are what the formats give,
// cut to the 16 bytes.
TEST_F(SettingsTest, DatesAndTimesAreTheFormatsTextForAnyNumbers) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    const int values[] = {0, 7, 12, 99, 100, 255, -5, 123456789, -2147483647 - 1};
    for (const char* iTime : {"0", "1"})
        for (const char* iDate : {"0", "1", "2"}) {
            profile.clear();
            profile["intl/iDate"] = iDate;
            profile["intl/iTime"] = iTime;
            SETINTERNATIONAL();
            for (int a : values)
                for (int b : values) {
                    char date[16], time[16], want[16];
                    BUILDDATE(date, a, b, a);
                    // The call passes a as month and year and b as day. The order is therefore b,
                    // a, a for day first, a, a, b for year first, and a, b, a otherwise.
                    const int x = IDATE == 1 ? b : a, y = IDATE == 1 ? a : IDATE == 2 ? a : b,
                              z = IDATE == 2 ? b : a;
                    // The remainder keeps its sign and snprintf cuts at 15 characters: with iDate
                    // 0, the smallest int and 7 give "-2147483648/07/-48", cut to
                    // "-2147483648/07/".
                    std::snprintf(want, sizeof want, "%d%s%02d%s%02d", x, SDATE, y % 100, SDATE, z % 100);
                    EXPECT_STREQ(date, want) << a << " " << b << " iDate " << iDate;
                    BUILDTIME(time, a, b);
                    // On the 12-hour clock 255 becomes 3 pm, as 255 % 12 is 3 and 255 % 24 is 15,
                    // while -5 stays -5 and counts as am.
                    if (ITIME == 1)
                        std::snprintf(want, sizeof want, "%02d%s%02d", a % 100, STIME, b % 100);
                    else
                        std::snprintf(want, sizeof want, "%d%s%02d %s", a % 12 == 0 ? 12 : a % 12, STIME, b % 100,
                                      SAMPM[(a % 24) < 12 ? 0 : 1]);
                    EXPECT_STREQ(time, want) << a << " " << b << " iTime " << iTime;
                }
        }
}

TEST(SavedRectangle, RejectsEmptyOrOffScreen) {
    // The screen size itself is still accepted: with left 0, a right edge of 1024 is kept and 1025
    // is not.
    struct Case { std::int16_t l, t, r, b; bool kept; } cases[] = {
        {10, 20, 600, 400, true},
        {0, 0, 1024, 768, true},
        {1, 0, 0, 0, false},          // a 3-byte file: right = bottom = 0
        {0, 0, 1025, 400, false},     // wider than the screen
        {0, 0, 600, 769, false},      // taller than the screen
        {100, 50, 100, 400, false},   // left == right
        {10, 400, 600, 400, false},   // top == bottom
        {-5, -5, 600, 400, true},     // partly off to the left is still usable
    };
    for (const auto& c : cases) {
        INIPARMS_BLOCK p{0, c.l, c.t, c.r, c.b, 0};
        EXPECT_EQ(CHECKSAVEDRECTANGLE(p, 1024, 768), c.kept) << c.l << "," << c.t << "," << c.r << "," << c.b;
        // A refused rectangle is also rewritten in place to the default placement, so the caller
        // can go on using the block.
        if (!c.kept) {
            EXPECT_EQ(int{p.left}, 0);
            EXPECT_EQ(int{p.top}, 0);
            EXPECT_EQ(int{p.right}, DEFAULT_PLACEMENT);
            EXPECT_EQ(int{p.bottom}, DEFAULT_PLACEMENT);
        }
    }
}

TEST_F(SettingsTest, UserSortIgnoresCase) {
    // The whole word has to match, so "fullnames" gives 0. "username" comes after a row that set
    // the flag, which shows that reading also clears it.
    for (auto [value, flag] : {std::pair{"", 0}, {"FullName", 1}, {"fullname", 1}, {"username", 0}, {"fullnames", 0}}) {
        profile["Velantrix!/usersort"] = value;
        READUSERSORT();
        EXPECT_EQ(USERSORTBYFLAG, flag) << value;
    }
}

TEST_F(SettingsTest, UserSortIsWrittenAsTheNextStartReadsIt) {
    for (const auto& [flag, text] : {std::pair{1, "fullname"}, {0, "username"}}) {
        USERSORTBYFLAG = flag;
        ASSERT_TRUE(WRITEUSERSORT());
        EXPECT_EQ(profile["Velantrix!/usersort"], text);
        // The flag is turned to the opposite value first, so the check passes only if the read
        // really sets it.
        USERSORTBYFLAG = 1 - flag;
        READUSERSORT();
        EXPECT_EQ(USERSORTBYFLAG, flag);
    }
}
