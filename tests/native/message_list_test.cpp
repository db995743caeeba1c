/*
 * Drives the message list's scroll state with scroll requests, clicks and paint areas, and checks
 * where the selection and the top row end up. Each test builds its state with list() and hands it
 * to the LIST calls, which change it in place. The horizontal and click tests carry one state
 * through several calls, so each expected value there depends on the position the call before it
 * left.
 */
#include <gtest/gtest.h>

#include "shell/message_list.h"

namespace {
MessageListState list(int count, int rows, int sel = 0, int top = 0) {
    MessageListState s;
    s.rows = rows;
    LISTSETCOUNT(s, count);
    // The position goes in after the count, because LISTSETCOUNT pulls sel and top back into the
    // list. Set here, they stay exactly as the test gives them.
    s.sel = sel;
    s.top = top;
    return s;
}
}  // namespace

TEST(MessageList, EmptyFolderNeverScrolls) {
    for (ListVScroll r : {ListVScroll::LineUp, ListVScroll::LineDown, ListVScroll::PageUp,
                          ListVScroll::PageDown, ListVScroll::Top, ListVScroll::Bottom,
                          ListVScroll::Thumb}) {
        MessageListState s = list(0, 10);
        EXPECT_FALSE(LISTVSCROLL(s, r, 3).moved);
        EXPECT_EQ(s.sel, 0);
        EXPECT_EQ(s.top, 0);
    }
}

TEST(MessageList, VerticalRequests) {
    // Thirty messages on ten rows allow a top of at most 30 - 10 = 20, so the last page stays
    // full. Bottom and a thumb at 99 therefore both end at selection 29 with top 20.
    struct Case {
        const char* what; int count, rows, sel, top; ListVScroll req; int thumb;
        bool moved; int sel2, top2, k;
    } cases[] = {
        {"down inside the page", 30, 10, 3, 0, ListVScroll::LineDown, 0, true, 4, 0, 0},
        {"down past the last row", 30, 10, 9, 0, ListVScroll::LineDown, 0, true, 10, 1, 1},
        {"up above the first row", 30, 10, 5, 5, ListVScroll::LineUp, 0, true, 4, 4, -1},
        {"up at the newest", 30, 10, 0, 0, ListVScroll::LineUp, 0, false, 0, 0, 0},
        {"page up", 30, 10, 15, 10, ListVScroll::PageUp, 0, true, 5, 5, -5},
        {"page up with no rows", 30, 0, 15, 15, ListVScroll::PageUp, 0, true, 14, 14, -1},
        {"page down from the top row", 30, 10, 0, 0, ListVScroll::PageDown, 0, true, 10, 10, 11},
        {"page down from inside", 30, 10, 4, 0, ListVScroll::PageDown, 0, true, 5, 5, 11},
        {"page down on the last page", 30, 10, 25, 20, ListVScroll::PageDown, 0, true, 29, 20, 11},
        {"page down near the end", 30, 10, 20, 20, ListVScroll::PageDown, 0, true, 29, 20, 11},
        {"bottom", 30, 10, 0, 0, ListVScroll::Bottom, 0, true, 29, 20, 20},
        {"top", 30, 10, 29, 20, ListVScroll::Top, 0, true, 0, 0, -20},
        {"thumb past the end", 30, 10, 0, 0, ListVScroll::Thumb, 99, true, 29, 20, 20},
        {"tracking", 30, 10, 3, 0, ListVScroll::Other, 0, false, 3, 0, 0},
    };
    for (const Case& c : cases) {
        MessageListState s = list(c.count, c.rows, c.sel, c.top);
        const ListVScrollResult r = LISTVSCROLL(s, c.req, c.thumb);
        EXPECT_EQ(r.moved, c.moved) << c.what;
        EXPECT_EQ(s.sel, c.sel2) << c.what;
        EXPECT_EQ(s.top, c.top2) << c.what;
        EXPECT_EQ(r.k, c.k) << c.what;
        if (r.moved) {
            EXPECT_EQ(r.oldSel, c.sel) << c.what;
        }
    }
}

TEST(MessageList, RefreshAfterDeletingKeepsTheSelectionInTheList) {
    MessageListState s = list(30, 10, 29, 20);
    // Selection 29 and top 20 both lie past the new last index 4, so each is cut to 4.
    LISTSETCOUNT(s, 5);
    EXPECT_EQ(s.sel, 4);
    EXPECT_EQ(s.top, 4);
    EXPECT_EQ(s.last, 4);
    // An empty folder gives 0 for all three, not the -1 that count minus one would yield.
    LISTSETCOUNT(s, 0);
    EXPECT_EQ(s.sel, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.last, 0);
}

TEST(MessageList, HorizontalRequestsStayWithinTheList) {
    MessageListState s = list(3, 10);
    s.hmax = LISTHMAX(80 * 8, 8);  // 80 of the 120 columns visible
    EXPECT_EQ(s.hmax, 42);
    EXPECT_EQ(LISTHSCROLL(s, ListHScroll::PageRight), 15);
    // The position is 15 after the page, so a thumb at 100 is cut to 42 and the result is the
    // distance moved, 42 - 15 = 27.
    EXPECT_EQ(LISTHSCROLL(s, ListHScroll::Thumb, 100), 27);
    EXPECT_EQ(s.hpos, 42);
    EXPECT_EQ(LISTHSCROLL(s, ListHScroll::LineRight), 0);
    EXPECT_EQ(LISTHSCROLL(s, ListHScroll::Leftmost), -42);
    EXPECT_EQ(LISTHSCROLL(s, ListHScroll::LineLeft), 0);
    EXPECT_EQ(LISTHMAX(200 * 8, 8), 0);  // wider than the list
}

TEST(MessageList, HomeGoesToTheFirstMessageAndTheLeftEdge) {
    MessageListState s = list(30, 10, 12, 5);
    s.hmax = 40;
    s.hpos = 5;
    EXPECT_TRUE(LISTVSCROLL(s, ListVScroll::Top).moved);
    EXPECT_EQ(LISTHSCROLL(s, ListHScroll::Leftmost), -5);
    EXPECT_EQ(s.sel, 0);
    EXPECT_EQ(s.hpos, 0);
}

TEST(MessageList, ClicksAndPaintRange) {
    const int lh = 16;
    MessageListState s = list(5, 10);
    // Below the last row: the scroll limits bring it back to the last message.
    LISTVSCROLL(s, ListVScroll::Thumb, LISTROWATY(s, 9 * lh + 3, lh));
    EXPECT_EQ(s.sel, 4);
    // On the heading row: one above the top, limited to the first message.
    LISTVSCROLL(s, ListVScroll::Thumb, LISTROWATY(s, 2, lh));
    EXPECT_EQ(s.sel, 0);

    int first = 0, end = 0;
    // The end is exclusive and limited by the count: five messages give 5, however many lines the
    // area covers.
    LISTPAINTROWS(s, 0, 11 * lh, lh, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 5);
    MessageListState big = list(100, 10, 0, 40);
    LISTPAINTROWS(big, 3 * lh, 5 * lh, lh, first, end);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(end, 46);
}
