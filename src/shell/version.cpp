#include "shell/version.h"

#include <array>
#include <cstddef>

namespace {
constexpr char kRelease[] = "1.00 (NetWare) - ";

// The compiler's date ("Mmm dd yyyy", the day padded with a blank) without the pad.
constexpr std::array<char, 64> buildVersion() {
    std::array<char, 64> out{};
    std::size_t n = 0;
    for (const char* p = kRelease; *p; ++p) out[n++] = *p;
    constexpr char date[] = __DATE__;
    for (std::size_t i = 0; date[i]; ++i) {
        if (date[i] == ' ' && out[n - 1] == ' ') continue;
        out[n++] = date[i];
    }
    return out;
}

constexpr std::array<char, 64> kVersion = buildVersion();
}  // namespace

const char* const VERSION_STRING = kVersion.data();
