// Text grids and editor text: the input is a stored grid (300 lines of 77 bytes, as
// far as it goes) and, read as text, the visual lines of an editor. Both ways of the
// conversion, the blank-line insert and the copy list writer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {

// Every grid line keeps its NUL within its 77 bytes, however it was filled.
bool linesTerminated(const MESSAGETEXT& text) {
    for (const TEXTLINE& line : text)
        if (std::memchr(line.data(), '\0', line.size()) == nullptr) return false;
    return true;
}

std::vector<std::string> visualLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string_view::npos; start = at + 1)
        lines.emplace_back(text.substr(start, at - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A stored grid: what a record's overflow text file or inline text holds.
    MESSAGETEXT stored{};
    std::memcpy(stored.data(), data, std::min(size, sizeof stored));
    std::string body;
    MESSAGEBUFFERTOTEXT(stored, body);
    VLFUZZ_CHECK(body.size() <= static_cast<std::size_t>(COUNTMESSAGELINES(stored)) * 78 + 2);

    // The editor's lines, from the input and from the text of that grid.
    for (std::string_view source : {vlfuzz::text({data, size}), std::string_view(body)}) {
        MESSAGETEXT grid{};
        const std::vector<std::string> lines = visualLines(source);
        MESSAGELINESTOBUFFER(lines, grid);
        VLFUZZ_CHECK(linesTerminated(grid));
        for (const TEXTLINE& line : grid) VLFUZZ_CHECK(lineText(line).size() <= TEXT_LINE_CHARS);
        std::string again;
        MESSAGEBUFFERTOTEXT(grid, again);

        // A copy list above the text and one below it, of the lines as items.
        const int at = size ? data[0] % static_cast<int>(TEXT_LINES) : 0;
        for (const bool insert : {true, false}) {
            MESSAGETEXT listed = grid;
            CopyListWriter writer(listed, at, insert);
            for (const std::string& item : lines)
                if (!writer.put(item)) break;
            VLFUZZ_CHECK(linesTerminated(listed));
        }
        INSERTBLANKLINE(grid, at);
        INSERTBLANKLINE(grid, -at - 1);
        INSERTBLANKLINE(grid, static_cast<int>(TEXT_LINES) + at);
        VLFUZZ_CHECK(lineText(grid[static_cast<std::size_t>(at)]).empty());
    }
    return 0;
}
