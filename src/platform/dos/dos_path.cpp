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

bool DOSRESOLVEPATH(std::string_view dosPath, std::string& hostPath) {
    if (resolver()) {
        switch (resolver()(dosPath, hostPath)) {
        case DosPathResult::Resolved: return true;
        case DosPathResult::Unreachable: hostPath.clear(); return false;
        case DosPathResult::NotNetwork: break;
        }
    }
    hostPath.assign(dosPath);
    return true;
}
