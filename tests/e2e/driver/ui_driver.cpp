// Drives running clients from outside, as a user at their keyboards would, for the
// end-to-end scripts: finds their windows, types into them, presses keys, answers
// their message boxes and reads what a window paints. Windows are named by their
// handles in decimal, which every process of one Wine server shares.
//
//   vl_uidriver find CLASS [--process-of HWND] [--not HWND,...] [--title TEXT] [--timeout S]
//                                              (--title: only once its caption is TEXT;
//                                              a dialog is shown before it sets it)
//   vl_uidriver all CLASS                      (every visible window of it, comma-separated:
//                                              for --not, so that a window of a program
//                                              still closing is never taken for a new one)
//   vl_uidriver child HWND ID
//   vl_uidriver text HWND
//   vl_uidriver type HWND TEXT                 (\n in TEXT is the Enter key)
//   vl_uidriver settext HWND TEXT              (replaces a field's text at once)
//   vl_uidriver key HWND KEY [--alt]           (KEY: TAB, RETURN, ESCAPE, F1..F12, INSERT)
//   vl_uidriver command HWND ID                (as choosing the menu item of command ID)
//   vl_uidriver box HWND-OF-PROCESS BUTTON [--timeout S]
//   vl_uidriver painted HWND [--wait-for TEXT] [--timeout S]
//   vl_uidriver items LISTBOX                  (its lines, one a line)
//   vl_uidriver pick LISTBOX PREFIX [--timeout S] (selects the first line that begins
//                                              with PREFIX, when it comes; prints it)
//   vl_uidriver front HWND | move HWND X Y W H | close HWND | gone HWND [--timeout S]
//
// Prints its result on standard output; exits 1 when what it waited for did not come.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> args;

std::string option(const char* name, const char* fallback = "") {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return fallback;
}
bool flag(const char* name) {
    for (const std::string& a : args)
        if (a == name) return true;
    return false;
}
HWND handle(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
}
unsigned long long number(HWND hwnd) { return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)); }
DWORD deadline() { return GetTickCount() + static_cast<DWORD>(std::atof(option("--timeout", "20").c_str()) * 1000); }
bool before(DWORD end) { return static_cast<LONG>(end - GetTickCount()) > 0; }

DWORD processOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// Asked of the window itself: a control of another process keeps its own text.
std::string windowText(HWND hwnd) {
    char text[4096] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got);
    return text;
}

struct Search {
    std::string cls;
    DWORD process = 0;
    std::vector<HWND> excluded;
    std::string title;  // empty: any
    HWND found = nullptr;
};

BOOL CALLBACK match(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, s->cls.c_str()) != 0 || !IsWindowVisible(w)) return TRUE;
    if (s->process && processOf(w) != s->process) return TRUE;
    for (HWND x : s->excluded)
        if (x == w) return TRUE;
    if (!s->title.empty() && windowText(w) != s->title) return TRUE;
    s->found = w;
    return FALSE;
}

HWND findWindow(const std::string& cls, DWORD process, const std::vector<HWND>& excluded, DWORD end,
                const std::string& title = {}) {
    do {
        Search s{cls, process, excluded, title};
        EnumWindows(match, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(100);
    } while (before(end));
    return nullptr;
}

std::vector<HWND> handleList(const std::string& text) {
    std::vector<HWND> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comma = text.find(',', at);
        out.push_back(handle(text.substr(at, comma - at)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

UINT virtualKey(const std::string& name) {
    if (name == "TAB") return VK_TAB;
    if (name == "RETURN") return VK_RETURN;
    if (name == "ESCAPE") return VK_ESCAPE;
    if (name == "INSERT") return VK_INSERT;
    if (name == "DELETE") return VK_DELETE;
    if (name == "DOWN") return VK_DOWN;
    if (name.size() >= 2 && name[0] == 'F') return VK_F1 + static_cast<UINT>(std::atoi(name.c_str() + 1)) - 1;
    return 0;
}

BOOL CALLBACK collectStatic(HWND child, LPARAM p) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextLengthA(child) > 0) {
        auto* text = reinterpret_cast<std::string*>(p);
        if (!text->empty()) *text += ' ';
        *text += windowText(child);
    }
    return TRUE;
}

// The painted texts of a window, through the probe loaded into its process.
bool painted(HWND hwnd, std::string& out) {
    char dir[MAX_PATH] = {}, file[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "vlp", 0, file);
    DeleteFileA(file);
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    std::string probe = module;
    probe = probe.substr(0, probe.find_last_of("\\/") + 1) + "vl_uiprobe.dll";
    HMODULE lib = LoadLibraryA(probe.c_str());
    if (!lib) return false;
    auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(lib, "VLPROBEGETMESSAGE")));
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    HHOOK hook = proc ? SetWindowsHookExA(WH_GETMESSAGE, proc, lib, thread) : nullptr;
    const ATOM atom = GlobalAddAtomA(file);
    bool ok = false;
    if (hook && atom && PostMessageA(hwnd, RegisterWindowMessageA("VelantrixProbePaintedTexts"), atom, 0)) {
        const DWORD end = GetTickCount() + 10000;
        while (before(end)) {
            if (FILE* in = std::fopen(file, "rb")) {
                char buf[4096];
                std::size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
                std::fclose(in);
                ok = true;
                break;
            }
            Sleep(50);
        }
    }
    DeleteFileA(file);
    if (atom) GlobalDeleteAtom(atom);
    if (hook) UnhookWindowsHookEx(hook);
    FreeLibrary(lib);
    return ok;
}

// The lines of a list box of another process. The system carries these messages
// across processes for its own list boxes; asked in the wide form, as Wine carries
// them, and turned into the ANSI set here.
std::vector<std::string> listLines(HWND list) {
    std::vector<std::string> lines;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) return lines;
    for (int i = 0; i < static_cast<int>(static_cast<LRESULT>(count)); ++i) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0, SMTO_ABORTIFHUNG, 5000, &length);
        if (static_cast<LRESULT>(length) < 0) length = 0;
        std::vector<wchar_t> wide(static_cast<std::size_t>(length) + 1, L'\0');
        DWORD_PTR got = 0;
        SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wide.data()),
                            SMTO_ABORTIFHUNG, 5000, &got);
        wide.back() = L'\0';
        char line[4096] = {};
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, line, sizeof line - 1, nullptr, nullptr);
        lines.emplace_back(line);
    }
    return lines;
}

int fail(const char* what) {
    std::fprintf(stderr, "vl_uidriver: %s\n", what);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (args.empty()) return fail("no command");
    const std::string cmd = args[0];
    auto arg = [](std::size_t i) { return i < args.size() ? args[i] : std::string(); };

    if (cmd == "find") {
        const std::string of = option("--process-of");
        HWND w = findWindow(arg(1), of.empty() ? 0 : processOf(handle(of)), handleList(option("--not")), deadline(),
                            option("--title"));
        if (!w) return fail("no such window");
        std::printf("%llu\n", number(w));
        return 0;
    }
    if (cmd == "all") {
        std::vector<HWND> seen;
        for (;;) {
            HWND w = findWindow(arg(1), 0, seen, GetTickCount());
            if (!w) break;
            seen.push_back(w);
        }
        for (std::size_t i = 0; i < seen.size(); ++i) std::printf("%s%llu", i ? "," : "", number(seen[i]));
        std::printf("\n");
        return 0;
    }
    if (cmd == "child") {
        HWND c = GetDlgItem(handle(arg(1)), std::atoi(arg(2).c_str()));
        if (!c) return fail("no such child");
        std::printf("%llu\n", number(c));
        return 0;
    }
    if (cmd == "text") {
        std::printf("%s\n", windowText(handle(arg(1))).c_str());
        return 0;
    }
    if (cmd == "type") {
        HWND w = handle(arg(1));
        for (char c : arg(2))
            PostMessageA(w, WM_CHAR, c == '\n' ? '\r' : static_cast<unsigned char>(c), 1);
        return 0;
    }
    if (cmd == "settext") {
        DWORD_PTR done = 0;
        return SendMessageTimeoutA(handle(arg(1)), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(2).c_str()),
                                   SMTO_ABORTIFHUNG, 5000, &done)
                   ? 0
                   : fail("cannot set the text");
    }
    if (cmd == "key") {
        HWND w = handle(arg(1));
        const UINT vk = virtualKey(arg(2));
        if (!vk) return fail("unknown key");
        const bool alt = flag("--alt");
        const bool sys = alt || vk == VK_F10;
        const LPARAM data = 1 | (alt ? (1L << 29) : 0);
        PostMessageA(w, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, data);
        PostMessageA(w, sys ? WM_SYSKEYUP : WM_KEYUP, vk, data | (3L << 30));
        return 0;
    }
    if (cmd == "command") {
        return PostMessageA(handle(arg(1)), WM_COMMAND, MAKEWPARAM(std::atoi(arg(2).c_str()), 0), 0)
                   ? 0
                   : fail("cannot post the command");
    }
    if (cmd == "box") {
        HWND box = findWindow("#32770", processOf(handle(arg(1))), {}, deadline());
        if (!box) return fail("no message box");
        std::string text;
        EnumChildWindows(box, collectStatic, reinterpret_cast<LPARAM>(&text));
        std::printf("%s\n", text.c_str());
        const int button = std::atoi(arg(2).c_str());
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        return 0;
    }
    if (cmd == "painted") {
        HWND w = handle(arg(1));
        const std::string want = option("--wait-for");
        const DWORD end = deadline();
        std::string texts;
        do {
            texts.clear();
            if (!painted(w, texts)) return fail("the window's texts could not be read");
            if (want.empty() || texts.find(want) != std::string::npos) {
                std::fputs(texts.c_str(), stdout);
                return 0;
            }
            Sleep(500);
        } while (before(end));
        std::fputs(texts.c_str(), stdout);
        return fail("the text did not appear");
    }
    if (cmd == "items") {
        for (const std::string& line : listLines(handle(arg(1)))) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (cmd == "pick") {
        HWND list = handle(arg(1));
        const std::string prefix = arg(2);
        const DWORD end = deadline();
        do {
            const std::vector<std::string> lines = listLines(list);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].compare(0, prefix.size(), prefix) != 0) continue;
                DWORD_PTR ignored = 0;
                SendMessageTimeoutW(list, LB_SETCURSEL, i, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
                std::printf("%s\n", lines[i].c_str());
                return 0;
            }
            Sleep(200);
        } while (before(end));
        return fail("no such line");
    }
    if (cmd == "front") {
        HWND w = handle(arg(1));
        SetForegroundWindow(w);
        BringWindowToTop(w);
        return 0;
    }
    if (cmd == "move") {
        const int x = std::atoi(arg(2).c_str()), y = std::atoi(arg(3).c_str());
        const int w = std::atoi(arg(4).c_str()), h = std::atoi(arg(5).c_str());
        return MoveWindow(handle(arg(1)), x, y, w, h, TRUE) ? 0 : fail("cannot move");
    }
    if (cmd == "close") {
        PostMessageA(handle(arg(1)), WM_CLOSE, 0, 0);
        return 0;
    }
    if (cmd == "gone") {
        const DWORD end = deadline();
        while (IsWindow(handle(arg(1))) && before(end)) Sleep(100);
        return IsWindow(handle(arg(1))) ? fail("the window is still there") : 0;
    }
    return fail("unknown command");
}
