/*
 * Does the arithmetic of a scrolling list on a plain state struct, without drawing. A vertical
 * request becomes a step for sel, top follows, and the result tells the caller how far to scroll.
 * LISTSETCOUNT keeps sel within last, which the clamp in LISTVSCROLL relies on.
 */
#include "shell/message_list.h"

#include <algorithm>

ListVScrollResult LISTVSCROLL(MessageListState& s, ListVScroll request, int thumb) {
    ListVScrollResult r;
    int step = 0;
    bool pageDown = false;
    switch (request) {
    case ListVScroll::LineUp: step = -1; break;
    case ListVScroll::LineDown: step = 1; break;
    case ListVScroll::PageUp: step = s.rows ? -s.rows : -1; break;
    case ListVScroll::PageDown:
        pageDown = true;
        // With rows 10, last 99 and top 0, sel 0 goes to 10 but sel 4 only to 5; either way the
        // new sel becomes the top row.
        if (s.sel == s.top) {
            step = s.rows ? s.rows : 1;
        } else if (s.sel + s.rows < s.last) {
            s.top = s.sel;
            step = 1;
        } else {
            // Within the last page: go to the last message.
            step = s.last - s.sel;
        }
        break;
    case ListVScroll::Thumb: step = thumb - s.sel; break;
    case ListVScroll::Top: step = -s.sel; break;
    case ListVScroll::Bottom: step = s.last - s.sel; break;
    case ListVScroll::Other: break;
    }
    step = std::clamp(step, -s.sel, s.last - s.sel);
    if (step == 0) return r;

    r.moved = true;
    r.oldSel = s.sel;
    s.sel += step;
    int k = 0;
    while (s.top + s.rows - 1 < s.sel) {
        ++s.top;
        ++k;
    }
    if (k == 0) {
        while (s.sel < s.top) {
            --s.top;
            --k;
        }
    }
    if (pageDown) {
        // Top stops where the last message sits in the bottom row, or at 0 for a short list.
        s.top = std::max(0, std::min(s.sel, s.last - s.rows + 1));
        k = s.rows + 1;
    }
    r.k = k;
    return r;
}

int LISTHSCROLL(MessageListState& s, ListHScroll request, int thumb) {
    int t = 0;
    switch (request) {
    case ListHScroll::LineLeft:
    case ListHScroll::PageLeft: t = -15; break;
    case ListHScroll::LineRight:
    case ListHScroll::PageRight: t = 15; break;
    case ListHScroll::Thumb: t = thumb - s.hpos; break;
    case ListHScroll::Leftmost: t = -s.hpos; break;
    case ListHScroll::Other: break;
    }
    t = std::clamp(t, -s.hpos, s.hmax - s.hpos);
    s.hpos += t;
    return t;
}

void LISTSETCOUNT(MessageListState& s, int count) {
    s.count = std::max(0, count);
    s.last = s.count ? s.count - 1 : 0;
    s.sel = std::min(s.sel, s.last);
    if (s.top + s.rows < s.sel) s.top = s.sel;
    if (s.sel < s.top) s.top = s.sel;
    s.hpos = std::min(s.hpos, s.hmax);
}

int LISTHMAX(int clientWidth, int charWidth) {
    if (charWidth <= 0) return 0;
    // Width 640 at 8 per character gives 320 / 8 + 2 = 42; a wide window can make this negative,
    // hence the floor at 0.
    const int v = (120 * charWidth - clientWidth) / charWidth + 2;
    return v < 0 ? 0 : v;
}

void LISTPAINTROWS(const MessageListState& s, int paintTop, int paintBottom, int lh, int& first,
                   int& end) {
    if (lh <= 0) {
        first = end = 0;
        return;
    }
    // The heading takes the first line, hence the - 1: with lh 16 and top 5, paintTop 32 starts at
    // row 6.
    first = std::max(s.top, s.top + paintTop / lh - 1);
    end = std::min(s.count, s.top + paintBottom / lh + 1);
}

int LISTROWATY(const MessageListState& s, int y, int lh) {
    // A click on the heading gives top - 1.
    return lh > 0 ? y / lh + s.top - 1 : s.top;
}
