/*
 * Checks the list of recipients that ADDCOPYLIST writes into the text of a message: TO above it,
 * CC below it, BCC nowhere. Each test fills a grid with gridOf(), lets the call change it in place
 * and reads the lines back. With more than 30 recipients, or a text of more than 297 lines, a
 * single summary line replaces the list, and a text that fills all 300 lines stays as it is.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/delivery.h"
#include "delivery_fixture.h"
#include "store/record_ops.h"

namespace {
std::vector<std::string> linesOf(const MESSAGETEXT& t) {
    std::vector<std::string> out;
    // Empty lines within the text are returned as well, so the expected lists can check the
    // spacing and also catch lines added at the end.
    for (int i = 0; i < COUNTMESSAGELINES(t); ++i) out.emplace_back(FIELDTEXT(t[i].data(), TEXT_LINE_CHARS));
    return out;
}

struct CopyListCase {
    const char* name;
    // The number is the kind of recipient: 0 for TO, 1 for CC, 2 for BCC.
    std::vector<std::pair<std::string, int>> recipients;
    std::vector<std::string> text;
    std::vector<std::string> expected;
};
}  // namespace

TEST(CopyList, NamesToAboveAndCcBelowButNeverBcc) {
    // The lengths are chosen to fill a line exactly. "TO: " takes 4 characters and four addresses
    // of 16, each with a comma and a space, take 72, which makes 76. The fifth address then has to
    // start a new line.
    const std::string a15(15, 'A'), b16(16, 'B');
    const std::string longName(100, 'L');
    const CopyListCase cases[] = {
        {"two TO recipients share line 0, one empty line follows",
         {{"BOB", 0}, {"HEIDI @ SALES", 0}},
         {"Hello", "World"},
         {"TO: BOB, HEIDI @ SALES", "", "Hello", "World"}},
        {"CC recipients stand one empty line below the text",
         {{"BOB", 0}, {"CAROL", 1}, {"KEN @ LAB", 1}},
         {"one", "two"},
         {"TO: BOB", "", "one", "two", "", "CC: CAROL, KEN @ LAB"}},
        {"CC alone: no TO lines above",
         {{"CAROL", 1}, {"KEN @ LAB", 1}},
         {"text"},
         {"text", "", "CC: CAROL, KEN @ LAB"}},
        {"BCC recipients only: no list at all",
         {{"BOB", 2}, {"CAROL", 2}},
         {"secret"},
         {"secret"}},
        {"a BCC recipient among others is not named",
         {{"BOB", 0}, {"KEN @ LAB", 2}, {"CAROL", 1}},
         {"x"},
         {"TO: BOB", "", "x", "", "CC: CAROL"}},
        {"addresses that do not fit go on at column 0 of an inserted line",
         {{a15 + "1", 0}, {a15 + "2", 0}, {a15 + "3", 0}, {a15 + "4", 0}, {b16, 0}},
         {"body"},
         {"TO: " + a15 + "1, " + a15 + "2, " + a15 + "3, " + a15 + "4, ", b16, "", "body"}},
        {"an address longer than a line is split after 76 characters",
         {{"BOB", 0}, {longName, 0}, {"CAROL", 0}},
         {"body"},
         {"TO: BOB, ", longName.substr(0, 76), longName.substr(76) + ", CAROL", "", "body"}},
    };
    for (const CopyListCase& c : cases) {
        MESSAGETEXT text = gridOf(c.text);
        ADDCOPYLIST(recipientsOf(c.recipients), text);
        EXPECT_EQ(linesOf(text), c.expected) << c.name;
    }
}

TEST(CopyList, SummaryForManyRecipientsOrALongText) {
    ScriptedUi ui;
    // 31 recipients, BCC included in the count: the line after one empty line.
    std::vector<std::pair<std::string, int>> many;
    // The kinds take turns, giving 11 TO, 10 CC and 10 BCC recipients. One fewer would bring back
    // the list.
    for (int i = 0; i < 31; ++i) many.emplace_back("USER" + std::to_string(i), i % 3);
    MESSAGETEXT text = gridOf({"a", "b"});
    ADDCOPYLIST(recipientsOf(many), text);
    EXPECT_EQ(linesOf(text), (std::vector<std::string>{"a", "b", "", "Copies of this message were sent to 31 users."}));

    // 30 recipients still get the list.
    many.pop_back();
    text = gridOf({"a"});
    ADDCOPYLIST(recipientsOf(many), text);
    EXPECT_EQ(DeliveryTest::line(text, 0).substr(0, 4), "TO: ");

    const auto two = recipientsOf({{"BOB", 0}, {"CAROL", 0}});
    struct LongText { int lines; int summaryAt; };
    // A text of 298 lines ends at index 297, so an empty line and the summary at 299 just fit.
    // With 299 lines the summary follows directly, and with 300 there is no room (-1). At 297 the
    // list itself is still written (-2).
    for (const LongText& c : {LongText{298, 299}, LongText{299, 299}, LongText{300, -1}, LongText{297, -2}}) {
        const std::vector<std::string> body = numberedLines(c.lines);
        text = gridOf(body);
        ADDCOPYLIST(two, text);
        if (c.summaryAt == -2) {  // short enough for the list
            EXPECT_EQ(DeliveryTest::line(text, 0), "TO: BOB, CAROL");
            continue;
        }
        // Whether or not a summary was added, the text itself must not have moved or changed.
        for (int i = 0; i < c.lines; ++i) ASSERT_EQ(DeliveryTest::line(text, i), body[i]) << c.lines;
        if (c.summaryAt >= 0) {
            EXPECT_EQ(DeliveryTest::line(text, c.summaryAt), "Copies of this message were sent to 2 users.") << c.lines;
        }
        EXPECT_EQ(COUNTMESSAGELINES(text), c.summaryAt >= 0 ? 300 : c.lines);
    }
}

TEST(CopyList, StopsWhereTheGridEnds) {
    // A full list above a text that nearly fills the grid: the list's own lines and
    // the text pushed off the end are lost, nothing is written past line 299.
    std::vector<std::pair<std::string, int>> recipients;
    // An address of 200 characters needs three lines, of 76, 76 and 48. The 15 TO addresses thus
    // want 45 lines where the text leaves 3 free, while 30 recipients are still few enough for a
    // list.
    for (int i = 0; i < 30; ++i) recipients.emplace_back(std::string(200, static_cast<char>('A' + i % 26)), i % 2);
    MESSAGETEXT text = gridOf(numberedLines(297));
    ADDCOPYLIST(recipientsOf(recipients), text);
    EXPECT_EQ(COUNTMESSAGELINES(text), 300);
    // The whole cell is read, not just its first TEXT_LINE_CHARS characters, so a line written too
    // long would be noticed.
    for (const TEXTLINE& l : text) EXPECT_LE(FIELDTEXT(l.data(), TEXT_LINE_CELL).size(), TEXT_LINE_CHARS);
    // The first address does not fit behind the label and starts on the next line, which leaves
    // the label alone.
    EXPECT_EQ(DeliveryTest::line(text, 0), "TO: ");
    // The text moved down by the TO list; its end fell off.
    EXPECT_EQ(DeliveryTest::line(text, 299).substr(0, 5), "line ");
}
