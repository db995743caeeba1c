/*
 * Expands strings.def into a constant table and finds texts by binary search, which works only
 * because the build stops when the numbers are not strictly ascending.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <iterator>

namespace {
struct Entry {
    unsigned number;
    std::string_view text;
};

constexpr Entry kTable[] = {
#define VLSTR(n, s) {n, s},
#include "resources/strings.def"
#undef VLSTR
};

constexpr bool sortedAndUnique() {
    for (std::size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].number >= kTable[i].number) return false;
    return true;
}
static_assert(sortedAndUnique(), "strings.def must be sorted by number without duplicates");
}  // namespace

std::string_view STRINGTABLETEXT(unsigned n) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), n,
                               [](const Entry& e, unsigned v) { return e.number < v; });
    // For a number in a gap lower_bound stops at the next higher one, hence the second test.
    if (it == std::end(kTable) || it->number != n) return {};
    return it->text;
}
