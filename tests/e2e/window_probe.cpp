// What the end-to-end driver reads of the program from outside its process, as any other
// Windows program could: top-level windows (class, title, styles, alpha, geometry, owner, the
// texts of a dialog's static controls, in z-order, and which one is in the foreground), the
// child windows of one, the window under a point, every window of a process, and the resource
// counts and memory of a process. It also posts a message to a window, as the shell does for
// a notification icon's callback, makes a window the foreground one as another program may, and
// ends a process as TerminateProcess does (a crash or a kill from another program, in the moment
// it is asked).
//
// Usage (prints the line "window_probe <command>", then JSON: one object or array; exit code
// 0 when it answered):
//   window_probe windows                      top-level windows worth looking at
//   window_probe children <hwnd>              child windows of one
//   window_probe tabs <hwnd>                  the captions of a tab control's tabs
//   window_probe at <x> <y>                   the window under a screen point
//   window_probe process <pid>                handles, GDI and USER objects, memory
//   window_probe windows_of <pid>             every window of a process, hidden ones too
//   window_probe names <pid> <type>           the names of its handles of a type ("Key")
//   window_probe post <hwnd> <msg> <wparam> <lparam>
//   window_probe foreground <hwnd>            SetForegroundWindow
//   window_probe terminate <pid>              TerminateProcess, then waits until it has ended
//   window_probe serve                        the questions above from standard input, one a
//                                             line, each answer ended by "window_probe end <code>"
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

#include "handle_census.h"

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (const char c : Utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TitleOf(HWND window) {
    // Read from the window manager's copy, not asked of the window: a busy or hung program
    // must not hold up the driver.
    wchar_t text[1024] = {};
    InternalGetWindowText(window, text, 1024);
    return text;
}

// Joins JSON pieces (appending, not chained operator+).
template <typename... Pieces>
std::string Join(const Pieces&... pieces) {
    std::string out;
    (out.append(pieces), ...);
    return out;
}

std::string RectJson(const RECT& r) {
    char text[96];
    std::snprintf(text, sizeof text, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
    return text;
}

std::string Handle(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

HWND ParseHandle(const wchar_t* text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(text, nullptr, 0)));
}

// The fields shared by top-level and child windows.
std::string Describe(HWND window) {
    RECT bounds{}, client{};
    GetWindowRect(window, &bounds);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char numbers[256];
    std::snprintf(
        numbers, sizeof numbers, "\"pid\":%lu,\"visible\":%s,\"iconic\":%s,\"style\":%lu,\"exstyle\":%lu,\"id\":%ld",
        processId, IsWindowVisible(window) ? "true" : "false", IsIconic(window) ? "true" : "false",
        static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
        static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)), static_cast<long>(GetDlgCtrlID(window)));
    return Join("\"hwnd\":", Handle(window), ",\"class\":", Quoted(ClassOf(window)),
                ",\"title\":", Quoted(TitleOf(window)), ",", numbers, ",\"rect\":", RectJson(bounds),
                ",\"client\":", RectJson(client));
}

BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Top-level windows, front first.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// All descendants of a window.
std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(parent, AddWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string StaticTexts(HWND dialog) {
    std::string out = "[";
    for (HWND child : ChildWindows(dialog)) {
        if (ClassOf(child) != L"Static" || !IsWindowVisible(child)) continue;
        const std::wstring text = TitleOf(child);
        if (!text.empty()) out += Join(out.size() > 1 ? "," : "", Quoted(text));
    }
    return out + "]";
}

int ListTopLevel() {
    const std::vector<HWND> windows = TopLevelWindows();
    std::string out = "[";
    bool first = true;
    for (size_t z = 0; z < windows.size(); ++z) {
        const HWND window = windows[z];
        const std::wstring title = TitleOf(window);
        // Visible windows, and the program's main window whatever its state.
        if (!IsWindowVisible(window) && title != L"Tolvi1.0") continue;
        BYTE alpha = 255;
        COLORREF key = 0;
        DWORD flags = 0;
        const bool layered = GetLayeredWindowAttributes(window, &key, &alpha, &flags) != FALSE;
        char extra[200];
        std::snprintf(extra, sizeof extra,
                      ",\"z\":%zu,\"layered_alpha\":%d,\"layered_flags\":%lu,\"has_menu\":%s,\"foreground\":%s", z,
                      layered ? alpha : -1, static_cast<unsigned long>(flags), GetMenu(window) ? "true" : "false",
                      GetForegroundWindow() == window ? "true" : "false");
        // One statement each, in this order: a function's arguments are read in no set order
        // (GCC reads them last to first), and a box being made has its title before its text
        // and is shown after both. Its texts read before its visibility could pair the texts
        // of the hidden box (none) with the visibility of the shown one.
        const std::string described = Describe(window);
        const std::string owner = Handle(GetWindow(window, GW_OWNER));
        const std::string texts = StaticTexts(window);
        out += Join(first ? "" : ",\n", "{", described, extra, ",\"owner\":", owner, ",\"texts\":", texts, "}");
        first = false;
    }
    std::printf("%s]\n", out.c_str());
    return 0;
}

// Prints windows as a JSON array, each with its parent.
int ListWindows(const std::vector<HWND>& windows) {
    std::string out = "[";
    for (size_t i = 0; i < windows.size(); ++i)
        out += Join(i ? ",\n" : "", "{", Describe(windows[i]), ",\"parent\":", Handle(GetParent(windows[i])), "}");
    std::printf("%s]\n", out.c_str());
    return 0;
}

// A block of memory in another process, for a control's message that answers through a
// pointer: the control reads and writes it in its own address space.
class RemoteBlock {
public:
    RemoteBlock(HWND window, size_t size) : size_(size) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBlock() {
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    bool Usable() const { return address_ != nullptr; }
    // The address, offset bytes into the block, as the other process sees it.
    char* At(size_t offset) const { return static_cast<char*>(address_) + offset; }
    bool Write(size_t offset, const void* data, size_t length) const {
        return offset + length <= size_ && WriteProcessMemory(process_, At(offset), data, length, nullptr);
    }
    bool Read(size_t offset, void* data, size_t length) const {
        return offset + length <= size_ && ReadProcessMemory(process_, At(offset), data, length, nullptr);
    }

private:
    size_t size_;
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

// The captions of a tab control's tabs, asked of the control (TCM_GETITEMW) through a block in
// its process, as the screen shows them; exit code 1 when the control could not be asked.
int TabCaptions(HWND tabs) {
    constexpr size_t kTextChars = 256;
    constexpr size_t kTextOffset = (sizeof(TCITEMW) + 15) / 16 * 16;
    RemoteBlock block(tabs, kTextOffset + kTextChars * sizeof(wchar_t));
    DWORD_PTR count = 0;
    if (!block.Usable() || !SendMessageTimeoutW(tabs, TCM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) {
        std::printf("{\"error\":%lu}\n", GetLastError());
        return 1;
    }
    std::string out = "[";
    for (DWORD_PTR i = 0; i < count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = reinterpret_cast<wchar_t*>(block.At(kTextOffset));
        item.cchTextMax = static_cast<int>(kTextChars);
        const wchar_t nothing = 0;
        DWORD_PTR answered = 0;
        wchar_t text[kTextChars] = {};
        if (!block.Write(kTextOffset, &nothing, sizeof nothing) || !block.Write(0, &item, sizeof item) ||
            !SendMessageTimeoutW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(block.At(0)), SMTO_ABORTIFHUNG, 5000,
                                 &answered) ||
            !answered) {
            std::printf("{\"error\":\"tab %lu not answered\"}\n", static_cast<unsigned long>(i));
            return 1;
        }
        if (!block.Read(kTextOffset, text, sizeof text - sizeof(wchar_t))) {
            std::printf("{\"error\":\"tab %lu: its text could not be read\"}\n", static_cast<unsigned long>(i));
            return 1;
        }
        out += Join(i ? "," : "", Quoted(text));
    }
    std::printf("%s]\n", out.c_str());
    return 0;
}

int WindowAt(int x, int y) {
    const HWND window = WindowFromPoint(POINT{x, y});
    if (!window) {
        std::printf("{\"hwnd\":0}\n");
        return 0;
    }
    std::printf("{%s,\"root\":%s}\n", Describe(window).c_str(), Handle(GetAncestor(window, GA_ROOT)).c_str());
    return 0;
}

// The process's windows, top-level and child, hidden ones too, front first: the USER objects
// another process can count.
std::vector<HWND> WindowsOf(DWORD processId) {
    std::vector<HWND> windows;
    for (HWND topLevel : TopLevelWindows()) {
        std::vector<HWND> family{topLevel};
        const std::vector<HWND> children = ChildWindows(topLevel);
        family.insert(family.end(), children.begin(), children.end());
        for (HWND window : family) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == processId) windows.push_back(window);
        }
    }
    return windows;
}

int ProcessFigures(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId);
    if (!process) {
        std::printf("{\"running\":false}\n");
        return 0;
    }
    const auto census = HandlesByType(processId);
    DWORD handles = 0;
    if (!GetProcessHandleCount(process, &handles) || handles == 0)
        for (const auto& [type, count] : census) handles += count;
    PROCESS_MEMORY_COUNTERS_EX memory{sizeof(memory)};
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    std::printf(
        "{\"running\":%s,\"handles\":%lu,\"gdi\":%lu,\"user\":%lu,\"windows\":%lu,\"private_bytes\":%llu,"
        "\"working_set\":%llu,\"handle_types\":%s}\n",
        running ? "true" : "false", handles, GetGuiResources(process, GR_GDIOBJECTS),
        GetGuiResources(process, GR_USEROBJECTS), static_cast<unsigned long>(WindowsOf(processId).size()),
        static_cast<unsigned long long>(memory.PrivateUsage), static_cast<unsigned long long>(memory.WorkingSetSize),
        HandlesJson(census).c_str());
    CloseHandle(process);
    return 0;
}

// The names of a process's handles of one type, with how many of each.
int HandleNamesOf(DWORD processId, const std::wstring& type) {
    std::string out = "{";
    for (const auto& [name, count] : HandleNames(processId, type))
        out += Join(out.size() > 1 ? ",\n" : "", Quoted(name), ":", std::to_string(count));
    std::printf("%s}\n", out.c_str());
    return 0;
}

// Ends a process at once, as another program's TerminateProcess does: nothing in it runs.
int Terminate(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process) {
        std::printf("{\"terminated\":false,\"error\":%lu}\n", GetLastError());
        return 1;
    }
    const bool terminated = TerminateProcess(process, 1) != FALSE;
    const DWORD error = terminated ? 0 : GetLastError();
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    std::printf("{\"terminated\":%s,\"ended\":%s,\"error\":%lu}\n", terminated ? "true" : "false",
                ended ? "true" : "false", error);
    return terminated && ended ? 0 : 1;
}

// Makes a window of another process the foreground window. Wine hands the activation on to the
// window's thread, which takes it when it gets to it: until then no window may be the foreground
// one, so whoever asks waits for the window to be in front.
int MakeForeground(HWND window) {
    const BOOL made = SetForegroundWindow(window);
    std::printf("{\"made\":%s}\n", made ? "true" : "false");
    return made ? 0 : 1;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: window_probe windows | children <hwnd> | tabs <hwnd> | at <x> <y> | process <pid> | windows_of <pid> | "
        "names <pid> <type> | post <hwnd> <msg> <wparam> <lparam> | foreground <hwnd> | terminate <pid>\n");
    return 2;
}

// One question: args[0] is the command, the rest its arguments.
int Answer(const std::vector<std::wstring>& args) {
    if (args.empty()) return Usage();
    const std::wstring& command = args[0];
    const size_t count = args.size();
    // The first line says that the probe ran and what it answers: the driver takes output
    // without it (or a non-zero exit code) for a probe that failed, never for an empty answer.
    std::printf("window_probe %ls\n", command.c_str());
    if (command == L"windows") return ListTopLevel();
    if (command == L"children" && count == 2) return ListWindows(ChildWindows(ParseHandle(args[1].c_str())));
    if (command == L"tabs" && count == 2) return TabCaptions(ParseHandle(args[1].c_str()));
    if (command == L"at" && count == 3) return WindowAt(_wtoi(args[1].c_str()), _wtoi(args[2].c_str()));
    if (command == L"process" && count == 2) return ProcessFigures(static_cast<DWORD>(_wtoi(args[1].c_str())));
    if (command == L"windows_of" && count == 2)
        return ListWindows(WindowsOf(static_cast<DWORD>(_wtoi(args[1].c_str()))));
    if (command == L"names" && count == 3) return HandleNamesOf(static_cast<DWORD>(_wtoi(args[1].c_str())), args[2]);
    if (command == L"post" && count == 5) {
        const BOOL posted =
            PostMessageW(ParseHandle(args[1].c_str()), static_cast<UINT>(std::wcstoul(args[2].c_str(), nullptr, 0)),
                         std::wcstoull(args[3].c_str(), nullptr, 0), std::wcstoll(args[4].c_str(), nullptr, 0));
        std::printf("{\"posted\":%s}\n", posted ? "true" : "false");
        return posted ? 0 : 1;
    }
    if (command == L"foreground" && count == 2) return MakeForeground(ParseHandle(args[1].c_str()));
    if (command == L"terminate" && count == 2) return Terminate(static_cast<DWORD>(_wtoi(args[1].c_str())));
    return Usage();
}

// Answers questions read from standard input, one a line (words separated by spaces), each
// answer followed by the line "window_probe end <exit code>", until the input ends: one
// process for a whole scenario instead of one Wine process start per question.
int Serve() {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::vector<std::wstring> args;
        std::wstring word;
        for (const char* c = line; *c; ++c) {
            if (*c == ' ' || *c == '\n' || *c == '\r') {
                if (!word.empty()) args.push_back(word);
                word.clear();
            } else {
                word += static_cast<wchar_t>(static_cast<unsigned char>(*c));
            }
        }
        if (!word.empty()) args.push_back(word);
        const int code = Answer(args);
        std::printf("window_probe end %d\n", code);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"serve") return Serve();
    return Answer(std::vector<std::wstring>(argv + 1, argv + argc));
}
