// Which message a view shows: the folder, the display index the caller saw and the
// folder's message count at that time. Lists show the newest message first.
#pragma once
#include <string>

#include "store/record_ops.h"  // DISPLAYTORECORD

struct VIEWPOSITION {
    std::string folder;
    long displayIndex = 0;
    long count = 0;
};
