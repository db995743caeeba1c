#include <gtest/gtest.h>

#include <string_view>

#include "netware/names.h"

TEST(Names, OnlyTheAsciiLettersFold) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"alice", "ALICE", true},
        {"New-Mail", "NEW-MAIL", true},
        {"", "", true},
        {"ALICE", "ALICES", false},
        // Bytes one case bit apart that are no letters.
        {"@", "`", false},
        {"[", "{", false},
        {"^", "~", false},
        // OEM e-acute and E-acute: 8-bit text compares as it stands.
        {"\x82", "\x90", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NAMESEQUAL(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(NAMESEQUAL(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}
