// Folder files and the files their records name, as another workstation may have
// left them: the first part of the input is "MAIL.DAT", the parts after it become
// the overflow text files and attachment copies its records name, in record order.
// Everything the list, a view and vlmail read of a folder goes through.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/dos/dos_file.h"
#include "shell/program_globals.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {

// More would only repeat the same reads.
constexpr long kMaxRecords = 64;

std::string& mailbox() {
    static std::string dir;
    return dir;
}

bool gridLinesTerminated(const MESSAGETEXT& text) {
    for (const TEXTLINE& line : text)
        if (std::memchr(line.data(), '\0', line.size()) == nullptr) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mailbox() = vlfuzz::scratchDirectory("folder") + "/";
    LOADPROGRAMSTRINGS();
    SETMAILBOXDIRECTORYSOURCE([] { return mailbox(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = mailbox();
    const auto parts = vlfuzz::splitParts(data, size);
    vlfuzz::removeFiles(dir);
    const std::string folder = dir + "MAIL.DAT";
    vlfuzz::writeFile(folder, parts[0]);

    std::size_t next = 1;
    const std::size_t stored = parts[0].size() / MAILMESSAGE_SIZE;
    for (std::size_t k = 0; k < stored && next < parts.size(); ++k) {
        MAILMESSAGE r;
        std::memcpy(&r, parts[0].data() + k * MAILMESSAGE_SIZE, sizeof r);
        for (std::string_view name : {RECORDOVERFLOWNAME(r), RECORDATTACHMENTNAME(r)})
            if (next < parts.size() && MESSAGEFILENAMEOK(name)) vlfuzz::writeFile(dir + std::string(name), parts[next++]);
    }

    const long count = GETMAILMESSAGECOUNT(folder);
    VLFUZZ_CHECK(count == static_cast<long>(stored));
    DosFile open = DOSOPEN(folder, DosAccess::Read, DosShare::DenyNone);
    for (long p = 0; p < count && p < kMaxRecords; ++p) {
        MAILMESSAGE r, brief;
        MESSAGETEXT text;
        GETMAILMESSAGE(folder, r, &text, p, count, &open);
        VLFUZZ_CHECK(gridLinesTerminated(text));
        VLFUZZ_CHECK(r.from_name.back() == '\0' && r.subject.back() == '\0' && r.host.back() == '\0');
        // The list's brief read gives the same head and tail as the whole record.
        GETMAILMESSAGEBRIEF(folder, brief, p, count, &open);
        VLFUZZ_CHECK(std::memcmp(brief.bytes(), r.bytes(), BRIEF_HEAD_SIZE) == 0);
        VLFUZZ_CHECK(std::memcmp(brief.bytes() + BRIEF_TAIL_OFFSET, r.bytes() + BRIEF_TAIL_OFFSET, BRIEF_TAIL_SIZE) == 0);
        for (char c : brief.inline_text) VLFUZZ_CHECK(c == '\0');

        std::string shown;
        GETMAILMESSAGEFULLNAME(r, shown);
        LSTRCPY_ORIG_DOCNAME(shown, r);
        shown = RECORDADDRESS(r);
        std::string body;
        MESSAGEBUFFERTOTEXT(text, body);
        VLFUZZ_CHECK(body.size() <= static_cast<std::size_t>(COUNTMESSAGELINES(text)) * 78 + 2);
        // The attachment size the list and vlmail show.
        const std::string copy = MAILBOXFILEPATH(dir, RECORDATTACHMENTNAME(r));
        if (!copy.empty()) GETFILESIZE(copy);
    }
    // Without a handle of the caller's; outside the folder; with a count from before
    // the folder shrank.
    MAILMESSAGE r;
    MESSAGETEXT text;
    GETMAILMESSAGE(folder, r, &text, 0, count);
    GETMAILMESSAGE(folder, r, &text, count, count);
    GETMAILMESSAGE(folder, r, &text, 0, count + 1);
    NEWMAILCHECK();
    return 0;
}
