#include <gtest/gtest.h>

#include <cstring>

#include "common/logged_in_network.h"
#include "common/scripted_ui.h"
#include "common/test_env.h"
#include "platform/dos/dos_file.h"
#include "shell/settings.h"

namespace {
class StartupOnNetwork : public LoggedInNetwork {
protected:
    void TearDown() override {
        setTestEnv("VLSERVER", nullptr);
        setTestEnv("ZRSERVER", nullptr);
        LoggedInNetwork::TearDown();
    }
};
}  // namespace

TEST_F(StartupOnNetwork, ConfiguredServerWithoutALoginEndsTheProgramWith158) {
    const std::uint8_t corp = GETPREFERREDCONNECTION();
    ASSERT_NE(attach(*NWCURRENTSHELL(), "SALES"), 0);  // attached, not logged in
    SETPREFERREDCONNECTION(corp);
    for (const char* key : {"VLSERVER", "ZRSERVER"}) {
        ScriptedUi ui;
        setTestEnv("VLSERVER", nullptr);
        setTestEnv(key, "SALES");
        EXPECT_FALSE(CHOOSEMAILSERVER()) << key;
        ASSERT_EQ(ui.boxes.size(), 1u) << key;
        // The message names VLSERVER whichever key gave the name.
        EXPECT_EQ(ui.boxes[0].text,
                  "Invalid VLSERVER environmental variable setting.\rYou are not attached to server SALES!");
        EXPECT_EQ(ui.boxes[0].helpContext, 1069u);
        EXPECT_EQ(GETPREFERREDCONNECTION(), corp) << key;
        setTestEnv(key, nullptr);
    }
}

TEST_F(StartupOnNetwork, ConfiguredServerTheUserIsLoggedInToBecomesTheMailServer) {
    ScriptedUi ui;
    setTestEnv("VLSERVER", "corp");
    EXPECT_TRUE(CHOOSEMAILSERVER());
    EXPECT_TRUE(ui.boxes.empty());
    LOADIDENTITY();
    EXPECT_STREQ(CURRENT_SERVER, "CORP");
    EXPECT_STREQ(CURRENT_FULLNAME, "Alice Archer");
    EXPECT_EQ(PREFERREDCONNECTION, DEFAULTCONNECTION);
}

TEST_F(StartupOnNetwork, SettingsFileRoundTripAndRejectedRectangles) {
    INIPARMS = INIPARMS_BLOCK{0, 40, 30, 640, 480, 1};
    SAVESETTINGSFILE();
    INIPARMS = INIPARMS_BLOCK{};
    LOADSETTINGSFILE(1024, 768);
    EXPECT_EQ(int{INIPARMS.left}, 40);
    EXPECT_EQ(int{INIPARMS.bottom}, 480);
    EXPECT_EQ(int{INIPARMS.replyDefault}, 1);
    // The same rectangle on a smaller screen is off it.
    LOADSETTINGSFILE(600, 400);
    EXPECT_EQ(int{INIPARMS.right}, DEFAULT_PLACEMENT);
    EXPECT_EQ(int{INIPARMS.replyDefault}, 1);

    // A file of 3 bytes has no right or bottom edge.
    {
        DosFile f = DOSCREATE(FOLDERPATH("") + "VELANTRW.INI");
        ASSERT_TRUE(f);
        const char three[3] = {0, 10, 0};
        f.write(three, 3);
    }
    LOADSETTINGSFILE(1024, 768);
    EXPECT_EQ(int{INIPARMS.left}, 0);
    EXPECT_EQ(int{INIPARMS.right}, DEFAULT_PLACEMENT);
    // No file at all: zeros, so the default placement as well.
    ASSERT_EQ(DOSDELETE(FOLDERPATH("") + "VELANTRW.INI"), 0);
    LOADSETTINGSFILE(1024, 768);
    EXPECT_EQ(int{INIPARMS.bottom}, DEFAULT_PLACEMENT);
    EXPECT_EQ(int{INIPARMS.replyDefault}, 0);
}
