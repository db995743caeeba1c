// Personal mailing lists ("*.LST") as any program may have written them: the parts
// of the input are the lists FUZZ, OTHER and TEAM in the user's mailbox, so members
// may name the lists again ("##OTHER", "##FUZZ"). Read as the address window reads
// one, listed with their descriptions as the address books show them, and expanded
// from a To field as a send does.
#include <string>

#include "addressing/mailing_list_file.h"
#include "addressing/recipient_list.h"
#include "fuzz_network.h"

namespace {

constexpr const char* kLists[] = {"FUZZ", "OTHER", "TEAM"};

void checkStored(const RECIPIENTLIST& list) {
    for (const RECIPIENTENTRY& e : list) {
        const std::string_view text = RECIPIENTTEXT(e);
        VLFUZZ_CHECK(!text.empty() && text.size() <= RECIPIENT_TEXT_MAX);
        VLFUZZ_CHECK(text[0] != '#');  // every list and group was expanded or dropped
        VLFUZZ_CHECK(e.kind <= RECIPIENT_BCC);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vlfuzz::network();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [box, parts] = vlfuzz::startMailboxInput(data, size);
    for (std::size_t i = 0; i < parts.size() && i < std::size(kLists); ++i)
        vlfuzz::writeFile(box + kLists[i] + LIST_EXTENSION, parts[i]);

    std::size_t members = 0;
    VLFUZZ_CHECK(READMAILINGLIST(kLists[0], [&](const MAILINGLISTMEMBER& m) {
                     VLFUZZ_CHECK(MAILINGLISTMEMBERKIND(m) <= RECIPIENT_BCC);
                     MAILINGLISTMEMBERADDRESS(m);
                     ++members;
                     return true;
                 }) == 1);
    const std::size_t whole =
        parts[0].size() < sizeof(MAILINGLISTHEADER) ? 0 : (parts[0].size() - sizeof(MAILINGLISTHEADER)) / sizeof(MAILINGLISTMEMBER);
    VLFUZZ_CHECK(members == whole);

    for (const MailingListFile& l : LISTMAILINGLISTS()) {
        VLFUZZ_CHECK(VALIDLISTNAME(l.name));
        VLFUZZ_CHECK(l.description.size() <= 40 && l.description.find('\0') == std::string::npos);
    }

    RECIPIENTLIST list;
    ADDRESSSTRINGTOARRAY("##FUZZ, ##TEAM", list, RECIPIENT_TO);
    ADDRESSSTRINGTOARRAY("##OTHER", list, RECIPIENT_CC);
    checkStored(list);
    std::string field;
    ADDRESSARRAYTOSTRING(list, field, RECIPIENT_TO);
    ADDRESSARRAYTOSTRING(list, field, RECIPIENT_CC);
    return 0;
}
