#include <gtest/gtest.h>

#include <string_view>

#include "netware/connection_list.h"

// The connection a chosen line names comes from the line's own last field and
// nothing else: a line that does not end in a tab and a connection ID names none.
TEST(ConnectionList, OnlyALineEndingInATabAndAnIdOfOneToEightNamesAConnection) {
    struct Case {
        std::string_view line;
        int id;
    };
    const Case cases[] = {
        {"ALICE @ CORP\tAlice Archer\t1", 1},
        {" @ LAB\t\t8", 8},
        {"DAVE @ SALES\tDave Dunn\t9", 0},
        {"DAVE @ SALES\tDave Dunn\t0", 0},
        {"DAVE @ SALES\tDave Dunn 3", 0},
        {"DAVE @ SALES\tDave Dunn\t13", 0},
        {"\t3", 3},
        {"3", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CONNECTIONOFLINE(c.line), c.id) << c.line;
}
