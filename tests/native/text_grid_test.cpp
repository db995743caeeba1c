#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {

std::vector<std::string> gridLines(const MESSAGETEXT& t) {
    std::vector<std::string> out;
    const int n = COUNTMESSAGELINES(t);
    for (int i = 0; i < n; ++i) out.emplace_back(t[static_cast<std::size_t>(i)].data());
    return out;
}

MESSAGETEXT gridOf(const std::vector<std::string>& lines) {
    MESSAGETEXT t{};
    for (std::size_t i = 0; i < lines.size(); ++i) std::strncpy(t[i].data(), lines[i].c_str(), TEXT_LINE_CHARS);
    return t;
}

std::string words(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) {
        if (!s.empty()) s += ' ';
        s += "word" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    }
    return s;
}

}  // namespace

TEST(LinesToGrid, WordWrapAtSeventySixColumns) {
    const std::string w100(100, 'w'), w76(76, 'v');
    struct Case {
        const char* what;
        std::vector<std::string> visual;
        std::vector<std::string> grid;
    };
    const std::vector<Case> cases = {
        {"two typed lines", {"Hello", "World"}, {"Hello", "World"}},
        // 10 six-letter words and their blanks take 70 columns; the 11th would need 77.
        {"a long paragraph", {words(1, 20)}, {words(1, 10) + " ", words(11, 20)}},
        {"a wrapped visual line joins the next", {"abc ", "def"}, {"abc def"}},
        {"wrapped lines of the editor's own width", {words(1, 5) + " ", words(6, 12) + " ", "end"},
         {words(1, 10) + " ", words(11, 12) + " end"}},
        {"an empty editor line", {"one", "", "two"}, {"one", "", "two"}},
        {"a word of more than 76", {w100 + " tail"}, {w100.substr(0, 76), w100.substr(76) + " tail"}},
        {"a word of exactly 76 then more", {w76 + " next"}, {w76, "next"}},
        {"a word of exactly 76 at a hard break", {w76, "next"}, {w76, "next"}},
        {"blanks before a hard break stay", {"end   ", "x"}, {"end   x"}},
        {"a bare LF is a line break", {"a\nb"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        MESSAGETEXT t{};
        MESSAGELINESTOBUFFER(c.visual, t);
        EXPECT_EQ(gridLines(t), c.grid) << c.what;
        for (const TEXTLINE& line : t) ASSERT_EQ(line.back(), '\0') << c.what;
    }
}

TEST(LinesToGrid, TextBeyondThreeHundredLinesIsDropped) {
    std::vector<std::string> visual(310, "x");
    visual[299] = "last kept";
    MESSAGETEXT t{};
    MESSAGELINESTOBUFFER(visual, t);
    EXPECT_EQ(COUNTMESSAGELINES(t), 300);
    EXPECT_STREQ(t[299].data(), "last kept");

    // A visual line far longer than any editor shows still stays inside the grid.
    const std::string huge(40000, 'z');
    MESSAGETEXT u{};
    MESSAGELINESTOBUFFER(std::vector<std::string>{huge}, u);
    EXPECT_EQ(COUNTMESSAGELINES(u), 300);
    for (const TEXTLINE& line : u) ASSERT_EQ(std::strlen(line.data()), 76u);
}

TEST(GridToText, LinesJoinAtTrailingSpacesAndEndWithCrLf) {
    struct Case {
        const char* what;
        std::vector<std::string> grid;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"two paragraphs", {"Hello", "World"}, "Hello\r\nWorld\r\n"},
        {"a wrapped line", {"The quick brown ", "fox"}, "The quick brown fox\r\n"},
        {"an empty line between", {"one", "", "two"}, "one\r\n\r\ntwo\r\n"},
        {"an empty line after a wrapped one", {"one ", "", "two"}, "one \r\n\r\ntwo\r\n"},
        {"trailing spaces at the end", {"first", "last   "}, "first\r\nlast\r\n"},
        {"leading empty lines", {"", "", "x"}, "\r\n\r\nx\r\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        MESSAGEBUFFERTOTEXT(gridOf(c.grid), out);
        EXPECT_EQ(out, c.text) << c.what;
    }
    // A cell without its NUL gives 76 characters, no more.
    MESSAGETEXT t{};
    std::memset(t[0].data(), 'q', TEXT_LINE_CELL);
    std::string out;
    MESSAGEBUFFERTOTEXT(t, out);
    EXPECT_EQ(out, std::string(76, 'q') + "\r\n");
}

TEST(GridToText, WrappingThenJoiningGivesTheParagraphsBack) {
    const std::string para = words(1, 40);
    MESSAGETEXT t{};
    MESSAGELINESTOBUFFER(std::vector<std::string>{para, "", "short"}, t);
    std::string out;
    MESSAGEBUFFERTOTEXT(t, out);
    EXPECT_EQ(out, para + "\r\n\r\nshort\r\n");
}

TEST(InsertBlankLine, LinesMoveDownAndTheLastIsLost) {
    MESSAGETEXT t{};
    for (std::size_t i = 0; i < TEXT_LINES; ++i) std::snprintf(t[i].data(), TEXT_LINE_CELL, "L%zu", i);
    INSERTBLANKLINE(t, 0);
    EXPECT_EQ(t[0][0], '\0');
    EXPECT_STREQ(t[1].data(), "L0");
    EXPECT_STREQ(t[299].data(), "L298");
    INSERTBLANKLINE(t, 299);
    EXPECT_EQ(t[299][0], '\0');
    EXPECT_STREQ(t[298].data(), "L297");
    const MESSAGETEXT before = t;
    INSERTBLANKLINE(t, 300);
    INSERTBLANKLINE(t, -1);
    EXPECT_EQ(std::memcmp(t.data(), before.data(), sizeof t), 0);
}

TEST(CountMessageLines, LastNonEmptyLine) {
    MESSAGETEXT t{};
    EXPECT_EQ(COUNTMESSAGELINES(t), 0);
    std::strcpy(t[299].data(), "x");
    EXPECT_EQ(COUNTMESSAGELINES(t), 300);
    MESSAGETEXT u{};
    std::strcpy(u[20].data(), "x");
    EXPECT_EQ(COUNTMESSAGELINES(u), 21);
}
