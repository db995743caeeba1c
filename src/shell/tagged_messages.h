// Filing and deleting the tagged messages of a folder in one go. Both work from the
// highest tagged display index down and lower count after each removal, so the
// indexes still to come keep naming the records that were tagged.
#pragma once
#include <functional>
#include <string_view>

#include "shell/message_tags.h"

// Moves each tagged message of folder (count messages, as the tags were made for)
// into the folder target: appended there read ('Y') and without a receipt ('N'),
// with its text and a copy of its attached file, then removed from folder. A
// message whose append fails, or whose text or attached file cannot be read, stays
// where it was; one whose removal fails after the append stays too, so it is then
// in both folders: never lost, at worst doubled. started() runs once the buffers are
// there, before the first message. Returns the messages appended (removed or not),
// or -1 when there was no memory for the buffers (reported to the user).
int fileTaggedMessages(std::string_view folder, const MessageTags& tags, long& count, std::string_view target,
                       const std::function<void()>& started = {});

// Removes each tagged message of folder without asking, unread ones and drafts
// too. Returns the messages removed.
int deleteTaggedMessages(std::string_view folder, const MessageTags& tags, long& count);
