// The help file beside the program, as any text a user or an installer may have put
// there: parsed from memory and loaded from a file, then looked up and indexed as
// the help viewer does.
#include <set>
#include <string>

#include "fuzz_support.h"
#include "platform/help/help_file.h"

namespace {

std::string& helpPath() {
    static std::string path;
    return path;
}

void checkParsed(const HelpFile& file) {
    VLFUZZ_CHECK(!file.title.empty() && file.title.size() <= HELP_MAX_TITLE);
    VLFUZZ_CHECK(!file.topics.empty());
    std::set<std::uint32_t> contexts;
    for (const HelpTopic& t : file.topics) {
        VLFUZZ_CHECK(contexts.insert(t.context).second);
        VLFUZZ_CHECK(!t.title.empty() && t.title.size() <= HELP_MAX_TITLE);
        VLFUZZ_CHECK(!t.text.empty() && t.text.size() <= HELP_MAX_TOPIC_TEXT);
        for (char ch : t.text) {
            const auto c = static_cast<unsigned char>(ch);
            VLFUZZ_CHECK(c >= 0x20 || c == '\n' || c == '\t');
            VLFUZZ_CHECK(c != 0x7F);
        }
        VLFUZZ_CHECK(FINDHELPTOPIC(file, t.context) == &t);
    }
    VLFUZZ_CHECK(HELPINDEX(file).size() == file.topics.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    helpPath() = vlfuzz::scratchDirectory("help") + "/VELANTRW.HLP";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = vlfuzz::text({data, size});
    HelpFile parsed, loaded;
    std::string error, loadError;
    const int rc = PARSEHELPTEXT(text, parsed, error);
    VLFUZZ_CHECK(rc == 0 || rc == 1);
    if (rc == 1) checkParsed(parsed);
    else VLFUZZ_CHECK(parsed.topics.empty() && !error.empty());

    vlfuzz::writeFile(helpPath(), text);
    VLFUZZ_CHECK(LOADHELPFILE(helpPath(), loaded, loadError) == rc);
    VLFUZZ_CHECK(loadError == error && loaded.topics.size() == parsed.topics.size());
    return 0;
}
