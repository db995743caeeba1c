#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/logged_in_network.h"
#include "common/scripted_ui.h"
#include "common/test_env.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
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
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_MAIL_SERVER_INVALID);
        EXPECT_EQ(GETPREFERREDCONNECTION(), corp) << key;
        setTestEnv(key, nullptr);
    }
}

// With no server configured, the workstation's own login is the mail server; a
// workstation without one (a mistyped NWSTATION gives a fresh, empty one) is told
// so by name before the program ends.
TEST_F(StartupOnNetwork, WorkstationWithoutALoginEndsTheProgramNamingIt) {
    struct Case {
        const char* station;
        const char* attachTo;  // attached only, not logged in
        bool loggedIn;         // logged in to CORP as ALICE
    };
    const Case cases[] = {{"NOSUCH", nullptr, false}, {"ATTACHED", "SALES", false}, {"TEST-B", nullptr, true}};
    for (const Case& c : cases) {
        ASSERT_EQ(NWSTARTSHELL(root.path, c.station), 1) << c.station;
        if (c.attachTo) {
            ASSERT_NE(attach(*NWCURRENTSHELL(), c.attachTo), 0) << c.station;
        }
        if (c.loggedIn) {
            ASSERT_NE(attachAndLogin(*NWCURRENTSHELL(), "CORP", "ALICE", "s3cret pw"), 0) << c.station;
        }
        ScriptedUi ui;
        EXPECT_EQ(CHOOSEMAILSERVER(), c.loggedIn) << c.station;
        if (c.loggedIn) {
            EXPECT_TRUE(ui.boxes.empty()) << c.station;
            continue;
        }
        ASSERT_EQ(ui.boxes.size(), 1u) << c.station;
        const std::string s = c.station;
        EXPECT_EQ(ui.boxes[0].text, "Workstation " + s + "\ris not logged in to a file server!\r\rLog in first, with "
                                    "NWSTATION=" + s + ":\r    nw login SERVER/USER\rthen start Velantrix! again.");
        EXPECT_EQ(ui.boxes[0].caption, PROGRAM_NAME_HEADER);
        EXPECT_EQ(ui.boxes[0].style & 0xFF, VL_MB_ICONERROR | VL_MB_OK);
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_NOT_LOGGED_IN);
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

// Changing the mail server reads the identity again: a name that cannot be read
// there is empty, not the one of the server before.
TEST_F(StartupOnNetwork, TheIdentityReadOnAConnectionWithoutALoginKeepsNoNameFromBefore) {
    addServer("LAB");
    if (HasFatalFailure()) return;
    const int lab = attach(*NWCURRENTSHELL(), "LAB");
    ASSERT_GT(lab, 0);
    const std::uint8_t startUp = DEFAULTCONNECTION;
    SETPREFERREDCONNECTION(static_cast<std::uint8_t>(lab));
    READIDENTITY();
    EXPECT_EQ(PREFERREDCONNECTION, lab);
    EXPECT_EQ(DEFAULTCONNECTION, startUp);
    EXPECT_STREQ(CURRENT_SERVER, "LAB");
    EXPECT_STREQ(CURRENT_USER, "");
    EXPECT_STREQ(CURRENT_FULLNAME, "");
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
        DosFile f = DOSCREATE(mailFolderPath("") + "VELANTRW.INI");
        ASSERT_TRUE(f);
        const char three[3] = {0, 10, 0};
        f.write(three, 3);
    }
    LOADSETTINGSFILE(1024, 768);
    EXPECT_EQ(int{INIPARMS.left}, 0);
    EXPECT_EQ(int{INIPARMS.right}, DEFAULT_PLACEMENT);
    // No file at all: zeros, so the default placement as well.
    ASSERT_EQ(DOSDELETE(mailFolderPath("") + "VELANTRW.INI"), 0);
    LOADSETTINGSFILE(1024, 768);
    EXPECT_EQ(int{INIPARMS.bottom}, DEFAULT_PLACEMENT);
    EXPECT_EQ(int{INIPARMS.replyDefault}, 0);
}
