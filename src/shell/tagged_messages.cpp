/*
 * Moves or deletes a folder's tagged messages one by one, from the highest index down, keeping the
 * caller's count in step with the folder.
 */
#include "shell/tagged_messages.h"

#include <memory>

#include "compose/file_message.h"
#include "reading/message_status.h"

int fileTaggedMessages(std::string_view folder, const MessageTags& tags, long& count, std::string_view target,
                       const std::function<void()>& started) {
    const std::unique_ptr<FILINGBUFFERS> buffers = NEWFILINGBUFFERS();
    // Returned before started runs, so no progress box appears and the caller can restore its
    // tags.
    if (!buffers) return -1;
    if (started) started();
    int filed = 0;
    tags.forEachTaggedOldestFirst([&](int p) {
        const FILINGRESULT result = MOVEMAILMESSAGE(folder, p, count, target, *buffers);
        if (result == FILINGRESULT::NotFiled) return;
        ++filed;
        // Other filed results leave count alone.
        if (result == FILINGRESULT::Moved) --count;
    });
    return filed;
}

int deleteTaggedMessages(std::string_view folder, const MessageTags& tags, long& count) {
    int removed = 0;
    tags.forEachTaggedOldestFirst([&](int p) {
        // A failed deletion is skipped, and the walk goes on.
        if (!DELETEMAILMESSAGE(folder, p, count, true)) return;
        --count;
        ++removed;
    });
    return removed;
}
