// Ownership of one GDI object: deleted with its holder, or when replaced.
#pragma once
#include <windows.h>

template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle h) : h_(h) {}
    ~GdiObject() { reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    void reset(Handle h = nullptr) {
        if (h_) DeleteObject(h_);
        h_ = h;
    }
    Handle get() const { return h_; }

private:
    Handle h_ = nullptr;
};

// The system font's average character width and line height (height plus external
// leading), the units the program's windows lay themselves out in.
struct SystemFontMetrics {
    int cw = 8;
    int lh = 16;
};

inline SystemFontMetrics SYSTEMFONTMETRICS(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    SystemFontMetrics m;
    if (tm.tmAveCharWidth > 0) m.cw = tm.tmAveCharWidth;
    if (tm.tmHeight + tm.tmExternalLeading > 0) m.lh = tm.tmHeight + tm.tmExternalLeading;
    return m;
}
