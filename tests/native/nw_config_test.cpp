// The network's table of server addresses (nwserver.conf).
#include <gtest/gtest.h>

#include "platform/nwserver/nw_config.h"

namespace {

TEST(NwServerConfig, ReadsOneServerALineAndRefusesWhatIsNot) {
    std::vector<nwserve::ServerAddress> out;
    std::string error;
    // One text with a comment line, an empty line, indentation, a lower-case name and a trailing
    // comment, none of which may reach the result.
    ASSERT_TRUE(nwserve::parseConfig("# the demo network\ncorp 127.0.0.1 7301\n\n  SALES 10.1.2.3 0  # free port\n",
                                     out, error))
        << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].server, "CORP");
    EXPECT_EQ(out[0].address, "127.0.0.1");
    EXPECT_EQ(out[0].port, 7301);
    EXPECT_EQ(out[1].server, "SALES");
    EXPECT_EQ(out[1].port, 0);
    // Writing gives the normal form: upper-case names, single spaces and no comments.
    EXPECT_EQ(nwserve::formatConfig(out), "CORP 127.0.0.1 7301\nSALES 10.1.2.3 0\n");

    // Among them are an address of three parts, a part over 255, a part with a leading zero, a
    // port one past 65535 and a server named twice in different case.
    const char* bad[] = {
        "CORP 127.0.0.1",           "CORP 127.0.0.1 7301 extra", "CORP 127.0.0 7301", "CORP 127.0.0.256 7301",
        "CORP 127.0.0.01 7301",     "CORP localhost 7301",       "CORP 127.0.0.1 65536", "CORP 127.0.0.1 -1",
        "CORP 1.1.1.1 1\ncorp 1.1.1.1 2", "../X 127.0.0.1 1",
    };
    for (const char* text : bad) {
        error.clear();
        EXPECT_FALSE(nwserve::parseConfig(text, out, error)) << text;
        EXPECT_NE(error.find("line "), std::string::npos) << text;
    }
    EXPECT_TRUE(nwserve::isLoopback("127.0.0.1"));
    EXPECT_TRUE(nwserve::isLoopback("127.8.9.10"));
    EXPECT_FALSE(nwserve::isLoopback("10.0.0.1"));
    // A fifth part makes this no address at all, so the leading 127 must not be enough.
    EXPECT_FALSE(nwserve::isLoopback("127.0.0.1.5"));
}

}  // namespace
