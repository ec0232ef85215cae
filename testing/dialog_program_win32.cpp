// A dialog program driven from another process; see dialog_program_win32.h.
#include "dialog_program_win32.h"

#include <chrono>

// Tests `done` before every sleep, so a condition that already holds returns true at once. The
// deadline is on the steady clock, so changes to the wall clock do not move it.
bool WaitFor(const std::function<bool()> &done, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(20);
    }
    return true;
}

std::string WindowText(HWND window) {
    char text[1024] = {};
    // WM_GETTEXT is marshalled between processes, so the field's current text arrives. Longer
    // texts are cut to 1023 bytes, and the zeroed buffer keeps the result terminated.
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
        // The extra unit leaves room for the terminator that LB_GETTEXT writes. A negative count
        // (an error) is taken as zero.
        std::wstring wide(std::size_t(length < 0 ? 0 : length) + 1, L'\0');
        const LRESULT copied = SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(wide.data()));
        wide.resize(std::size_t(copied < 0 ? 0 : copied));
        // Four bytes for each UTF-16 unit gives the code page room for every character. A failed
        // conversion returns 0 and leaves an empty line.
        std::string line(wide.size() * 4 + 1, '\0');
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), line.data(), int(line.size()),
                                              nullptr, nullptr);
        line.resize(std::size_t(bytes < 0 ? 0 : bytes));
        lines.push_back(line);
    }
    return lines;
}

namespace {

HWND FindDialog(DWORD process, const std::string &caption) {
    // The search state reaches the capture-less callback through the LPARAM. Returning FALSE stops
    // the enumeration at the first match.
    struct Search {
        DWORD process;
        const std::string &caption;
        HWND found;
    } search{process, caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM arg) -> BOOL {
            auto *s = reinterpret_cast<Search *>(arg);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Only a visible top-level window of that process whose text equals the caption
            // matches.
            if (owner == s->process && IsWindowVisible(window) && WindowText(window) == s->caption) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

DialogProgram::DialogProgram(std::string commandLine, const std::string &caption) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
        return;
    // Waiting for input idle lets the program reach its message loop before the search. If either
    // wait runs out, dialog_ stays null instead of the constructor failing.
    WaitForInputIdle(process_.hProcess, 20000);
    WaitFor([&] { return (dialog_ = FindDialog(process_.dwProcessId, caption)) != nullptr; }, 30000);
}

DialogProgram::~DialogProgram() {
    if (process_.hProcess == nullptr) return;
    // A program still running when the object ends is stopped with exit code 99 before its handles
    // are closed, so no test leaves it behind.
    if (Running()) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// A zero timeout only polls: WAIT_TIMEOUT means the process has not signalled its end yet.
bool DialogProgram::Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

long DialogProgram::ExitCode(int milliseconds) const {
    // A failed wait also gives -1, the same as a timeout.
    if (WaitForSingleObject(process_.hProcess, DWORD(milliseconds)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return long(code);
}

void DialogProgram::Focus(int id) const {
    HWND target = Item(id);
    // With lParam TRUE, WM_NEXTDLGCTL takes wParam as the control's handle. Posting queues the
    // message behind everything posted before it.
    PostMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
    WaitFor([&] { return FocusedControl() == target; }, 20000);
}

HWND DialogProgram::FocusedControl() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // The focus belongs to a GUI thread, so it is read from the dialog's thread, not the caller's.
    // The result is null when the call fails.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

void DialogProgram::Key(int id, WPARAM key) const {
    HWND target = Item(id);
    // The scan code goes in bits 16 to 23 of lParam, and the repeat count of 1 in bits 0 to 15.
    const LPARAM scan = LPARAM(MapVirtualKeyA(UINT(key), 0)) << 16;
    PostMessageA(target, WM_KEYDOWN, key, 1 | scan);
    // Bit 30 (the key was down) and bit 31 (the key is being released) mark this message as the
    // release.
    PostMessageA(target, WM_KEYUP, key, 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31));
}
