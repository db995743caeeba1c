/*
 * Checks two mappings: list position to record number, and module path to help file path.
 */
#include <gtest/gtest.h>

#include "platform/help/help_file.h"
#include "reading/view_position.h"

TEST(DisplayIndex, NewestFirstAndOutsideTheFolderIsNone) {
    struct Case { long p, n, record; };
    // Of 5 records, position 0 is record 5 - 1 - 0 = 4; position 5 is outside.
    const Case cases[] = {{0, 5, 4}, {4, 5, 0}, {2, 5, 2}, {5, 5, -1}, {-1, 5, -1}, {0, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(DISPLAYTORECORD(c.p, c.n), c.record) << c.p << "/" << c.n;
}

TEST(HelpFile, ExtensionOfTheModuleBecomesHlp) {
    EXPECT_EQ(HELPFILENAME("C:\\VL\\VELANTRW.EXE"), "C:\\VL\\VELANTRW.HLP");
    EXPECT_EQ(HELPFILENAME("/opt/vl/velantrw.exe"), "/opt/vl/velantrw.HLP");
    EXPECT_EQ(HELPFILENAME("VL"), "VL.HLP");
}
