/*
 * Sends message boxes, beeps, timer ticks and the wait cursor through one replaceable Ui pointer,
 * which starts at a console version that answers boxes with their default button. Error boxes set
 * the shared help context for as long as the box is up. Their texts come from the string table
 * through a ring of static buffers.
 */
#include "shell/ui_services.h"
#include "shell/program_globals.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/help/help_contexts.h"
#include "resources/string_table.h"

std::uint32_t HELPCAT = HELP_MAIN_WINDOW;

namespace {
class ConsoleUi final : public Ui {
public:
    int messageBox(UiWindow, std::string_view text, std::string_view caption,
                   unsigned style) override {
        std::fprintf(stderr, "%.*s: ", static_cast<int>(caption.size()), caption.data());
        for (char c : text) std::fputc(c == '\r' ? '\n' : c, stderr);
        std::fputc('\n', stderr);
        return DEFAULTBUTTON(style);
    }
    void beep() override {}
    void* beginWait() override { return nullptr; }
    void endWait(void*) override {}
    void timerTick() override {}
};

ConsoleUi consoleUi;
Ui* currentUi = &consoleUi;

constexpr unsigned kMemoryError = 75;       // "Memory Allocation Error."
constexpr unsigned kCannotAccessFile = 21;  // "Cannot Access File:  %s"

constexpr std::size_t kRingSize = 5;
constexpr std::size_t kStringBuffer = 300;
constexpr std::size_t kStringMax = 148;
// A pointer from STRING survives the next four calls; the fifth overwrites its text.
std::array<std::array<char, kStringBuffer>, kRingSize> ring{};
std::size_t ringIndex = 0;
}  // namespace

Ui& UI() { return *currentUi; }

Ui* SETUI(Ui* ui) {
    Ui* old = currentUi;
    // The Ui is not owned: it must outlive its time as the current one.
    currentUi = ui ? ui : &consoleUi;
    return old;
}

int DEFAULTBUTTON(unsigned style) {
    // Rows with fewer than three buttons repeat the last. Style 0x0104 gives kind 4 and def 1, so
    // VL_IDNO.
    static constexpr int kButtons[][3] = {
        {VL_IDOK, VL_IDOK, VL_IDOK},           {VL_IDOK, VL_IDCANCEL, VL_IDCANCEL},
        {VL_IDABORT, VL_IDRETRY, VL_IDIGNORE}, {VL_IDYES, VL_IDNO, VL_IDCANCEL},
        {VL_IDYES, VL_IDNO, VL_IDNO},          {VL_IDRETRY, VL_IDCANCEL, VL_IDCANCEL},
    };
    unsigned kind = style & 0x0F;
    unsigned def = (style >> 8) & 0x0F;
    if (kind > 5) kind = 0;
    if (def > 2) def = 0;
    return kButtons[kind][def];
}

int MESSAGEERRORBOX(UiWindow owner, std::string_view text, std::string_view caption,
                    unsigned style, std::uint32_t helpContext) {
    // Saving the old value lets boxes nest, each restoring the context of what lies beneath.
    const std::uint32_t saved = HELPCAT;
    HELPCAT = helpContext;
    const int button = UI().messageBox(owner, text, caption, style | VL_MB_TASKMODAL);
    HELPCAT = saved;
    return button;
}

void MEMORYALLOCERROR() {
    UI().beep();
    MESSAGEERRORBOX(nullptr, STRING(kMemoryError), PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_MEMORY_ERROR);
}

void showCannotAccessFile(std::string_view path) {
    // The "%s" needs a terminated string, which a view does not promise.
    const std::string name(path);
    char text[200];
    std::snprintf(text, sizeof text, STRING(21), name.c_str());  // "Cannot Access File:  %s"
    UI().beep();
    MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_CANNOT_ACCESS_FILE);
}

const char* STRING(unsigned n) {
    ringIndex = (ringIndex + 1) % kRingSize;
    auto& buf = ring[ringIndex];
    const std::string_view text = STRINGTABLETEXT(n);
    // A 200-character text is cut to 148, so the terminator always fits.
    const std::size_t len = text.size() < kStringMax ? text.size() : kStringMax;
    if (len) std::memcpy(buf.data(), text.data(), len);
    buf[len] = '\0';
    return buf.data();
}

void* BEGINWAIT() { return UI().beginWait(); }
void ENDWAIT(void* previous) { UI().endWait(previous); }

