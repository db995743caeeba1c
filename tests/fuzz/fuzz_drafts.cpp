// Draft header lines: the input is a draft's stored text grid (300 lines of 77 bytes,
// as far as it goes), as any workstation may append one to an inbox. The header is
// read off, and what it gives is written back and read again.
#include <algorithm>
#include <cstring>
#include <string>

#include "compose/create_message.h"
#include "compose/drafts.h"
#include "fuzz_network.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vlfuzz::forgetBoxes();
    MESSAGETEXT stored{};
    std::memcpy(stored.data(), data, std::min(size, sizeof stored));
    RECIPIENTLIST recipients;
    std::string path;
    DRAFTREADHEADER(stored, recipients, path);
    VLFUZZ_CHECK(path.size() <= CREATE_ATTACH_PATH_CHARS);
    for (const RECIPIENTENTRY& e : recipients) {
        VLFUZZ_CHECK(!RECIPIENTTEXT(e).empty() && e.kind <= RECIPIENT_BCC);
    }

    // Written again above the body that is left, the path comes back as it was, and
    // the body keeps its lines.
    MESSAGETEXT body = stored;
    const int bodyLines = COUNTMESSAGELINES(body);
    const DraftHeaderWritten written = DRAFTWRITEHEADER(body, recipients, path);
    VLFUZZ_CHECK(COUNTMESSAGELINES(body) <= static_cast<int>(TEXT_LINES));
    RECIPIENTLIST again;
    std::string pathAgain;
    DRAFTREADHEADER(body, again, pathAgain);
    VLFUZZ_CHECK(!written.attachmentSaved || pathAgain == path);
    VLFUZZ_CHECK(COUNTMESSAGELINES(body) <= bodyLines);
    return 0;
}
