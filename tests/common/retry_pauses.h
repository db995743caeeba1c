// Counts the pauses between the tries of a busy folder instead of sleeping them, and
// can act on a given pause (a holder lets go, say), so retries are tested by what
// they try, never by how long they take.
#pragma once
#include <functional>
#include <utility>

#include "store/record_ops.h"

class CountedRetryPauses {
public:
    CountedRetryPauses()
        : previous_(SETFOLDERRETRYPAUSE([this] {
              ++count;
              if (onPause) onPause(count);
          })) {}
    ~CountedRetryPauses() { SETFOLDERRETRYPAUSE(std::move(previous_)); }
    CountedRetryPauses(const CountedRetryPauses&) = delete;
    CountedRetryPauses& operator=(const CountedRetryPauses&) = delete;

    int count = 0;
    // Called with the pause's number (from 1).
    std::function<void(int)> onPause;

private:
    FolderRetryPause previous_;
};
