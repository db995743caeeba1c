// Which message a view shows: the folder, the display index the caller saw and the
// folder's message count at that time. Lists show the newest message first.
#pragma once
#include <string>

struct VIEWPOSITION {
    std::string folder;
    long displayIndex = 0;
    long count = 0;
};

// Record number in the folder file of display index p in a folder of count records;
// -1 when p is outside the folder.
constexpr long DISPLAYTORECORD(long displayIndex, long count) {
    if (displayIndex < 0 || displayIndex >= count) return -1;
    return count - 1 - displayIndex;
}
