// The real dialog, made from its template in this process by the Windows
// dialog manager, when the system cannot start the run's thread. The Linux
// dialog tests hold the same case on the Linux dialog manager.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <process.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_files.h"
#include "tester.h"
#include "tester_dialog.h"

namespace {

using Lines = std::vector<std::string>;

// Thread starts fail while this is set, as when the system has no thread to give.
std::atomic<bool> g_threadStartsFail{false};

struct ThreadStart {
    void(__cdecl *procedure)(void *);
    void *argument;
};

DWORD WINAPI RunThreadStart(void *raw) {
    const ThreadStart start = *static_cast<ThreadStart *>(raw);
    delete static_cast<ThreadStart *>(raw);
    start.procedure(start.argument);
    return 0;
}

// Takes the C runtime's _beginthread's place: fails while asked to, and
// otherwise starts the thread as the runtime does.
std::uintptr_t __cdecl BeginThread(void(__cdecl *procedure)(void *), unsigned stackSize, void *argument) {
    const std::uintptr_t failed = ~std::uintptr_t(0);
    if (g_threadStartsFail) return failed;
    auto *start = new ThreadStart{procedure, argument};
    HANDLE thread = CreateThread(nullptr, stackSize, RunThreadStart, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return failed;
    }
    CloseHandle(thread);
    return std::uintptr_t(thread);
}

} // namespace

// The program's calls of the runtime's _beginthread go through this import
// slot; defined here, it takes the place of the runtime library's.
extern "C" {
void *__imp__beginthread = reinterpret_cast<void *>(&BeginThread);
}

namespace {

Lines ListLines(int id) {
    Lines lines;
    const LRESULT count = SendDlgItemMessageA(g_dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string line(std::size_t(SendDlgItemMessageA(g_dialog, id, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
        line.resize(std::size_t(
            SendDlgItemMessageA(g_dialog, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()))));
        lines.push_back(line);
    }
    return lines;
}

// Handles the dialog's messages until `done` holds; false after a minute.
bool WaitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

bool StartTestEnabled() { return IsWindowEnabled(GetDlgItem(g_dialog, IDC_START_TEST)) != FALSE; }

void ClickStartTest() {
    SendMessageA(g_dialog, WM_COMMAND, MAKEWPARAM(IDC_START_TEST, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(g_dialog, IDC_START_TEST)));
}

TEST(Dialog, ARunThatCannotStartSaysSoAndStartTestCanBePressedAgain) {
    ScratchDir dir;
    WriteBytes(dir / "a.db", "");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    HWND dialog =
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TESTER), nullptr, TesterDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(g_dialog, dialog);
    SetDlgItemTextA(dialog, IDC_DIRECTORY, dir.Path().c_str());

    g_threadStartsFail = true;
    ClickStartTest();
    g_threadStartsFail = false;
    ASSERT_TRUE(WaitUntil([] { return !ListLines(IDC_ERROR_LIST).empty(); }));
    EXPECT_TRUE(StartTestEnabled());
    EXPECT_EQ(ListLines(IDC_PROGRESS_LIST), (Lines{"Test could not be started"}));
    EXPECT_EQ(ListLines(IDC_ERROR_LIST), (Lines{"Test could not be started"}));
    EXPECT_FALSE(Exists(dir / "vorlan.log"));

    ClickStartTest(); // the next start works as any other
    ASSERT_TRUE(WaitUntil([] { return StartTestEnabled() && ListLines(IDC_PROGRESS_LIST).size() == 4; }));
    EXPECT_EQ(ListLines(IDC_PROGRESS_LIST),
              (Lines{"Test Starting", "Searching - " + dir.Path(), "testing a.db", "Test Completed"}));
    EXPECT_TRUE(ListLines(IDC_ERROR_LIST).empty());
    DestroyWindow(dialog);
}

} // namespace
