#include "platform/dos/dos_path.h"

#include <algorithm>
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

namespace {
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
        case DosPathResult::Unreachable: hostPath.clear(); return DosPathResult::Unreachable;
        case DosPathResult::NotNetwork: break;
        }
    }
    hostPath.assign(dosPath);
    toHostSeparators(hostPath);
    return DosPathResult::NotNetwork;
}

bool DOSRESOLVEPATH(std::string_view dosPath, std::string& hostPath) {
    return DOSRESOLVE(dosPath, hostPath) != DosPathResult::Unreachable;
}
