// The recording dialog over the Linux build's window objects.
#include "recording_dialog.h"

#include <commctrl.h>
#include <process.h>
#include <win32_window.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "dialog_run.h"
#include "control_call.h"
#include "tester.h"
#include "timeline.h"

namespace {

// Posted status messages and direct control calls reach the two overrides below; both record into
// `state`, which Result() hands out by reference.
class RecordingWindow : public HWND__ {
public:
    RecordedDialog state;
    bool done = false;

protected:
    void HandlePosted(UINT message, WPARAM, LPARAM lParam) override {
        // Once set, this flag stays set for later runs too: RunThread clears only `done`, `posted`
        // and `controlCalls`.
        if (!OnOwnerThread()) state.handledOffThread = true;
        // For the two status lines, lParam is a new[] string that the receiver owns, so it is
        // deleted once copied; WM_TEST_DONE does not read it.
        char *line = reinterpret_cast<char *>(lParam);
        switch (message) {
        case WM_ADD_PROGRESS:
            state.progress.emplace_back(line);
            state.posted.push_back("P " + std::string(line));
            delete[] line;
            break;
        case WM_ADD_ERROR:
            state.errors.emplace_back(line);
            state.posted.push_back("E " + std::string(line));
            delete[] line;
            break;
        case WM_TEST_DONE:
            state.posted.push_back("DONE");
            done = true;
            break;
        }
    }

    LRESULT HandleItemMessage(int item, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (!OnOwnerThread()) state.handledOffThread = true;
        const std::string call = DescribeControlCall(item, message, wParam, lParam);
        state.controlCalls.push_back(call);
        TimelineAdd(call);
        // Only LB_RESETCONTENT changes the recorded lists, as it would empty a real list box;
        // every other list call is just logged.
        if (message == LB_RESETCONTENT && item == IDC_PROGRESS_LIST) state.progress.clear();
        if (message == LB_RESETCONTENT && item == IDC_ERROR_LIST) state.errors.clear();
        if (message == PBM_SETRANGE) {
            // PBM_SETRANGE packs two 16-bit values: the low word of lParam is the minimum and the
            // high word the maximum, so a range of 0 to 3 gives rangeMin 0 and rangeMax 3.
            state.rangeMin = LOWORD(lParam);
            state.rangeMax = HIWORD(lParam);
        }
        if (message == PBM_SETRANGE32) {
            state.rangeMin = long(wParam);
            state.rangeMax = long(lParam);
        }
        if (message == PBM_SETPOS) state.position = long(wParam);
        // Every call gets 0, so a query such as PBM_GETPOS sees 0, not the recorded position.
        return 0;
    }
};

} // namespace

struct RecordingDialog::Impl {
    RecordingWindow window;
};

RecordingDialog::RecordingDialog() : impl_(new Impl) { g_dialog = &impl_->window; }

RecordingDialog::~RecordingDialog() {
    impl_->window.Close();
    g_dialog = nullptr;
}

bool RecordingDialog::Run(const std::string &directory, int timeoutSeconds) {
    // Zeroing first leaves a terminator after a directory cut to MAX_PATH - 1 characters.
    std::memset(g_directory, 0, sizeof g_directory);
    std::strncpy(g_directory, directory.c_str(), MAX_PATH - 1);
    return RunThread(RunTest, nullptr, timeoutSeconds) == RunEnd::Done;
}

RecordingDialog::RunEnd RecordingDialog::RunThread(void(__cdecl *procedure)(void *), void *argument,
                                                   int timeoutSeconds) {
    // The record is per run; the lists and the bar keep their state.
    impl_->window.done = false;
    impl_->window.state.posted.clear();
    impl_->window.state.controlCalls.clear();
    // _beginthread reports failure as all bits set.
    if (_beginthread(procedure, 0, argument) == ~std::uintptr_t(0)) return RunEnd::NotStarted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!impl_->window.done) {
        // On a timeout the run's thread keeps going; a message it posts later is handled by the
        // next wait on this window.
        if (std::chrono::steady_clock::now() > deadline) return RunEnd::TimedOut;
        // Waits at most 50 ms, so the deadline is checked at least that often.
        impl_->window.WaitAndDispatch(std::chrono::milliseconds(50));
    }
    // The run's thread is ending; give it a moment so the next test starts clean.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return RunEnd::Done;
}

void RecordingDialog::DispatchPending() { impl_->window.DispatchPending(); }

const RecordedDialog &RecordingDialog::Result() const { return impl_->window.state; }
