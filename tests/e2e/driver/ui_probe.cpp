// Loaded into a running client by vl_uidriver's message hook: when the driver's
// probe message arrives for a window, the texts that window paints are written to
// the file the message names, one "x<TAB>y<TAB>text" line each.
#include <windows.h>

#include <cstdio>
#include <string>

#include "harness.h"

namespace {
UINT probeMessage() {
    static const UINT msg = RegisterWindowMessageA("VelantrixProbePaintedTexts");
    return msg;
}

void writeTexts(HWND hwnd, ATOM atom) {
    char path[MAX_PATH] = {};
    if (!GlobalGetAtomNameA(atom, path, sizeof path)) return;
    const std::string part = std::string(path) + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return;
    for (const harness::DrawnText& t : harness::paintedTexts(hwnd))
        std::fprintf(out, "%ld\t%ld\t%s\n", static_cast<long>(t.at.x), static_cast<long>(t.at.y), t.text.c_str());
    std::fclose(out);
    // The driver waits for the whole file under its final name.
    MoveFileExA(part.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK VLPROBEGETMESSAGE(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* m = reinterpret_cast<MSG*>(lParam);
        if (m->message == probeMessage()) {
            writeTexts(m->hwnd, static_cast<ATOM>(m->wParam));
            m->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
