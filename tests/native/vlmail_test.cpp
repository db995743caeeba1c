// The mail tool driven as a script would drive it.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_file.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "temp_volume.h"

namespace {

// code stays -1 when the tool could not be started or did not exit normally, a value that matches
// no expected code. out holds standard output and standard error together.
struct ToolRun {
    int code;
    std::string out;
};

// The arguments pass through the shell, so callers quote values with spaces themselves. Because
// 2>&1 merges the streams, error texts can be searched for in out as well.
ToolRun vlmail(const std::string& args) {
    const std::string cmd = std::string(VL_TOOLS_DIR) + "/vlmail " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads to the end before pclose, so the tool can write everything it has. The append takes an
    // explicit length and therefore keeps NUL bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    // WEXITSTATUS means something only after a normal exit.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(Vlmail, AppendDumpAndShow) {
    TempVolume vol;
    const std::string dir = vol.root().string() + "/";
    const std::string folder = dir + "MAIL.DAT";
    std::string text;
    for (int i = 0; i < 14; ++i) text += "line " + std::to_string(i) + "\n";
    vol.write("BODY.TXT", text);
    vol.write("NOTES.TXT", "attached bytes");

    ToolRun a = vlmail("append " + folder + " --subject 'Gr\xFC\xDF' --from-user ALICE --from-server SRV1 --text-file " + dir +
                   "BODY.TXT --attach " + dir + "NOTES.TXT --registered");
    ASSERT_EQ(a.code, 0) << a.out;
    // Has neither text nor attachment, so the dump below must show "-" for both files and a count
    // of 0 lines.
    ToolRun b = vlmail("append " + folder + " --subject Second --from-user BOB --from-server SRV2 --from-name 'Bob B'");
    ASSERT_EQ(b.code, 0) << b.out;

    // What the tool wrote is what the client's record operations read.
    SETMAILBOXDIRECTORYSOURCE([dir] { return dir; });
    MAILMESSAGE r;
    MESSAGETEXT t;
    // Index 1 is ALICE's message although it was appended first: indexes start at 0 and the newest
    // message comes first, so BOB's has 0.
    ASSERT_EQ(GETMAILMESSAGE(folder, r, &t, 1, 2), 0);
    SETMAILBOXDIRECTORYSOURCE({});
    EXPECT_EQ(r.status, STATUS_UNREAD);
    EXPECT_EQ(r.registered, REGISTERED_YES);
    EXPECT_STREQ(r.user.data(), "ALICE");
    EXPECT_STREQ(r.document_name.data(), "NOTES.TXT");
    EXPECT_TRUE(r.isOverflow());
    EXPECT_EQ(COUNTMESSAGELINES(t), 14);
    EXPECT_STREQ(t[13].data(), "line 13");
    EXPECT_EQ(vol.read(std::string(RECORDATTACHMENTNAME(r))), "attached bytes");
    EXPECT_EQ(std::string(r.subject.data()), "Gr\xFC\xDF") << "typed in ANSI, read back in ANSI";
    // The ANSI bytes FC and DF become 81 and E1 in the OEM code page. The five bytes are G, r,
    // those two and the terminator, which is added as a separate string because a NUL inside the
    // literal would be lost.
    EXPECT_EQ(vol.read("MAIL.DAT").substr(58, 5), "Gr\x81\xE1" + std::string(1, '\0')) << "stored in OEM";

    ToolRun d = vlmail("dump " + folder);
    ASSERT_EQ(d.code, 0) << d.out;
    EXPECT_NE(d.out.find("2 messages"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("   0  "), std::string::npos);
    EXPECT_NE(d.out.find("From: Bob B (BOB @ SRV2)  Subject: Second  Attachment: -  Overflow: -  Lines: 0"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("N  Y  From: ALICE (ALICE @ SRV1)"), std::string::npos) << d.out;
    // Dump prints both names: the one the user's file had, and in brackets the one its copy is
    // stored under.
    EXPECT_NE(d.out.find("Attachment: NOTES.TXT [" + std::string(RECORDATTACHMENTNAME(r)) + "]"), std::string::npos);
    EXPECT_NE(d.out.find("Overflow: " + std::string(RECORDOVERFLOWNAME(r)) + "  Lines: 14"), std::string::npos);

    ToolRun s = vlmail("show " + folder + " 1");
    ASSERT_EQ(s.code, 0) << s.out;
    EXPECT_NE(s.out.find("Subject: Gr\xFC\xDF\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("\nline 0\nline 1\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("line 13\n"), std::string::npos);
}

// Exit code 2 stands for a command line the tool rejects, 1 for an operation that fails, and 0 for
// success, including --help.
TEST(Vlmail, ErrorsHaveTheirExitCodes) {
    TempVolume vol;
    const std::string folder = vol.root().string() + "/MAIL.DAT";
    struct Case {
        std::string args;
        int code;
        const char* says;
    };
    // These run before the folder file exists, which the dump case relies on. The 69-character
    // subject is one over the limit.
    const Case cases[] = {
        {"--help", 0, "usage: vlmail"},
        {"", 2, "no command"},
        {"frobnicate " + folder, 2, "unknown command"},
        {"dump " + folder, 1, "cannot open folder file"},
        {"show " + folder + " x", 2, "INDEX must be a number"},
        {"append " + folder + " --subject S", 2, "needs --subject, --from-user and --from-server"},
        {"append " + folder + " --subject S --from-user U --from-server H --attach /nonexistent/F", 1,
         "cannot open file to attach"},
        {"append " + folder + " --subject " + std::string(69, 'x') + " --from-user U --from-server H", 2,
         "longer than 68"},
        {"append " + folder + " --subject S --from-user U --from-server H --bogus", 2, "unknown option"},
    };
    for (const Case& c : cases) {
        const ToolRun r = vlmail(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    ASSERT_EQ(vlmail("append " + folder + " --subject S --from-user U --from-server H").code, 0);
    // With a single message only index 0 is valid. This also shows that the refused appends above
    // stored nothing, since another message would have made index 1 valid.
    ToolRun outside = vlmail("show " + folder + " 1");
    EXPECT_EQ(outside.code, 1);
    EXPECT_NE(outside.out.find("no message 1"), std::string::npos) << outside.out;

    // A folder another workstation holds for an update: the append fails once its
    // retry is over.
    DosFile held;
    // The folder stays held by this process while the tool, a process of its own, tries to append.
    ASSERT_EQ(OPENFOLDERFORUPDATE(folder, held), 1);
    ToolRun busy = vlmail("append " + folder + " --subject S --from-user U --from-server H");
    EXPECT_EQ(busy.code, 1);
    EXPECT_NE(busy.out.find("busy"), std::string::npos) << busy.out;
}
#endif
