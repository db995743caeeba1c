// The mbox and .eml reader: the input is a mbox file (and, read again, one .eml
// message), fed in pieces whose sizes the input's first byte sets. Every message
// must come out inside the record's fields and the grid, with a document name that
// names no path, device or mailbox file; and a message exported and read again
// keeps its text, subject and stamp.
#include <algorithm>
#include <cstring>
#include <string>

#include "exchange/mail_export.h"
#include "exchange/mail_import.h"
#include "fuzz_support.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
class MemoryAttachment final : public ImportAttachment {
public:
    bool open(std::string& storedName) override {
        VLFUZZ_CHECK(!opened_);
        opened_ = true;
        storedName = "K7Q2ZX9A";
        return true;
    }
    bool write(std::string_view bytes) override {
        VLFUZZ_CHECK(opened_);
        size_ += bytes.size();
        return true;
    }
    bool close() override { return true; }
    void next() { opened_ = false; }

private:
    bool opened_ = false;
    std::size_t size_ = 0;
};

void checkMessage(const ImportedMessage& m) {
    const MAILMESSAGE& r = m.record;
    VLFUZZ_CHECK(r.subject.back() == '\0' && r.from_name.back() == '\0' && r.host.back() == '\0');
    for (const TEXTLINE& l : m.text) VLFUZZ_CHECK(l[TEXT_LINE_CHARS] == '\0');
    const std::string_view stored = RECORDATTACHMENTNAME(r);
    VLFUZZ_CHECK(stored.empty() || stored == "K7Q2ZX9A");
    std::string document;
    LSTRCPY_ORIG_DOCNAME(document, r);
    if (!stored.empty()) {
        VLFUZZ_CHECK(MESSAGEFILENAMEOK(document));
        VLFUZZ_CHECK(document.find_first_of("/\\:") == std::string::npos);
    }
    VLFUZZ_CHECK(!m.skipped || stored.empty());
}

// Exported and read again, the message keeps what the store keeps of it.
void checkRoundTrip(const ImportedMessage& m) {
    ExportMessage out{&m.record, &m.text, false, false, {}};
    std::string eml;
    EXPORTMAILMESSAGE(out, {"ALICE", "CORP", "Alice Archer"}, ExportFormat::Eml,
                      [&eml](std::string_view b) {
                          eml += b;
                          return true;
                      },
                      {});
    MemoryAttachment none;
    bool seen = false;
    MailImporter again(MailImporter::Input::Eml, {"ALICE", "CORP"}, none, [&](ImportedMessage& back) {
        seen = true;
        for (std::size_t i = 0; i < TEXT_LINES; ++i) VLFUZZ_CHECK(lineText(back.text[i]) == lineText(m.text[i]));
        VLFUZZ_CHECK(FIELDTEXT(back.record.subject) == FIELDTEXT(m.record.subject));
        VLFUZZ_CHECK(back.record.stamp == m.record.stamp);
        VLFUZZ_CHECK(back.record.own_mark == m.record.own_mark);
    });
    again.feed(eml);
    again.finish();
    VLFUZZ_CHECK(seen);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] * 37;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (MailImporter::Input kind : {MailImporter::Input::Mbox, MailImporter::Input::Eml}) {
        MemoryAttachment attachment;
        long last = 0;
        MailImporter importer(kind, {"ALICE", "CORP"}, attachment, [&](ImportedMessage& m) {
            VLFUZZ_CHECK(m.number == last + 1);
            last = m.number;
            checkMessage(m);
            if (!m.skipped) checkRoundTrip(m);
            attachment.next();
        });
        for (std::size_t at = 0; at < input.size(); at += step) importer.feed(input.substr(at, step));
        importer.finish();
        VLFUZZ_CHECK(importer.bytesRead() == static_cast<std::int64_t>(input.size()));
    }
    return 0;
}
