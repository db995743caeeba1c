#include "platform/dos/dos_path.h"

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

DosPathResult DOSRESOLVE(std::string_view dosPath, std::string& hostPath) {
    if (resolver()) {
        switch (resolver()(dosPath, hostPath)) {
        case DosPathResult::Resolved: toHostSeparators(hostPath); return DosPathResult::Resolved;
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
