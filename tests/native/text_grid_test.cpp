#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {

// Stops at the last non-empty line, so empty lines inside the text appear in the result but those
// after it do not.
std::vector<std::string> gridLines(const MESSAGETEXT& t) {
    std::vector<std::string> out;
    const int n = COUNTMESSAGELINES(t);
    for (int i = 0; i < n; ++i) out.emplace_back(t[static_cast<std::size_t>(i)].data());
    return out;
}

// The grid starts zeroed, so a line shorter than its cell is already ended by a NUL and unnamed
// lines are empty.
MESSAGETEXT gridOf(const std::vector<std::string>& lines) {
    MESSAGETEXT t{};
    for (std::size_t i = 0; i < lines.size(); ++i) std::strncpy(t[i].data(), lines[i].c_str(), TEXT_LINE_CHARS);
    return t;
}

// Numbers below 10 get a leading zero, so up to 99 each word has six letters and n words take 7n -
// 1 columns: words(1, 10) is 69 long.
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
    // A trailing blank joins a visual line to the next before wrapping. In the editor's width
    // case, 5 and 7 words flow together: ten words and a blank fill 70 columns, and the other two
    // go on with "end". The word of 100 is cut at 76, and its other 24 letters share a line with
    // "tail".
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
        // Looks at every cell's last byte, because the comparison above reads C strings and would
        // not show a lost NUL in a line past the text.
        for (const TEXTLINE& line : t) ASSERT_EQ(line.back(), '\0') << c.what;
    }
}

TEST(LinesToGrid, TextBeyondThreeHundredLinesIsDropped) {
    std::vector<std::string> visual(310, "x");
    // Index 299 is the 300th line, the last one with room; the ten after it have to vanish.
    visual[299] = "last kept";
    MESSAGETEXT t{};
    MESSAGELINESTOBUFFER(visual, t);
    EXPECT_EQ(COUNTMESSAGELINES(t), 300);
    EXPECT_STREQ(t[299].data(), "last kept");

    // A visual line far longer than any editor shows still stays inside the grid.
    const std::string huge(40000, 'z');
    // 40000 letters would need 527 lines of 76, so the cut at 300 comes in the middle of one word
    // and every line is full.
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
    // A trailing blank joins only to a following line that has text. Before an empty line, "one "
    // keeps its blank and still ends in CR LF; on the last line the blanks are dropped, so "last
    // " gives "last".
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
    // Fills the whole cell, the byte for the NUL included, so the reader has to stop by count.
    std::memset(t[0].data(), 'q', TEXT_LINE_CELL);
    std::string out;
    MESSAGEBUFFERTOTEXT(t, out);
    EXPECT_EQ(out, std::string(76, 'q') + "\r\n");
}

TEST(GridToText, WrappingThenJoiningGivesTheParagraphsBack) {
    // Forty words are 279 characters and wrap into four lines of ten. The blank left at the end of
    // the first three lets the join restore the paragraph exactly.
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
    // Positions outside 0 to 299 must leave every byte alone, which is why the whole grid is
    // compared.
    INSERTBLANKLINE(t, 300);
    INSERTBLANKLINE(t, -1);
    EXPECT_EQ(std::memcmp(t.data(), before.data(), sizeof t), 0);
}

TEST(CountMessageLines, LastNonEmptyLine) {
    MESSAGETEXT t{};
    EXPECT_EQ(COUNTMESSAGELINES(t), 0);
    // The count is the index of the last line with text plus one, so the 299 empty lines before it
    // count too.
    std::strcpy(t[299].data(), "x");
    EXPECT_EQ(COUNTMESSAGELINES(t), 300);
    MESSAGETEXT u{};
    std::strcpy(u[20].data(), "x");
    EXPECT_EQ(COUNTMESSAGELINES(u), 21);
}

TEST(GridLine, TextAndSetLineStayInsideTheCell) {
    TEXTLINE line;
    line.fill('x');
    EXPECT_EQ(lineText(line), std::string(76, 'x')) << "a cell without its NUL ends after 76";
    setLine(line, "short");
    EXPECT_EQ(lineText(line), "short");
    // The remainder of the cell must be zeroed, not just ended after "short", or bytes of the old
    // text would stay in the record.
    for (std::size_t i = 5; i < TEXT_LINE_CELL; ++i) ASSERT_EQ(line[i], '\0') << "byte " << i << " of the old text";
    setLine(line, std::string(100, 'y'));
    EXPECT_EQ(lineText(line), std::string(76, 'y'));
    EXPECT_EQ(line.back(), '\0');
    setLine(line, "");
    EXPECT_EQ(lineText(line), "");
}

TEST(CopyListWriter, ItemsFillLinesThenGoOnInTheNextOne) {
    const std::string a70(70, 'a'), l100(100, 'L');
    struct Case {
        const char* what;
        std::vector<std::string> grid;
        int line;
        bool insert;
        std::vector<std::string> items;
        std::vector<std::string> expected;
    };
    // "TO: ", 70 letters and ", " make 4 + 70 + 2 = 76, which still fits. An item longer than a
    // line starts on a fresh line unless the current one is empty; its last 24 letters then leave
    // room for ", CAROL" behind them.
    const std::vector<Case> cases = {
        {"items share a line while they fit", {"TO: ", "", "body"}, 0, true, {"BOB, ", "CAROL"},
         {"TO: BOB, CAROL", "", "body"}},
        {"a line filled to 76 exactly takes the item", {"TO: "}, 0, true, {a70 + ", "}, {"TO: " + a70 + ", "}},
        {"an item that does not fit starts an inserted line", {"TO: ", "", "body"}, 0, true, {a70 + ", ", "BOB"},
         {"TO: " + a70 + ", ", "BOB", "", "body"}},
        {"without insert the next line is cleared and used", {"text", "", "CC: " + a70, "stale"}, 2, false,
         {"BOB"}, {"text", "", "CC: " + a70, "BOB"}},
        {"an item longer than a line fills lines of its own", {"TO: "}, 0, true, {"BOB, ", l100 + ", ", "CAROL"},
         {"TO: BOB, ", l100.substr(0, 76), l100.substr(76) + ", CAROL"}},
        {"a longer item at the start of a line begins there", {"", "body"}, 0, true, {l100},
         {l100.substr(0, 76), l100.substr(76), "body"}},
    };
    for (const Case& c : cases) {
        MESSAGETEXT t = gridOf(c.grid);
        // The writer goes on behind the text already in the given line, so the "TO: " or "CC: "
        // label stays in front.
        CopyListWriter writer(t, c.line, c.insert);
        for (const std::string& item : c.items) ASSERT_TRUE(writer.put(item)) << c.what;
        EXPECT_EQ(gridLines(t), c.expected) << c.what;
    }
}

TEST(CopyListWriter, StopsAtTheLastLineOfTheGrid) {
    for (const bool insert : {false, true}) {
        MESSAGETEXT t{};
        std::strcpy(t[298].data(), "text");
        // The line holds 74 characters, which leaves two columns for the three of BOB, and there
        // is no line after it. The refusal must come before any insert shifts the grid.
        setLine(t[299], "CC: " + std::string(70, 'c'));
        const MESSAGETEXT before = t;
        CopyListWriter writer(t, 299, insert);
        EXPECT_FALSE(writer.put("BOB")) << insert;
        EXPECT_EQ(std::memcmp(t.data(), before.data(), sizeof t), 0) << "nothing written past line 299";

        // A long item keeps what fitted in the last line.
        t = MESSAGETEXT{};
        CopyListWriter last(t, 299, insert);
        // False here means that the item is incomplete, not that nothing was written: 76 of its
        // 100 letters are in the line.
        EXPECT_FALSE(last.put(std::string(100, 'L'))) << insert;
        EXPECT_EQ(lineText(t[299]), std::string(76, 'L'));
        EXPECT_EQ(COUNTMESSAGELINES(t), 300);
        EXPECT_EQ(t[298][0], '\0');
    }
}
