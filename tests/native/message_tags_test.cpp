/*
 * Checks the tags a message list keeps for its folder, one per display index with 0 as the newest.
 * A MessageTags object holds nothing until start() gives it a size, follows the folder through
 * adjust() and gives its tags up on release() or when the folder shrinks. The helpers turn tags
 * into strings of "T" and "." and back, so each state can be compared at a glance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/message_tags.h"

namespace {
// Tags as a string, display index 0 first: "T" tagged, "." not.
std::string shown(const MessageTags& t) {
    std::string s;
    for (int p = 0; p < t.size(); ++p) s += t.tagged(p) ? 'T' : '.';
    return s;
}
MessageTags made(const std::string& marks) {
    MessageTags t;
    // A start with 0 messages must succeed as well, since the refresh test begins one case with an
    // empty folder.
    EXPECT_TRUE(t.start(static_cast<int>(marks.size())));
    for (int p = 0; p < static_cast<int>(marks.size()); ++p)
        if (marks[static_cast<std::size_t>(p)] == 'T') t.flip(p);
    return t;
}
}  // namespace

TEST(MessageTags, StartsUntaggedAndFlipsOneAtATime) {
    MessageTags t;
    EXPECT_FALSE(t.held());
    ASSERT_TRUE(t.start(4));
    EXPECT_TRUE(t.held());
    EXPECT_EQ(shown(t), "....");
    t.flip(1);
    t.flip(3);
    EXPECT_EQ(shown(t), ".T.T");
    EXPECT_EQ(t.countTagged(), 2);
    t.flip(1);
    EXPECT_EQ(shown(t), "...T");
    // Outside the folder nothing is tagged and nothing changes.
    t.flip(-1);
    t.flip(4);
    EXPECT_FALSE(t.tagged(4));
    EXPECT_EQ(shown(t), "...T");
    t.tagAll();
    EXPECT_EQ(shown(t), "TTTT");
    EXPECT_EQ(t.countTagged(), 4);
    t.release();
    EXPECT_FALSE(t.held());
    EXPECT_EQ(t.countTagged(), 0);
    EXPECT_FALSE(t.tagged(0));
}

TEST(MessageTags, FollowTheFolderOnRefresh) {
    // New mail enters at index 0, so one arrival turns "T.T" into ".T.T" and each tag stays with
    // its message. When the count falls, it does not tell which message went, so all tags are
    // dropped rather than left on the wrong ones.
    struct Case {
        const char* what; std::string before; int count;
        MessageTags::Adjusted result; std::string after; bool held;
    } cases[] = {
        {"unchanged", "T.T", 3, MessageTags::Adjusted::Same, "T.T", true},
        {"one arrived: the tags move with their messages", "T.T", 4, MessageTags::Adjusted::Shifted, ".T.T", true},
        {"three arrived", "T.T", 6, MessageTags::Adjusted::Shifted, "...T.T", true},
        {"mail into a folder that was empty", "", 2, MessageTags::Adjusted::Shifted, "..", true},
        {"one went: the tags no longer fit", "T.T", 2, MessageTags::Adjusted::Lost, "", false},
        {"all went", "TT", 0, MessageTags::Adjusted::Lost, "", false},
    };
    for (const Case& c : cases) {
        MessageTags t = made(c.before);
        EXPECT_EQ(t.adjust(c.count), c.result) << c.what;
        EXPECT_EQ(shown(t), c.after) << c.what;
        EXPECT_EQ(t.held(), c.held) << c.what;
        // Released tags have size 0, whatever the folder's new count is.
        if (c.held) {
            EXPECT_EQ(t.size(), c.count) << c.what;
        }
    }
}

TEST(MessageTags, ReleasedTagsFollowNothing) {
    MessageTags t = made("T.");
    ASSERT_EQ(t.adjust(1), MessageTags::Adjusted::Lost);
    // Once the tags are gone, later counts neither report again nor bring them back.
    EXPECT_EQ(t.adjust(0), MessageTags::Adjusted::Same);
    EXPECT_EQ(t.adjust(5), MessageTags::Adjusted::Same);
    EXPECT_FALSE(t.held());
    EXPECT_EQ(t.size(), 0);
}

TEST(MessageTags, TaggedIndexesComeOldestFirst) {
    const MessageTags t = made("T.TT..T");
    std::vector<int> order;
    // The oldest message has the highest index, so tags at 0, 2, 3 and 6 come as 6, 3, 2, 0. In
    // this order a message can be removed without changing the indexes still to come.
    t.forEachTaggedOldestFirst([&](int p) { order.push_back(p); });
    EXPECT_EQ(order, (std::vector<int>{6, 3, 2, 0}));
}
