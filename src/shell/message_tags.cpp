/*
 * Keeps one byte per display index, with held_ telling an empty folder's tags from none at all.
 * After start, adjust fits the tags to a new count or drops them.
 */
#include "shell/message_tags.h"

#include <algorithm>
#include <new>

bool MessageTags::start(int count) {
    release();
    try {
        tags_.assign(static_cast<std::size_t>(std::max(0, count)), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    held_ = true;
    return true;
}

void MessageTags::release() {
    // Swapping with an empty vector lets the memory go, where clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(tags_);
    held_ = false;
}

bool MessageTags::tagged(int p) const { return p >= 0 && p < size() && tags_[static_cast<std::size_t>(p)] != 0; }

void MessageTags::flip(int p) {
    if (p < 0 || p >= size()) return;
    std::uint8_t& t = tags_[static_cast<std::size_t>(p)];
    t = t ? 0 : 1;
}

void MessageTags::tagAll() { std::fill(tags_.begin(), tags_.end(), std::uint8_t{1}); }

int MessageTags::countTagged() const {
    return static_cast<int>(std::count_if(tags_.begin(), tags_.end(), [](std::uint8_t t) { return t != 0; }));
}

MessageTags::Adjusted MessageTags::adjust(int count) {
    if (!held_ || count == size()) return Adjusted::Same;
    if (count < size()) {
        release();
        return Adjusted::Lost;
    }
    std::vector<std::uint8_t> grown;
    try {
        grown.assign(static_cast<std::size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        release();
        return Adjusted::NoMemory;
    }
    // Index 0 is the newest message, so old tags move to the end: growing from 3 to 5 takes the
    // tag at 0 to 2.
    std::copy(tags_.begin(), tags_.end(), grown.end() - static_cast<std::ptrdiff_t>(tags_.size()));
    tags_.swap(grown);
    return Adjusted::Shifted;
}
