/*
 * Drives the DOS-style file calls through DOS paths and checks what they did through host paths,
 * so neither view is taken on its own word. The tests that touch files begin with a TempVolume, a
 * directory on the host that SYS: stands for and, when a letter is given, that drive too. Calls
 * that yield a file return a DosFile, which tests true when open and otherwise carries a DOS error
 * code; delete, rename, search and directory calls return the code itself, with 0 for success.
 * Handles hold their sharing until they are closed or destroyed, so several tests use inner blocks
 * or temporaries to end one before the next step. The current drive and directory outlive a single
 * call, and the test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "temp_volume.h"

#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

namespace {

// Used for the trace text alone; a value that is neither Read nor Write comes out as RW.
const char* accessName(DosAccess a) {
    return a == DosAccess::Read ? "R" : a == DosAccess::Write ? "W" : "RW";
}

}  // namespace

// Both opens come from the same process, so the rules have to hold between two handles here, not
// just between two workstations.
TEST(DosSharing, SecondOpenFollowsTheDosSharingRules) {
    TempVolume vol;
    vol.write("F.DAT", "data");
    using A = DosAccess;
    using S = DosShare;
    // One pair of opens on the same file, in order; the rules depend on which side writes and
    // which side denies, so both orders appear in the table.
    struct Case {
        A firstAccess;
        S firstShare;
        A secondAccess;
        S secondShare;
        bool secondOpens;
    };
    // The rows follow one rule: the second open fails when either side denies writing and the
    // other side asks for write access. RW/DW then R/DW fails although the second only reads,
    // because its own deny-write meets the first handle's writing; R/DW twice succeeds because
    // nobody writes.
    const Case cases[] = {
        {A::Read, S::DenyNone, A::Read, S::DenyNone, true},
        {A::Read, S::DenyNone, A::ReadWrite, S::DenyWrite, true},   // readers never block updates
        {A::ReadWrite, S::DenyWrite, A::Read, S::DenyNone, true},   // nor updates readers
        {A::ReadWrite, S::DenyWrite, A::Write, S::DenyWrite, false},  // two appenders
        {A::Write, S::DenyWrite, A::ReadWrite, S::DenyWrite, false},
        {A::ReadWrite, S::DenyWrite, A::Write, S::DenyNone, false},  // a writer against deny-write
        {A::Write, S::DenyNone, A::ReadWrite, S::DenyWrite, false},  // deny-write against a writer
        {A::Write, S::DenyNone, A::Write, S::DenyNone, true},
        {A::Read, S::DenyWrite, A::Read, S::DenyWrite, true},
        {A::Read, S::DenyWrite, A::Write, S::DenyNone, false},
        {A::Write, S::DenyNone, A::Read, S::DenyWrite, false},
        {A::ReadWrite, S::DenyWrite, A::Read, S::DenyWrite, false},
    };
    // Each round relies on the handles of the round before being gone. If the destructor left them
    // open, a RW/DW handle kept from the third row would make the first open of the fourth row
    // fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(accessName(c.firstAccess)) + (c.firstShare == S::DenyWrite ? "/DW then " : "/DN then ") +
                     accessName(c.secondAccess) + (c.secondShare == S::DenyWrite ? "/DW" : "/DN"));
        DosFile first = DOSOPEN("SYS:F.DAT", c.firstAccess, c.firstShare);
        ASSERT_TRUE(first) << first.error();
        // The first handle must still be open here, otherwise there is nothing to share against.
        DosFile second = DOSOPEN("SYS:F.DAT", c.secondAccess, c.secondShare);
        EXPECT_EQ(second.isOpen(), c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(second.error(), DOSERR_SHARING_VIOLATION);
            // Closing the first handle is the only thing that changes before the same open is
            // tried again, so its success shows that the refusal came from the sharing and that
            // the failed attempt left no hold of its own.
            first.close();
            DosFile again = DOSOPEN("SYS:F.DAT", c.secondAccess, c.secondShare);
            EXPECT_TRUE(again) << "the sharing goes with the handle that closed";
        }
    }
}

// Create empties an existing file, so the sharing has to be settled before the truncation. A
// create that truncated first and reported the violation afterwards would return the right code
// and still lose the five bytes.
TEST(DosSharing, CreateAgainstAFileHeldDenyWriteFailsAndLeavesItWhole) {
    TempVolume vol;
    vol.write("MAIL.DAT", "12345");
    DosFile held = DOSOPEN("SYS:MAIL.DAT", DosAccess::ReadWrite, DosShare::DenyWrite);
    ASSERT_TRUE(held);
    DosFile created = DOSCREATE("SYS:MAIL.DAT");
    EXPECT_FALSE(created);
    EXPECT_EQ(created.error(), DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(vol.read("MAIL.DAT"), "12345");
    held.close();
    // The temporary handle is destroyed at the end of this statement, so the size below is taken
    // from a closed file.
    EXPECT_TRUE(DOSCREATE("SYS:MAIL.DAT"));
    EXPECT_EQ(vol.size("MAIL.DAT"), 0u);
}

// Follows one file through its lengths, 10, then 4, then 8, with a seek to the end as the measure
// each time. A zero-length write sets the end of the file at the current position, whichever side
// of the old end that is.
TEST(DosFile, ReadWriteSeekAndTruncateByAZeroLengthWrite) {
    TempVolume vol;
    DosFile f = DOSCREATE("SYS:T.DAT");
    ASSERT_TRUE(f);
    EXPECT_EQ(f.write("abcdefghij", 10), 10);
    EXPECT_EQ(f.seek(4, DosSeek::Begin), 4);
    // The null buffer is allowed because no byte is read from it; the return of 0 is success here,
    // as -1 is the failure value.
    EXPECT_EQ(f.write(nullptr, 0), 0);
    EXPECT_EQ(f.seek(0, DosSeek::End), 4);
    // Seeking past the end is allowed and does not change the length by itself; the write that
    // follows does.
    EXPECT_EQ(f.seek(8, DosSeek::Begin), 8);
    EXPECT_EQ(f.write(nullptr, 0), 0) << "a zero-length write past the end extends the file";
    EXPECT_EQ(f.seek(0, DosSeek::End), 8);
    // Counted from the position the last seek left, 8 - 2 = 6.
    EXPECT_EQ(f.seek(-2, DosSeek::Current), 6);
    char buf[8] = {};
    EXPECT_EQ(f.seek(0, DosSeek::Begin), 0);
    // Eight bytes come back, but just the first four have a known content: the rest were added by
    // extending the file, and the test makes no claim about them.
    EXPECT_EQ(f.read(buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // At the end of the file a read returns 0, which callers must tell apart from the -1 of a
    // closed handle below.
    EXPECT_EQ(f.read(buf, sizeof buf), 0);
    EXPECT_TRUE(f.close());
    // A second close reports failure instead of closing something again.
    EXPECT_FALSE(f.close());
    EXPECT_EQ(f.read(buf, 1), -1);
}

// A missing last component gives "file not found", while a missing directory or an unknown volume
// gives "path not found". Create can only meet the second kind, since a missing file is what it is
// there to make.
TEST(DosFile, OpenErrorsAreDosCodes) {
    TempVolume vol;
    EXPECT_EQ(DOSOPEN("SYS:NONE.DAT", DosAccess::Read, DosShare::DenyNone).error(), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(DOSOPEN("SYS:NODIR\\NONE.DAT", DosAccess::Read, DosShare::DenyNone).error(), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(DOSOPEN("OTHER:NONE.DAT", DosAccess::Read, DosShare::DenyNone).error(), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(DOSCREATE("SYS:NODIR\\X.DAT").error(), DOSERR_PATH_NOT_FOUND);
}

// On a host that tells letter case apart, the lookup has to find the existing spelling itself;
// passing the name through unchanged would miss the file or make a second one beside it.
TEST(DosFile, NamesIgnoreLetterCase) {
    TempVolume vol;
    vol.write("MAIL/ABC/MAIL.DAT", "x");
    EXPECT_TRUE(DOSOPEN("SYS:mail\\abc\\Mail.Dat", DosAccess::Read, DosShare::DenyNone));
    // Must see the file under its other spelling; otherwise two names that are one file to DOS
    // would exist side by side.
    DosFile again = DOSCREATENEW("SYS:MAIL\\ABC\\mail.dat");
    EXPECT_EQ(again.error(), DOSERR_FILE_EXISTS);
    {
        DosFile c = DOSCREATE("SYS:mail\\abc\\mail.dat");
        ASSERT_TRUE(c);
    }
    // The file held one byte, so a length of 0 under the old spelling shows that create emptied
    // this file and did not make a new lower-case one.
    EXPECT_EQ(vol.size("MAIL/ABC/MAIL.DAT"), 0u) << "create found the existing spelling";
    EXPECT_EQ(DOSDELETE("SYS:Mail\\Abc\\MAIL.dat"), 0);
    EXPECT_FALSE(std::filesystem::exists(vol.host("MAIL/ABC/MAIL.DAT")));
}

TEST(DosFile, CreateNewAndCreateUnique) {
    TempVolume vol;
    {
        DosFile f = DOSCREATENEW("SYS:RECEIPT.RED");
        ASSERT_TRUE(f);
        EXPECT_EQ(f.write("x", 1), 1);
    }
    EXPECT_EQ(DOSCREATENEW("SYS:RECEIPT.RED").error(), DOSERR_FILE_EXISTS);
    EXPECT_EQ(vol.read("RECEIPT.RED"), "x");

    std::set<std::string> names;
    // Odd rounds pass the volume alone and even rounds add a backslash; both mean the root of the
    // volume.
    for (int i = 0; i < 200; ++i) {
        std::string name;
        DosFile f = DOSCREATEUNIQUE(i % 2 ? "SYS:" : "SYS:\\", name);
        ASSERT_TRUE(f) << f.error();
        ASSERT_EQ(name.size(), 8u);
        // The casts matter because isupper and isdigit are undefined for a negative char.
        ASSERT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)); }));
        names.insert(name);
        EXPECT_TRUE(std::filesystem::exists(vol.host(name)));
    }
    // A set drops duplicates, so 200 entries mean that no name was handed out twice.
    EXPECT_EQ(names.size(), 200u);
    std::string name;
    EXPECT_EQ(DOSCREATEUNIQUE("SYS:NODIR\\", name).error(), DOSERR_PATH_NOT_FOUND);

    // The creates made these files and no others, not even on the way.
    std::set<std::string> present;
    // Lists the real directory, so a helper file left behind while a unique name was being sought
    // would show up as an extra entry.
    for (const auto& e : std::filesystem::directory_iterator(vol.root())) present.insert(e.path().filename().string());
    names.insert("RECEIPT.RED");
    EXPECT_EQ(present, names);
}

// The steps build on each other: A.FLD becomes C.FLD, so the later rename of A.FLD finds nothing.
TEST(DosFile, DeleteAndRename) {
    TempVolume vol;
    vol.write("A.FLD", "a");
    vol.write("B.FLD", "b");
    // POSIX rename replaces an existing target silently, so this refusal cannot be left to the
    // host.
    EXPECT_NE(DOSRENAME("SYS:A.FLD", "SYS:B.FLD"), 0) << "rename never replaces a file";
    EXPECT_EQ(vol.read("B.FLD"), "b");
    EXPECT_EQ(DOSRENAME("SYS:A.FLD", "SYS:C.FLD"), 0);
    EXPECT_EQ(vol.read("C.FLD"), "a");
    // Looked up without regard to case, the target already exists, but it is the source itself.
    // The rule against replacing has to make an exception for it.
    EXPECT_EQ(DOSRENAME("SYS:C.FLD", "SYS:c.fld"), 0) << "a change of case alone is allowed";
    EXPECT_EQ(DOSRENAME("SYS:A.FLD", "SYS:D.FLD"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(DOSDELETE("SYS:B.FLD"), 0);
    EXPECT_EQ(DOSDELETE("SYS:B.FLD"), DOSERR_FILE_NOT_FOUND);
}

TEST(DosSearch, PatternsAttributesAndStamps) {
    TempVolume vol;
    // Each file holds five bytes, which the size check further down relies on. X.FLDX is there to
    // show that *.FLD compares the whole extension and not just its first three letters.
    for (const char* n : {"MAIL.DAT", "WORK.FLD", "home.FLD", "README", "AAAAAAAA.RED", "X.FLDX"}) vol.write(n, "12345");
    std::filesystem::create_directories(vol.host("SUB"));
    struct Case {
        const char* pattern;
        unsigned attributes;
        std::vector<std::string> names;
    };
    // The expected names stand in byte order, capitals before small letters, because the results
    // are sorted that way before comparing; home.FLD therefore comes last. Asking for directories
    // adds SUB to the plain files and does not replace them.
    const std::vector<Case> cases = {
        {"SYS:*.FLD", DOS_ATTR_NORMAL, {"WORK.FLD", "home.FLD"}},
        {"SYS:*.fld", DOS_ATTR_NORMAL, {"WORK.FLD", "home.FLD"}},
        {"SYS:*.*", DOS_ATTR_NORMAL, {"AAAAAAAA.RED", "MAIL.DAT", "README", "WORK.FLD", "X.FLDX", "home.FLD"}},
        {"SYS:*.*", DOS_ATTR_DIRECTORY, {"AAAAAAAA.RED", "MAIL.DAT", "README", "SUB", "WORK.FLD", "X.FLDX", "home.FLD"}},
        {"SYS:?ORK.*", DOS_ATTR_NORMAL, {"WORK.FLD"}},
        {"SYS:README.*", DOS_ATTR_NORMAL, {"README"}},
        {"SYS:mail.dat", DOS_ATTR_NORMAL, {"MAIL.DAT"}},
        {"SYS:*.LST", DOS_ATTR_NORMAL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DosSearch s;
        DosFindData f;
        std::vector<std::string> got;
        // The loop works for an empty result as well: with *.LST the first call already returns
        // DOSERR_NO_MORE_FILES, the same code that ends a longer search.
        int rc = s.first(c.pattern, c.attributes, f);
        for (; rc == 0; rc = s.next(f)) got.push_back(f.name);
        EXPECT_EQ(rc, DOSERR_NO_MORE_FILES);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.names);
    }
    DosSearch s;
    DosFindData f;
    // A directory that does not exist is told apart from one without a match.
    EXPECT_EQ(s.first("SYS:NODIR\\*.*", 0, f), DOSERR_PATH_NOT_FOUND);

    // Size and the packed modification stamp of a file set to 2021-03-04 05:06:08.
    std::tm tm{};
    tm.tm_year = 121;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 8;
    tm.tm_isdst = -1;
    // mktime takes the fields as local time, with -1 leaving daylight saving to the library, so
    // the search must give the stamp in local time too or the hour below would differ.
    const std::time_t t = std::mktime(&tm);
#ifdef _WIN32
    _utimbuf times{t, t};
    ASSERT_EQ(_utime(vol.host("MAIL.DAT").string().c_str(), &times), 0);
#else
    utimbuf times{t, t};
    ASSERT_EQ(utime(vol.host("MAIL.DAT").c_str(), &times), 0);
#endif
    ASSERT_EQ(s.first("SYS:MAIL.DAT", 0, f), 0);
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.date, DOSPACKDATE(2021, 3, 4));
    // DOS time counts seconds in steps of two; an even 8 comes through without rounding.
    EXPECT_EQ(f.time, DOSPACKTIME(5, 6, 8));
    // Spells the packing out: years since 1980 from bit 9, month from bit 5, day below. Here 41 *
    // 512 + 3 * 32 + 4 = 21092.
    EXPECT_EQ(f.date, (41 << 9) | (3 << 5) | 4);
}

TEST(DosMatchPattern, DosWildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The name and the extension are matched separately, so *.* takes README, which has no dot,
    // and X.* takes X but not XY. FLD fails against *.FLD because it is a name without an
    // extension, and ? needs a character to stand for.
    const Case cases[] = {
        {"*.*", "README", true},   {"*.*", "A.B", true},       {"*.FLD", "WORK.FLD", true},
        {"*.FLD", "WORK.FLDX", false}, {"*.FLD", "FLD", false}, {"A?C", "ABC", true},
        {"A?C", "AC", false},      {"*", "X.Y", true},         {"AAAAAAAA.RED", "aaaaaaaa.red", true},
        {"X.*", "X", true},        {"X.*", "XY", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DOSMATCHPATTERN(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosCurrentDirectory, AMappedDriveKeepsItsOwnDirectory) {
    TempVolume vol('G');
    std::filesystem::create_directories(vol.host("SUB/DEEP"));
    std::string hostBefore;
    // The directory belongs to the whole process, so it is saved here and restored at the end for
    // the tests that follow.
    ASSERT_EQ(DOSGETCURRENTDIRECTORY(hostBefore), 0);
    const int driveBefore = DOSGETCURRENTDRIVE();

    // Drives count from A = 0, which makes G number 6 and 25 the last letter; 26 is refused
    // further down.
    ASSERT_EQ(DOSSETCURRENTDRIVE(6), 0);
    EXPECT_EQ(DOSGETCURRENTDRIVE(), 6);
    std::string dir;
    EXPECT_EQ(DOSGETCURRENTDIRECTORY(dir), 0);
    EXPECT_EQ(dir, "G:\\");
    EXPECT_EQ(DOSSETCURRENTDIRECTORY("SUB\\DEEP"), 0);
    EXPECT_EQ(DOSSETCURRENTDIRECTORY(".."), 0);
    DOSGETCURRENTDIRECTORY(dir);
    EXPECT_EQ(dir, "G:\\SUB");
    // A failed change must leave the directory as it was, which the next two lines check.
    EXPECT_NE(DOSSETCURRENTDIRECTORY("NOPE"), 0);
    DOSGETCURRENTDIRECTORY(dir);
    EXPECT_EQ(dir, "G:\\SUB");
    {
        DosFile f = DOSCREATE("HERE.TXT");  // relative: the current directory of G:
        ASSERT_TRUE(f);
    }
    EXPECT_TRUE(std::filesystem::exists(vol.host("SUB/HERE.TXT")));
    EXPECT_EQ(DOSSETCURRENTDIRECTORY("\\"), 0);
    DOSGETCURRENTDIRECTORY(dir);
    EXPECT_EQ(dir, "G:\\");
    EXPECT_EQ(DOSSETCURRENTDRIVE(26), DOSERR_INVALID_DRIVE);

    // Setting the saved directory is enough to leave G: as well; the drive is not set back
    // separately.
    ASSERT_EQ(DOSSETCURRENTDIRECTORY(hostBefore), 0);
    EXPECT_EQ(DOSGETCURRENTDRIVE(), driveBefore);
    DOSGETCURRENTDIRECTORY(dir);
    EXPECT_EQ(dir, hostBefore);
}

// Whatever a resolver hands back, a network path never climbs: ".." and the names
// Windows reads as ".." are refused before any host path is made of them.
TEST(DosPath, NetworkPathsNeverClimb) {
    TempVolume vol('G');
    vol.write("MAIL/KEEP.TXT", "kept");
    vol.write("SECRET.TXT", "secret");
    // The first five lead to a file that is not there, the last to one that is, so its failed open
    // can only come from the refusal of the path. Forward slashes, a drive without a leading
    // backslash, and dots followed by a blank are covered because each is another way to write the
    // same step up.
    for (const char* dos : {"SYS:MAIL\\..\\ESCAPED.TXT", "sys:/mail/../ESCAPED.TXT", "G:MAIL\\..\\ESCAPED.TXT",
                            "SYS:MAIL\\...\\ESCAPED.TXT", "SYS:MAIL\\.. \\ESCAPED.TXT", "SYS:MAIL\\..\\SECRET.TXT"}) {
        // Filled beforehand so that the empty string below proves a refusal clears the result; a
        // caller that ignores the return value is left with no path to use.
        std::string host = "unchanged";
        EXPECT_FALSE(DOSRESOLVEPATH(dos, host)) << dos;
        EXPECT_EQ(host, "") << dos;
        EXPECT_FALSE(DOSCREATENEW(dos)) << dos;
        EXPECT_FALSE(DOSOPEN(dos, DosAccess::Read, DosShare::DenyNone)) << dos;
    }
    EXPECT_FALSE(std::filesystem::exists(vol.host("ESCAPED.TXT")));
    // Within the volume, and host paths the resolver leaves alone, as before.
    std::string host;
    EXPECT_TRUE(DOSOPEN("SYS:MAIL\\.\\KEEP.TXT", DosAccess::Read, DosShare::DenyNone));
    EXPECT_TRUE(DOSOPEN("G:MAIL\\KEEP.TXT", DosAccess::Read, DosShare::DenyNone));
    // A local path may still go up, and only its separators are turned into the host's.
    EXPECT_TRUE(DOSRESOLVEPATH("..\\LOCAL.TXT", host));
    EXPECT_EQ(host, std::filesystem::path("../LOCAL.TXT").make_preferred().string());
}

// A device is there in every directory: a name from outside that is one must never
// reach the host, where opening it would open the port (and reading it wait for a
// character that never comes). The decision is checked without opening anything;
// only the null device, which never blocks, is created through.
TEST(DosPath, NoPathThatNamesADeviceReachesTheHost) {
    TempVolume vol('G');
    const std::string dir = vol.root().string() + "/";
    // A device name counts in either case, with an extension, with a blank or colon after it, and
    // behind a directory, drive or volume, so the check has to look at the last component after
    // stripping these.
    const std::string devices[] = {
        dir + "COM1", dir + "com9.txt", dir + "AUX", dir + "LPT1", dir + "PRN .X", dir + "CON", dir + "COM0",
        dir + "LPT\xB2", dir + "COM\xB9.DAT", dir + "CONOUT$", dir + "conin$", dir + "CLOCK$", dir + "NUL",
        dir + "nul.txt", dir + "NUL:.TXT", dir + "COM1:", "NUL", "A:NUL", "SYS:MAIL\\AUX", "G:LPT1", "G:\\COM2.DAT",
    };
    for (const std::string& dos : devices) {
        std::string host = "unchanged";
        EXPECT_FALSE(DOSRESOLVEPATH(dos, host)) << dos;
        EXPECT_EQ(host, "") << dos;
    }
    for (const std::string& null : {dir + "NUL", dir + "nul.txt", dir + "NUL:.TXT"}) {
        EXPECT_FALSE(DOSCREATE(null)) << null;
        EXPECT_FALSE(DOSCREATENEW(null)) << null;
        EXPECT_FALSE(DOSOPEN(null, DosAccess::Write, DosShare::DenyNone)) << null;
    }
    DosFindData found;
    EXPECT_NE(DosSearch().first(dir + "COM1", DOS_ATTR_NORMAL, found), 0);
    // Has to come before the loop below, which does create files in this directory.
    EXPECT_TRUE(std::filesystem::is_empty(vol.root())) << "nothing was made under a device's name";
    // Names that only look like one are files like any other.
    for (const std::string name : {"COM10", "LPT", "CONFIG.SYS", "NULL.TXT", "AUXILIAR.DAT", "COM1X"}) {
        EXPECT_TRUE(DOSCREATENEW(dir + name)) << name;
        EXPECT_TRUE(DOSOPEN("G:" + name, DosAccess::Read, DosShare::DenyNone)) << name;
    }
}
