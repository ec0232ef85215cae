// The console window over the Linux build's window objects.
#include "console_window.h"

#include <process.h>
#include <win32_window.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "check_run.h"
#include "console_report.h"
#include "tester.h"

namespace {

class ConsoleWindow : public HWND__ {
public:
    explicit ConsoleWindow(ConsoleReport &report) : report_(report) {}

protected:
    void HandlePosted(UINT message, WPARAM, LPARAM lParam) override { HandleStatusMessage(report_, message, lParam); }
    LRESULT HandleItemMessage(int item, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (!IsRunControlMessage(message)) return 0;
        return HandleControlMessage(report_, item, message, wParam, lParam);
    }

private:
    ConsoleReport &report_;
};

} // namespace

bool RunInConsoleWindow(ConsoleReport &report) {
    // The window outlives the run on purpose: the run's thread may still be
    // inside its last PostMessageA when WM_TEST_DONE has been handled, and
    // the process ends soon after anyway. Every run's window (a few hundred
    // bytes) stays listed here, reachable to the end.
    static auto *windows = new std::vector<ConsoleWindow *>;
    auto *window = new ConsoleWindow(report);
    windows->push_back(window);
    g_dialog = window;
    if (_beginthread(RunTest, 0, nullptr) == ~std::uintptr_t(0)) return false;
    while (!report.Finished()) {
        if (window->DispatchPending() > 0) continue;
        // Nothing queued: pass the printed lines on before waiting.
        report.Idle();
        window->WaitAndDispatch(std::chrono::milliseconds(200));
    }
    // Later posts fail; the run has made its last one.
    window->Close();
    return true;
}
