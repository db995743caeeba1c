// The tags of tag mode: one byte per display index of the folder shown, set while
// that message is tagged, kept apart from the window so its rules can be checked
// without one. The array is made for the message count of the moment; when the
// folder's count changes, adjust() says what became of the tags.
#pragma once
#include <cstdint>
#include <vector>

class MessageTags {
public:
    // A zero-filled array for a folder of count messages. False, and no array, when
    // there is no memory for it.
    bool start(int count);
    // Lets the array go; tagged() is false everywhere afterwards.
    void release();
    bool held() const { return held_; }
    // The message count the array was made (or last adjusted) for.
    int size() const { return static_cast<int>(tags_.size()); }

    bool tagged(int displayIndex) const;
    void flip(int displayIndex);
    void tagAll();
    int countTagged() const;
    // Calls f(displayIndex) for each tagged message from the highest index (the
    // oldest message) down: the order in which removing them one by one keeps the
    // indexes still to come pointing at the same messages.
    template <class F>
    void forEachTaggedOldestFirst(F&& f) const {
        for (int p = size() - 1; p >= 0; --p)
            if (tagged(p)) f(p);
    }

    enum class Adjusted {
        Same,      // nothing to do
        Shifted,   // new messages took the lowest indexes; the tags moved up with theirs
        Lost,      // the folder lost messages: the tags no longer fit, and are released
        NoMemory,  // no room for the larger array: released
    };
    // Follows the folder to a new message count. New messages arrive as the newest,
    // so old index i becomes i + count - size; a folder that lost messages cannot be
    // followed.
    Adjusted adjust(int count);

private:
    std::vector<std::uint8_t> tags_;
    bool held_ = false;
};
