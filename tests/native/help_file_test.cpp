/*
 * Feeds help text to the parser, as strings and as files, and checks the topics, the index order
 * and the error messages that come back. A good text fills a HelpFile, on which the lookups then
 * work; a refused one leaves it empty and sets an error. The inputs go from a small text with the
 * layout rules, over malformed and damaged ones, to the help file in the source tree, which is
 * held against the list of context constants in both directions. The source tree must therefore be
 * there when the tests run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "platform/help/help_contexts.h"
#include "platform/help/help_file.h"

namespace fs = std::filesystem;

namespace {

std::string sourcePath(const std::string& relative) {
    std::string root = VL_SOURCE_DIR;
#ifdef _WIN32
    if (!root.empty() && root[0] == '/') root = "Z:" + root;  // the Linux root under Wine
#endif
    return root + "/" + relative;
}

const std::string kShippedHelp = sourcePath("src/resources/help/velantrw_help.txt");

// A file that cannot be opened gives an empty string, so a caller has to check for that before it
// relies on the bytes.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
public:
    TempDir() {
        // The random number keeps test programs that run at the same time out of each other's
        // directory.
        path_ = fs::temp_directory_path() / ("vl-help-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // The stream is a temporary and is closed before the path is returned, so the result can go
    // straight into LOADHELPFILE. Binary mode keeps the line ends as given on Windows too.
    std::string write(const std::string& name, const std::string& content) const {
        const fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

}  // namespace

TEST(HelpText, ParagraphsJoinAndIndentedLinesStandAlone) {
    // CRLF, LF and a last line without an end are mixed on purpose. A ".;" line drops out even
    // inside a paragraph, and two periods at the start of a line stand for one that belongs to the
    // text.
    const std::string text =
        ".help Velantrix! Help\r\n"
        ".; comments go anywhere\r\n"
        "\r\n"
        ".topic 10 Main Window   \r\n"
        "\r\n"
        "The main window lists\r\n"
        "  \r\n"  // blanks only: an empty line
        "\r\n"
        "messages, newest\r\n"
        "first.   \r\n"
        ".; not part of the text\r\n"
        " Enter\tread\r\n"
        "\tEsc\tback\r\n"
        "After the table.\r\n"
        "..LST files are lists.\r\n"
        "\r\n"
        "\r\n"
        ".topic 0 Zero\n"
        "Lowest context.\n"
        ".topic 4294967295 Highest\n"
        "Highest context.";  // no line break at the end
    HelpFile file;
    std::string error;
    ASSERT_EQ(PARSEHELPTEXT(text, file, error), 1) << error;
    EXPECT_EQ(file.title, "Velantrix! Help");
    ASSERT_EQ(file.topics.size(), 3u);
    EXPECT_EQ(file.topics[0].context, 10u);
    EXPECT_EQ(file.topics[0].title, "Main Window");
    // "messages, newest" and "first." join with one blank. The two blank lines before them become
    // one empty line, and those at the start and end of the topic vanish. Lines that begin with a
    // blank or tab keep their tabs and stand alone, so "After the table." starts anew and takes
    // ".LST files are lists." behind it.
    EXPECT_EQ(file.topics[0].text,
              "The main window lists\n"
              "\n"
              "messages, newest first.\n"
              " Enter\tread\n"
              "\tEsc\tback\n"
              "After the table. .LST files are lists.");
    // Topics stay in the order of the text: context 0 comes after 10.
    EXPECT_EQ(file.topics[1].context, 0u);
    EXPECT_EQ(file.topics[1].text, "Lowest context.");
    EXPECT_EQ(file.topics[2].context, 4294967295u);
    EXPECT_EQ(file.topics[2].text, "Highest context.");
}

TEST(HelpText, MalformedTextIsRefusedWithItsLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* errorStart;  // where the message begins: the line it names
        const char* errorHas;
    };
    const std::string head = ".help T\n.topic 10 A\ntext\n";
    const Case cases[] = {
        {"empty", "", "The help file is empty", ""},
        {"no title line", "Some text\n", "Line 1:", ".help"},
        {"title word glued", ".helpT\n", "Line 1:", ".help"},
        {"title missing", ".help   \n.topic 1 A\nx\n", "Line 1:", "title"},
        {"no topics", ".help T\n.; only a comment\n\n", "The help file has no topics", ""},
        {"text before a topic", ".help T\nstray\n", "Line 2:", "before the first"},
        {"topic without text", ".help T\n.topic 10 A\n\n.topic 11 B\nx\n", "Line 2:", "topic 10 has no text"},
        {"last topic without text", head + ".topic 11 B\n", "Line 4:", "topic 11 has no text"},
        {"second topic for a context", head + ".topic 10 B\nx\n", "Line 4:", "already has a topic (line 2)"},
        {"context not a number", ".help T\n.topic ten A\nx\n", "Line 2:", "context number"},
        {"context too large", ".help T\n.topic 4294967296 A\nx\n", "Line 2:", "context number"},
        {"context of 11 digits", ".help T\n.topic 00000000010 A\nx\n", "Line 2:", "context number"},
        {"context glued to title", ".help T\n.topic 10A\nx\n", "Line 2:", "followed by a blank"},
        {"topic without title", ".help T\n.topic 10   \nx\n", "Line 2:", "title"},
        {"title too long", ".help T\n.topic 10 " + std::string(HELP_MAX_TITLE + 1, 'x') + "\nx\n",
         "Line 2:", "too long"},
        {"text too long", ".help T\n.topic 10 A\n" + std::string(HELP_MAX_TOPIC_TEXT + 1, 'x') + "\n",
         "Line 3:", "too long"},
        {"unknown command", head + ".topics 11 B\n", "Line 4:", "unknown command \".topics\""},
        {"lone period", head + ".\n", "Line 4:", "unknown command"},
        {"second title line", head + ".help U\n", "Line 4:", "first line"},
        {"control character", head + "a\x01" "b\n", "Line 4:", "control character"},
        {"NUL byte", head + std::string("a\0b\n", 4), "Line 4:", "control character"},
        {"carriage return inside a line", head + "a\rb\n", "Line 4:", "control character"},
    };
    for (const Case& c : cases) {
        HelpFile file;
        // Old contents are put in first, so that the last check of the loop proves a refused text
        // clears them.
        file.title = "left over";
        file.topics.push_back(HelpTopic{1, "old", "old"});
        std::string error;
        EXPECT_EQ(PARSEHELPTEXT(c.text, file, error), 0) << c.what;
        // rfind with position 0 matches at the start only, so this asks whether the message begins
        // with the expected words.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(file.title.empty() && file.topics.empty()) << c.what;
    }
}

TEST(HelpText, DamagedCopiesOfTheHelpFileNeverCrashTheParser) {
    const std::string good = readAll(kShippedHelp);
    // An unreadable file would give an empty string, and both loops below would then pass without
    // a single check.
    ASSERT_FALSE(good.empty());
    // Either result is right for a damaged text, but it must agree with the rest: 1 comes with
    // topics, 0 with an error message.
    auto check = [](const std::string& text, const std::string& what) {
        HelpFile file;
        std::string error;
        const int r = PARSEHELPTEXT(text, file, error);
        if (r == 1) {
            EXPECT_FALSE(file.topics.empty()) << what;
        } else {
            EXPECT_EQ(r, 0) << what;
            EXPECT_FALSE(error.empty()) << what;
        }
    };
    // Cut short anywhere (a half-written or truncated file) ...
    for (std::size_t n = 0; n < good.size(); n += 37) check(good.substr(0, n), "cut at " + std::to_string(n));
    // ... or with a byte damaged.
    for (std::size_t i = 0; i < good.size(); i += 53) {
        for (char bad : {'\0', '.', '\n', '\r', '\xFF'}) {
            // A fresh copy each time, so that just one byte differs from the good text.
            std::string text = good;
            text[i] = bad;
            check(text, "byte " + std::to_string(i));
        }
    }
}

TEST(HelpText, TopicsAreFoundByContextAndIndexedByTitle) {
    HelpFile file;
    std::string error;
    ASSERT_EQ(PARSEHELPTEXT(".help T\n"
                            ".topic 30 beta\nb\n"
                            ".topic 20 Alpha\na\n"
                            ".topic 10 ALPHA\nA\n"
                            ".topic 40 Alphabet\nab\n",
                            file, error),
              1)
        << error;
    ASSERT_NE(FINDHELPTOPIC(file, 20), nullptr);
    EXPECT_EQ(FINDHELPTOPIC(file, 20)->title, "Alpha");
    // 25 lies between two contexts that exist; the lookup takes no nearest match.
    EXPECT_EQ(FINDHELPTOPIC(file, 25), nullptr);
    // Alpha (20) and ALPHA (10) count as the same title, so the lower context goes first although
    // it stands later in the text. Alphabet (40) follows as the longer word, then beta (30).
    std::vector<std::uint32_t> order;
    for (const HelpTopic* t : HELPINDEX(file)) order.push_back(t->context);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{10, 20, 40, 30}));  // case ignored, ties by context
}

TEST(HelpFileLoad, ReadsAFileAndTellsMissingDamagedAndOversizedApart) {
    TempDir dir;
    HelpFile file;
    std::string error;

    EXPECT_EQ(LOADHELPFILE(dir.write("good.hlp", ".help T\n.topic 10 A\ntext\n"), file, error), 1) << error;
    EXPECT_EQ(file.topics.size(), 1u);

    // -1 stands for a file that cannot be read, 0 for one that was read and refused. The same
    // HelpFile is used again, so the topic of the good file must be gone.
    EXPECT_EQ(LOADHELPFILE(dir.path() + "/missing.hlp", file, error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(file.topics.empty());

    EXPECT_EQ(LOADHELPFILE(dir.path(), file, error), -1) << "a directory is no help file";

    EXPECT_EQ(LOADHELPFILE(dir.write("bad.hlp", "MZ\x90\x00binary"), file, error), 0);
    EXPECT_EQ(error.rfind("Line 1:", 0), 0u) << error;

    // The two lines in front take the file over HELP_MAX_FILE. The error has to speak of the size,
    // not of a line in the text.
    const std::string big = ".help T\n.topic 10 A\n" + std::string(HELP_MAX_FILE, 'x') + "\n";
    EXPECT_EQ(LOADHELPFILE(dir.write("big.hlp", big), file, error), 0);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// The program's help file must answer every context the program opens it at, and
// hold no topic for a context nobody uses (a mistyped number).
TEST(ShippedHelpFile, HasATopicForEveryContextAndNoOther) {
    HelpFile file;
    std::string error;
    ASSERT_EQ(LOADHELPFILE(kShippedHelp, file, error), 1) << kShippedHelp << ": " << error;

    // Gathers the contexts of the constants for the way back: the last loop looks for topics that
    // have none.
    std::set<std::uint32_t> known;
    for (const HelpContextName& c : HELP_CONTEXTS) {
        EXPECT_TRUE(known.insert(c.context).second) << c.name << " repeats context " << c.context;
        const HelpTopic* topic = FINDHELPTOPIC(file, c.context);
        if (!topic) {
            ADD_FAILURE() << c.name << " (" << c.context << ") has no help topic";
            // The check below reads through topic, which is null here.
            continue;
        }
        EXPECT_EQ(topic->text.find("TODO"), std::string::npos) << c.name;
    }
    for (const HelpTopic& t : file.topics)
        EXPECT_TRUE(known.count(t.context)) << "topic " << t.context << " \"" << t.title
                                            << "\" has no context constant";
}
