// The recording dialog over the real Win32 window manager.
//
// A hidden top-level window of its own class stands in for the tester
// dialog. Its children are real controls with the dialog's identifiers, two
// list boxes (1001, 1005) and a progress bar (1008), each subclassed so that
// the run's direct control calls are logged before the control carries them
// out. The lists, range and position in the result are read back from the
// controls themselves, so they show what a real dialog would show.
#include "recording_dialog.h"

#include <windows.h>

#include <commctrl.h>
#include <process.h>

#include <chrono>
#include <cstring>

#include "dialog_run.h"
#include "control_call.h"
#include "tester.h"
#include "timeline.h"

namespace {

const char kWindowClass[] = "TarnoRecordingDialog";
const char kOriginalProc[] = "TarnoOriginalProc";

// Messages addressed to a list box or to the progress bar as such: the kind
// of call the run makes. Everything else a control gets (painting, sizing,
// its own notifications) is window-manager traffic and not logged.
bool IsControlCall(UINT message) {
    return (message >= LB_ADDSTRING && message <= LB_MSGMAX) || (message > WM_USER && message <= PBM_GETSTATE);
}

std::vector<std::string> ReadList(HWND list) {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0);
        std::string line(std::size_t(length < 0 ? 0 : length) + 1, '\0');
        const LRESULT copied = SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()));
        line.resize(std::size_t(copied < 0 ? 0 : copied));
        lines.push_back(line);
    }
    return lines;
}

} // namespace

struct RecordingDialog::Impl {
    HWND window = nullptr;
    HWND progressList = nullptr;
    HWND errorList = nullptr;
    HWND bar = nullptr;
    DWORD ownerThread = GetCurrentThreadId();
    RecordedDialog state;
    bool done = false;
    // Set while the recorder itself talks to its controls, so that its own
    // calls are not taken for the run's.
    bool ownCall = false;

    void CheckThread() {
        if (GetCurrentThreadId() != ownerThread) state.handledOffThread = true;
    }

    LRESULT Own(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
        ownCall = true;
        const LRESULT result = SendMessageA(control, message, wParam, lParam);
        ownCall = false;
        return result;
    }

    void ShowLine(HWND list, const char *prefix, LPARAM lParam) {
        char *line = reinterpret_cast<char *>(lParam);
        state.posted.push_back(prefix + std::string(line));
        Own(list, LB_ADDSTRING, 0, lParam);
        delete[] line;
    }

    // Handles the thread's queued and sent messages, waiting up to `wait`
    // for the first one.
    void Pump(DWORD wait) {
        // Wakes for messages already queued too, not only for new ones.
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto *create = reinterpret_cast<CREATESTRUCTA *>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto *self = reinterpret_cast<Impl *>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr) {
            switch (message) {
            case WM_ADD_PROGRESS:
                self->CheckThread();
                self->ShowLine(self->progressList, "P ", lParam);
                return 0;
            case WM_ADD_ERROR:
                self->CheckThread();
                self->ShowLine(self->errorList, "E ", lParam);
                return 0;
            case WM_TEST_DONE:
                self->CheckThread();
                self->state.posted.push_back("DONE");
                self->done = true;
                return 0;
            }
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
        auto original = reinterpret_cast<WNDPROC>(GetPropA(control, kOriginalProc));
        auto *self = reinterpret_cast<Impl *>(GetWindowLongPtrA(GetParent(control), GWLP_USERDATA));
        if (self != nullptr && !self->ownCall && IsControlCall(message)) {
            self->CheckThread();
            const std::string call = DescribeControlCall(GetDlgCtrlID(control), message, wParam, lParam);
            self->state.controlCalls.push_back(call);
            TimelineAdd(call);
        }
        return CallWindowProcA(original, control, message, wParam, lParam);
    }

    HWND MakeControl(const char *className, DWORD style, int id) {
        HWND control = CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100, window,
                                       reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
        if (control == nullptr) return nullptr;
        SetPropA(control, kOriginalProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(control, GWLP_WNDPROC)));
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc));
        return control;
    }

    void Refresh() {
        if (window == nullptr) return;
        ownCall = true;
        state.progress = ReadList(progressList);
        state.errors = ReadList(errorList);
        PBRANGE range{};
        SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
        state.rangeMin = range.iLow;
        state.rangeMax = range.iHigh;
        state.position = long(SendMessageA(bar, PBM_GETPOS, 0, 0));
        ownCall = false;
    }
};

RecordingDialog::RecordingDialog() : impl_(new Impl) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Impl::WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExA(&windowClass); // fails harmlessly once it is registered

    Impl &d = *impl_;
    d.window = CreateWindowExA(0, kWindowClass, "TARNO recording dialog", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), &d);
    if (d.window != nullptr) {
        d.progressList = d.MakeControl("LISTBOX", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, IDC_PROGRESS_LIST);
        d.errorList = d.MakeControl("LISTBOX", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, IDC_ERROR_LIST);
        d.bar = d.MakeControl(PROGRESS_CLASSA, 0, IDC_PROGRESS_BAR);
    }
    // Without its window every Run() fails, which the tests report.
    if (d.progressList == nullptr || d.errorList == nullptr || d.bar == nullptr) {
        if (d.window != nullptr) DestroyWindow(d.window);
        d.window = nullptr;
    }
    g_dialog = d.window;
}

RecordingDialog::~RecordingDialog() {
    Impl &d = *impl_;
    if (d.window == nullptr) return;
    // Status lines still queued are released as the dialog would release them.
    MSG msg;
    while (PeekMessageA(&msg, d.window, WM_TEST_DONE, WM_ADD_ERROR, PM_REMOVE))
        if (msg.message != WM_TEST_DONE) delete[] reinterpret_cast<char *>(msg.lParam);
    DestroyWindow(d.window);
    // g_dialog keeps the handle of the destroyed window, as after the real
    // dialog has ended: posts to it fail. (A null handle would not do: on
    // Win32 it posts to the calling thread's own queue, and succeeds.)
}

bool RecordingDialog::Run(const std::string &directory, int timeoutSeconds) {
    if (impl_->window == nullptr) return false;
    std::memset(g_directory, 0, sizeof g_directory);
    std::strncpy(g_directory, directory.c_str(), MAX_PATH - 1);
    return RunThread(RunTest, nullptr, timeoutSeconds) == RunEnd::Done;
}

RecordingDialog::RunEnd RecordingDialog::RunThread(void(__cdecl *procedure)(void *), void *argument,
                                                   int timeoutSeconds) {
    Impl &d = *impl_;
    if (d.window == nullptr) return RunEnd::NotStarted;
    // The record is per run; the lists and the bar keep their state.
    d.done = false;
    d.state.posted.clear();
    d.state.controlCalls.clear();
    if (_beginthread(procedure, 0, argument) == ~std::uintptr_t(0)) return RunEnd::NotStarted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!d.done) {
        if (std::chrono::steady_clock::now() > deadline) return RunEnd::TimedOut;
        d.Pump(50);
    }
    // The run's thread is ending; give it a moment so the next test starts clean.
    Sleep(5);
    return RunEnd::Done;
}

void RecordingDialog::DispatchPending() { impl_->Pump(0); }

const RecordedDialog &RecordingDialog::Result() const {
    impl_->Refresh();
    return impl_->state;
}
