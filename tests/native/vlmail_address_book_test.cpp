// vlmail nick and vlmail list-file driven as a script would drive them, as the user
// logged in at a workstation of a temporary network.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "native/nwshell_fixture.h"
#include "platform/dos/dos_file.h"

namespace {
// The login in this process and the environment of each vlmail run must name the same station, or
// the tool would not act as ALICE.
constexpr char kStation[] = "WS-BOOK";

// The fixture logs in from the test process and runs the tool as a child. Both work on the same
// temporary root, so the tests can check the tool's output and also the files it leaves in the
// mailbox.
class VlmailAddressBook : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        workstation = NwShell::open(root.path, kStation);
        ASSERT_TRUE(workstation);
        ASSERT_NE(attachAndLogin(*workstation, "CORP", "ALICE", "s3cret pw"), 0);
        // ALICE's mailbox directory is named by her object id in hex. The closing slash lets the
        // tests append file names directly.
        box = net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(alice) + "/";
    }

    nwtest::ProcessResult vlmail(const std::vector<std::string>& args) {
        std::vector<std::string> argv{nwtest::toolPath("vlmail")};
        argv.insert(argv.end(), args.begin(), args.end());
        return nwtest::Process(argv, {{"NWROOT", root.path}, {"NWSTATION", kStation}, {"VLSERVER", ""},
                                      {"ZRSERVER", ""}})
            .wait();
    }
    // The output of a command that must succeed.
    std::string ok(const std::vector<std::string>& args) {
        // These are expectations, not assertions, so a failed command is reported with its
        // arguments and the test goes on with whatever was printed.
        const nwtest::ProcessResult r = vlmail(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    // Throws when the file is missing, so a book or list that was never written fails the test and
    // is not taken for an empty one.
    std::uintmax_t size(const std::string& file) { return std::filesystem::file_size(box + file); }

    std::unique_ptr<NwShell> workstation;
    std::string box;
};
}  // namespace

TEST_F(VlmailAddressBook, NicknamesAreAddedReplacedInPlaceListedAndDeleted) {
    EXPECT_EQ(ok({"nick"}), "") << "no book yet";
    // The nickname ends at the first blank and is put in upper case, so "bob smith" is stored as
    // BOB.
    EXPECT_EQ(ok({"nick", "add", "bob smith", "--address", "BOB", "--description", "Bob Baker"}), "added BOB\n");
    EXPECT_EQ(ok({"nick", "add", "heidi", "--address", "heidi @ sales"}), "added HEIDI\n");
    EXPECT_EQ(ok({"nick", "add", "Carol", "--address", "CAROL@CORP", "--description", "Carol"}), "added CAROL\n");
    // Each entry is a record of 145 bytes, so three make 435.
    ASSERT_EQ(size("ZRNICK.DAT"), 3u * 145);
    EXPECT_EQ(ok({"nick", "add", "BOB", "--address", "BBAKER @ SALES", "--description", "Bob, moved"}),
              "replaced BOB\n");
    EXPECT_EQ(size("ZRNICK.DAT"), 3u * 145) << "replaced in place";
    // BOB keeps the first place after the replacement. CAROL@CORP comes back as CAROL, since CORP
    // is the server she shares with ALICE, while the address on SALES is shown as it was typed.
    EXPECT_EQ(ok({"nick", "list"}),
              "BOB\tBob, moved\tBBAKER @ SALES\nHEIDI\t\theidi @ sales\nCAROL\tCarol\tCAROL\n");

    // The entry is found whatever the case, and the answer repeats the name as typed.
    EXPECT_EQ(ok({"nick", "delete", "heidi"}), "deleted heidi\n");
    EXPECT_EQ(ok({"nick"}), "BOB\tBob, moved\tBBAKER @ SALES\nCAROL\tCarol\tCAROL\n");
    // The record is taken out, not just marked: 290 bytes remain of 435.
    EXPECT_EQ(size("ZRNICK.DAT"), 2u * 145);

    // A nickname the book holds stands for its address when mail goes out.
    const nwtest::ProcessResult sent =
        nwtest::Process({nwtest::toolPath("vlmail"), "send", "--to", "carol", "--subject", "Hi"},
                        {{"NWROOT", root.path}, {"NWSTATION", kStation}}, "Hello\n")
            .wait();
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_TRUE(std::filesystem::exists(net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(carol) + "/MAIL.DAT"));
}

TEST_F(VlmailAddressBook, WrongUseAndRefusalsHaveTheirExitCodesAndOneLineReasons) {
    // Gives the book one entry, so the check after the table can tell an untouched book from an
    // emptied one.
    ok({"nick", "add", "ANN", "--address", "ANN"});
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // Code 2 stands for a command line that cannot be understood, code 1 for a well-formed request
    // that is refused. ".x" has nothing in front of its dot to serve as a name, and "@SALES" gives
    // a server without a user.
    const Case cases[] = {
        {{"nick", "--help"}, 0, "usage: vlmail nick"},
        {{"nick", "add", "--help"}, 0, "usage: vlmail nick"},
        {{"list-file", "--help"}, 0, "usage: vlmail list-file"},
        {{"lists", "--help"}, 0, "usage: vlmail list-file"},
        {{"nick", "frob"}, 2, "usage: vlmail nick"},
        {{"nick", "add", "X"}, 2, "usage: vlmail nick"},
        {{"nick", "add", "X", "--address"}, 2, "usage: vlmail nick"},
        {{"nick", "add", "X", "--bogus", "Y"}, 2, "usage: vlmail nick"},
        {{"nick", "delete"}, 2, "usage: vlmail nick"},
        {{"list-file", "save"}, 2, "usage: vlmail list-file"},
        {{"list-file", "save", "T", "--to"}, 2, "usage: vlmail list-file"},
        {{"list-file", "show"}, 2, "usage: vlmail list-file"},
        {{"nick", "add", ".x", "--address", "BOB"}, 1, "vlmail: a nickname needs a name"},
        {{"nick", "add", "X", "--address", "@SALES"}, 1, "vlmail: the address '@SALES' names no user"},
        {{"nick", "delete", "NOBODY"}, 1, "vlmail: no nickname NOBODY in the personal address book"},
        {{"list-file", "show", "NOPE"}, 1, "vlmail: Mailing List does not exist:  NOPE"},
        {{"list-file", "delete", "NOPE"}, 1, "vlmail: Mailing List does not exist:  NOPE"},
    };
    for (const Case& c : cases) {
        const nwtest::ProcessResult r = vlmail(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, c.code) << shown << "\n" << r.out << r.err;
        // Both streams are searched together, so one check serves the help texts and the error
        // messages alike.
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << shown << "\n" << r.out << r.err;
        if (c.code == 1) {
            // The first newline must also be the last character, which proves there is exactly one
            // line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": one line\n" << r.err;
        }
    }
    EXPECT_EQ(ok({"nick"}), "ANN\t\tANN\n") << "nothing refused changed the book";

    // Another workstation holds the book for an update: refused after the retry.
    DosFile held = DOSOPEN(box + "ZRNICK.DAT", DosAccess::ReadWrite, DosShare::DenyWrite);
    ASSERT_TRUE(held);
    // ANN is already in the book, so this would be a replacement. The file is still open in this
    // process with writing denied to others, so the tool cannot update it.
    const nwtest::ProcessResult busy = vlmail({"nick", "add", "ANN", "--address", "ANNIE"});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("Cannot Access File:  SYS:MAIL\\"), std::string::npos) << busy.err;
    EXPECT_NE(busy.err.find("(busy; nothing was changed)"), std::string::npos) << busy.err;
    // Let go of the book before listing it; the old address must still be there.
    held.close();
    EXPECT_EQ(ok({"nick"}), "ANN\t\tANN\n");
}

TEST_F(VlmailAddressBook, ListsAreSavedWithTheirKindsShownListedAndDeleted) {
    // Lets the list below name heidi, whose address is on another server, through the address
    // book.
    ok({"nick", "add", "HEIDI", "--address", "HEIDI @ SALES"});
    EXPECT_EQ(ok({"list-file", "save", "TEAM", "--description", "The team", "--to", "bob, heidi", "--cc", "CAROL",
                  "--bcc", "ALICE"}),
              "Mailing List Created:  TEAM (4 members)\n");
    // A list file is a header of 41 bytes and 98 for each member, here 41 + 392 = 433.
    EXPECT_EQ(size("TEAM.LST"), 41u + 4 * 98);
    // Members are stored resolved: heidi has become her address on SALES, and plain names have
    // gained the server CORP.
    EXPECT_EQ(ok({"list-file", "show", "team"}),
              "Description: The team\nTo\tBOB @ CORP\nTo\tHEIDI @ SALES\nCC\tCAROL @ CORP\nBCC\tALICE @ CORP\n");
    // A list named in another keeps its members' kinds; one of one member per kind.
    EXPECT_EQ(ok({"list-file", "save", "TRIO", "--to", "BOB", "--cc", "CAROL", "--bcc", "ALICE"}),
              "Mailing List Created:  TRIO (3 members)\n");
    // 41 + 3 * 98.
    EXPECT_EQ(size("TRIO.LST"), 335u);
    // The two signs mark the name of a list. TRIO is given under --to, yet CAROL stays a CC and
    // ALICE a BCC in the new list.
    EXPECT_EQ(ok({"list-file", "save", "ALL", "--to", "##TRIO"}), "Mailing List Created:  ALL (3 members)\n");
    EXPECT_EQ(ok({"list-file", "show", "ALL"}), "Description: \nTo\tBOB @ CORP\nCC\tCAROL @ CORP\nBCC\tALICE @ CORP\n");
    ok({"list-file", "save", "EMPTY", "--description", "Nobody yet"});
    // Without members only the header is written.
    EXPECT_EQ(size("EMPTY.LST"), 41u);

    std::string lists = ok({"lists"});
    // lists and list-file without arguments must print the same.
    EXPECT_EQ(lists, ok({"list-file"}));
    EXPECT_NE(lists.find("TEAM\tThe team\n"), std::string::npos) << lists;
    EXPECT_NE(lists.find("EMPTY\t\n"), std::string::npos) << "a list without members shows no description";

    // Saved again: replaced whole.
    ok({"list-file", "save", "TEAM", "--to", "BOB"});
    // The second save gave no description, so the old one is gone along with the three other
    // members.
    EXPECT_EQ(ok({"list-file", "show", "TEAM"}), "Description: \nTo\tBOB @ CORP\n");
    EXPECT_EQ(ok({"list-file", "delete", "team"}), "deleted list team\n");
    EXPECT_FALSE(std::filesystem::exists(box + "TEAM.LST"));

    // Names that are no plain file of the mailbox write nothing anywhere.
    const auto files = [&] {
        std::vector<std::string> out;
        // Walks the whole SYS volume and not just the mailbox, because a name such as "..\OUT"
        // would put its file elsewhere.
        for (const auto& e : std::filesystem::recursive_directory_iterator(net.serverDir("CORP") + "/SYS"))
            out.push_back(e.path().string());
        // Directory iteration has no fixed order, so the paths are sorted to make two walks
        // comparable.
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = files();
    // The names cover steps to a parent directory, a volume prefix, DOS device names in either
    // case, a blank, more than eight letters, and a wildcard.
    for (const char* name : {"..\\OUT", "../OUT", "SYS:OUT", "CON", "nul", "A B", "TOOLONGNAME", "A*"}) {
        const nwtest::ProcessResult r = vlmail({"list-file", "save", name, "--to", "BOB"});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.err.find("Error Creating Mailing List:"), std::string::npos) << name << ": " << r.err;
        // Deleting must refuse the same names, or it could reach files outside the mailbox.
        EXPECT_EQ(vlmail({"list-file", "delete", name}).exitCode, 1) << name;
    }
    EXPECT_EQ(files(), before);
}
#endif
