#include <gtest/gtest.h>

#include "shell/program_globals.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // As the start-up does before anything shows a box.
    LOADPROGRAMSTRINGS();
    return RUN_ALL_TESTS();
}
