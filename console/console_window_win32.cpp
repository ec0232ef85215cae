// The console window over the real Win32 window manager.
//
// A hidden top-level window of the console's own class receives the status
// lines; three hidden child windows of a second class, with the dialog's
// control identifiers, receive the direct control calls, so that
// SendDlgItemMessageA reaches them exactly as it reaches the dialog's
// controls. A GetMessage loop on the calling thread serves both.
#include "console_window.h"

#include <windows.h>

#include <commctrl.h>
#include <process.h>

#include "check_run.h"
#include "check_watch.h"
#include "console_report.h"
#include "tester.h"

namespace {

const char kWindowClass[] = "TarnoDbcheckWindow";
const char kControlClass[] = "TarnoDbcheckControl";

// The report of the one run of this process, used on the window's thread only.
ConsoleReport *g_report = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ADD_PROGRESS:
    case WM_ADD_ERROR:
    case WM_TEST_DONE:
    case WM_DATABASE_CHECKED:
        if (g_report != nullptr) HandleStatusMessage(*g_report, message, lParam);
        else DiscardStatusMessage(message, lParam);
        if (message == WM_TEST_DONE) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_report != nullptr && IsRunControlMessage(message))
        return HandleControlMessage(*g_report, GetDlgCtrlID(control), message, wParam, lParam);
    return DefWindowProcA(control, message, wParam, lParam);
}

bool RegisterClassOnce(const char *name, WNDPROC procedure) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND MakeWindow() {
    if (!RegisterClassOnce(kWindowClass, &WindowProc) || !RegisterClassOnce(kControlClass, &ControlProc))
        return nullptr;
    // Never shown: no WS_VISIBLE on the window or its children.
    HWND window = CreateWindowExA(0, kWindowClass, "tarno-dbcheck", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return nullptr;
    for (int id : {IDC_PROGRESS_LIST, IDC_ERROR_LIST, IDC_PROGRESS_BAR}) {
        HWND control = CreateWindowExA(0, kControlClass, "", WS_CHILD, 0, 0, 0, 0, window,
                                       reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
        if (control == nullptr) {
            DestroyWindow(window);
            return nullptr;
        }
    }
    return window;
}

} // namespace

bool RunInConsoleWindow(ConsoleReport &report) {
    HWND window = MakeWindow();
    if (window == nullptr) return false;
    g_report = &report;
    g_dialog = window;
    if (_beginthread(RunTest, 0, nullptr) == ~std::uintptr_t(0)) {
        g_report = nullptr;
        DestroyWindow(window);
        return false;
    }
    MSG msg;
    for (;;) {
        // Nothing queued: pass the printed lines on before waiting.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) report.Idle();
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) break; // WM_QUIT after WM_TEST_DONE
        DispatchMessageA(&msg);
    }
    // g_dialog keeps the destroyed window's handle: posts to it fail (a null
    // handle would post to this thread's own queue instead).
    DestroyWindow(window);
    g_report = nullptr;
    return report.Finished();
}
