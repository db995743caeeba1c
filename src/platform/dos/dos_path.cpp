#include "platform/dos/dos_path.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {
DosPathResolver& resolver() {
    static DosPathResolver r;
    return r;
}
}  // namespace

DosPathResolver DOSSETPATHRESOLVER(DosPathResolver r) {
    return std::exchange(resolver(), std::move(r));
}

namespace {
void toHostSeparators(std::string& path) {
#ifndef _WIN32
    for (char& c : path)
        if (c == '\\') c = '/';
#else
    (void)path;
#endif
}
}  // namespace

bool DOSCLIMBS(std::string_view component) {
    return component != "." && component.find('.') != std::string_view::npos &&
           component.find_first_not_of(". ") == std::string_view::npos;
}

bool DOSDEVICENAME(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    auto is = [](std::string_view text, std::string_view upper) {
        return text.size() == upper.size() &&
               std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
                   return std::toupper(static_cast<unsigned char>(a)) == b;
               });
    };
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"})
        if (is(base, device)) return true;
    if (base.size() != 4 || !(is(base.substr(0, 3), "COM") || is(base.substr(0, 3), "LPT"))) return false;
    // Windows also takes COM¹..COM³ for ports: 0xB9, 0xB2 and 0xB3 in its set.
    const auto digit = static_cast<unsigned char>(base[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

namespace {
// The file name at the end of a path, in its parts between colons: Windows reads
// "NUL:.TXT" and "COM1:" as the device before the colon.
bool namesDevice(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    for (;;) {
        const std::size_t colon = name.find(':');
        if (DOSDEVICENAME(name.substr(0, colon))) return true;
        if (colon == std::string_view::npos) return false;
        name.remove_prefix(colon + 1);
    }
}

bool climbs(std::string_view path) {
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/:", pos), path.size());
        if (DOSCLIMBS(path.substr(pos, end - pos))) return true;
        pos = end + 1;
    }
    return false;
}
}  // namespace

DosPathResult DOSRESOLVE(std::string_view dosPath, std::string& hostPath) {
    if (namesDevice(dosPath)) {
        hostPath.clear();
        return DosPathResult::Unreachable;
    }
    if (resolver()) {
        switch (resolver()(dosPath, hostPath)) {
        case DosPathResult::Resolved:
            // The last guard before a host path is opened: no resolver lets a network
            // path out of the directory its volume or drive stands for.
            if (climbs(dosPath)) {
                hostPath.clear();
                return DosPathResult::Unreachable;
            }
            toHostSeparators(hostPath);
            return DosPathResult::Resolved;
        case DosPathResult::OnServer:
            // The server confines its paths too; the same guard keeps the two alike.
            if (climbs(dosPath)) {
                hostPath.clear();
                return DosPathResult::Unreachable;
            }
            return DosPathResult::OnServer;
        case DosPathResult::Unreachable: hostPath.clear(); return DosPathResult::Unreachable;
        case DosPathResult::NotNetwork: break;
        }
    }
    hostPath.assign(dosPath);
    toHostSeparators(hostPath);
    return DosPathResult::NotNetwork;
}

bool DOSRESOLVEPATH(std::string_view dosPath, std::string& hostPath) {
    const DosPathResult r = DOSRESOLVE(dosPath, hostPath);
    return r == DosPathResult::NotNetwork || r == DosPathResult::Resolved;
}
