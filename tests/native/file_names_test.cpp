/*
 * Checks how a file is judged to be text, which typed file names are refused, and how the
 * directory calls move, list and tell entries apart. The text and directory tests work on real
 * files below a temporary root, the name test on strings alone. The directory test changes the
 * current directory of the whole process, so it saves the old one first and sets it again at the
 * end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/temp_root.h"
#include "platform/dos/dos_file.h"
#include "reading/file_names.h"

namespace {
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

TEST(TextTest, LooksAtTheFirst500BytesButTheLastOneRead) {
    nwtest::TempRoot dir("texttest");
    const std::string plain(600, 'a');
    struct Case {
        const char* what;
        std::string bytes;
        // 1 means the file passes as text. With 499 plain bytes in front, \xE9 is the 500th byte,
        // the last one read, and is not judged; with 498 in front it is the 499th and gives 0. A
        // file of one byte has nothing but a last byte, so even \x01 passes.
        int want;
    } cases[] = {
        {"plain text with tab, line ends and form feed", "a\tb\r\nc\fd\x7F" + plain, 1},
        {"an accented letter among the first 499 bytes", plain.substr(0, 100) + "\xE9" + plain, 0},
        {"a control character", "ab\x01" "cd", 0},
        {"the 500th byte unusual", plain.substr(0, 499) + "\xE9" + plain, 1},
        {"the 499th byte unusual", plain.substr(0, 498) + "\xE9" + plain, 0},
        {"the last byte of a short file unusual", "short\x00", 1},
        {"one byte", "\x01", 1},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path + "/F.TXT";
        writeAll(path, c.bytes);
        EXPECT_EQ(CHECKBINARYFILE(path), c.want) << c.what;
    }
    // A missing file gives the same 0 as an empty one.
    EXPECT_EQ(CHECKBINARYFILE(dir.path + "/MISSING.TXT"), 0);
}

TEST(TypedFileNames, TooLongOrADeviceIsRefused) {
    const std::string longest(149, 'A');
    EXPECT_FALSE(FILENAMEREFUSED(longest));
    EXPECT_TRUE(FILENAMEREFUSED(longest + "B"));
    // The last part of the path decides, with case, extension and blanks before the period left
    // out of account.
    for (const char* device : {"LPT1", "prn", "C:\\TEMP\\CON.TXT", "sub/nul", "COM2 .DAT"})
        EXPECT_TRUE(FILENAMEREFUSED(device)) << device;
    for (const char* name : {"LETTER.TXT", "C:\\LPT\\A.TXT", "PRNT.TXT", ""}) EXPECT_FALSE(FILENAMEREFUSED(name)) << name;
}

TEST(SetDriveAndDir, ChangesIntoADirectoryAndKeepsPlaceOnFailure) {
    nwtest::TempRoot dir("chdir");
    std::filesystem::create_directories(dir.path + "/SUB/DEEPER");
    std::string before;
    ASSERT_EQ(DOSGETCURRENTDIRECTORY(before), 0);
    ASSERT_EQ(DOSSETCURRENTDIRECTORY(dir.path), 0);
    EXPECT_EQ(SETDRIVEANDDIR("sub"), 1);  // typed in any case, made capitals
    std::string now;
    DOSGETCURRENTDIRECTORY(now);
    EXPECT_EQ(std::filesystem::path(now), std::filesystem::path(dir.path + "/SUB"));
    EXPECT_EQ(SETDRIVEANDDIR("NOSUCH"), 0);
    DOSGETCURRENTDIRECTORY(now);
    EXPECT_EQ(std::filesystem::path(now), std::filesystem::path(dir.path + "/SUB"));
    // The list shows the way up and the subdirectory, and files only when asked.
    writeAll(dir.path + "/SUB/a.txt", "x");
    const auto withFiles = LISTCURRENTDIRECTORY("*.*", true);
    const auto dirsOnly = LISTCURRENTDIRECTORY("*.*", false);
    auto has = [](const std::vector<DirEntry>& v, const std::string& t) {
        return std::any_of(v.begin(), v.end(), [&](const DirEntry& e) { return e.text == t; });
    };
    EXPECT_TRUE(has(withFiles, "[DEEPER]") && has(withFiles, "[..]") && has(withFiles, "a.txt"));
    EXPECT_TRUE(has(dirsOnly, "[DEEPER]") && !has(dirsOnly, "a.txt"));
    std::string target;
    // The brackets of the list text tell the kind, and target receives the bare name: DEEPER
    // without brackets, or C: from [-c-].
    EXPECT_EQ(DIRENTRYKIND("[DEEPER]", target), DirEntryKind::Directory);
    EXPECT_EQ(target, "DEEPER");
    EXPECT_EQ(DIRENTRYKIND("[-c-]", target), DirEntryKind::Drive);
    EXPECT_EQ(target, "C:");
    EXPECT_EQ(DIRENTRYKIND("A.TXT", target), DirEntryKind::File);
    DOSSETCURRENTDIRECTORY(before);
}
