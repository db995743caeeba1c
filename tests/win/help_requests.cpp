/*
 * Keeps help requests in one shared list and probes whether HELPVIEW adds to it.
 */
#include "help_requests.h"

std::vector<HelpRequest>& helpRequests() {
    static std::vector<HelpRequest> requests;
    return requests;
}

bool helpRequestsRecorded() {
    const std::size_t before = helpRequests().size();
    HELPVIEW(nullptr, "", HelpCommand::Quit, 0);
    const bool recorded = helpRequests().size() > before;
    // Drops the probe's own entry.
    helpRequests().resize(before);
    return recorded;
}
