// What a captured port's job becomes when a write to it fails, whether its writer
// then closes the port or leaves that to the file's destructor: it is never printed
// and nothing of it stays in the queue. The same on the shared root and over TCP.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_queue.h"

inline void expectAJobNotWrittenWholeIsTakenBack(const std::string& queueDir) {
    const struct {
        DosFault fault;
        bool closed;  // by its writer, or only by the destructor
    } cases[] = {{DosFault::IoError, true},    {DosFault::IoError, false}, {DosFault::ShortWrite, true},
                 {DosFault::ShortWrite, false}, {DosFault::DiskFull, true}, {DosFault::DiskFull, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(c.fault) << (c.closed ? ", closed" : ""));
        {
            DosFile f = DOSOPENPRINTER("LPT1");
            ASSERT_TRUE(f);
            ASSERT_EQ(f.write("the first part ", 15), 15);
            DOSSETFAULTHOOK([&c](DosFaultOp op) { return op == DosFaultOp::Write ? c.fault : DosFault::None; });
            const auto n = f.write("the second part", 15);
            DOSSETFAULTHOOK(nullptr);
            EXPECT_NE(n, 15);
            if (c.closed) EXPECT_FALSE(f.close());
        }
        EXPECT_TRUE(nwqueue::ready(queueDir).empty()) << "a partial job is never printed";
        EXPECT_TRUE(nwqueue::unfinished(queueDir).empty()) << "nor kept";
    }
    DosFile whole = DOSOPENPRINTER("LPT1");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole.write("whole", 5), 5);
    ASSERT_TRUE(whole.close());
    EXPECT_EQ(nwqueue::ready(queueDir).size(), 1u);
}
