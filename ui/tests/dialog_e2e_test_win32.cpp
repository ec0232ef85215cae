// The Windows program end to end: tarno-dbtester.exe is started as its own
// process and driven through the window manager with the messages a user's
// keys and clicks produce; the lists are read back from the real list boxes
// and the log from disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "sample_installations.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool WaitFor(const std::function<bool()> &done, int milliseconds = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(20);
    }
    return true;
}

// The text of a window of another process (GetWindowText would give only a
// control's stored caption there, not what the field holds).
std::string WindowText(HWND window) {
    char text[512] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// A list box's lines. Its texts are read in their wide form and turned into
// the program's 8-bit texts here: across processes only the wide form
// reaches the reader unchanged.
Lines ListLines(HWND list) {
    Lines lines;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
        std::wstring wide(std::size_t(length < 0 ? 0 : length) + 1, L'\0');
        const LRESULT copied = SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(wide.data()));
        wide.resize(std::size_t(copied < 0 ? 0 : copied));
        std::string line(wide.size() * 4 + 1, '\0');
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), line.data(), int(line.size()),
                                              nullptr, nullptr);
        line.resize(std::size_t(bytes < 0 ? 0 : bytes));
        lines.push_back(line);
    }
    return lines;
}

// One running tester program and its dialog.
class Tester {
public:
    Tester() {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + WinePath(TARNO_DBTESTER_EXE) + "\"";
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_))
            return;
        WaitForInputIdle(process_.hProcess, 20000);
        WaitFor([this] { return (dialog_ = FindDialog()) != nullptr; }, 30000);
    }
    ~Tester() {
        if (process_.hProcess == nullptr) return;
        if (Running()) TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

    // Waits for the program to end; its exit code, or -1 while it still runs.
    long ExitCode(int milliseconds = 10000) const {
        if (WaitForSingleObject(process_.hProcess, DWORD(milliseconds)) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return long(code);
    }

    // Moves the focus to the given control, as Tab would, and waits until it
    // is there. Messages are handled in posting order, so everything posted
    // before has been handled then too.
    void Focus(int id) const {
        HWND target = Item(id);
        PostMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
        WaitFor([&] { return FocusedControl() == target; }, 20000);
    }

    HWND FocusedControl() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }

    // A key pressed and released on the control: the messages the keyboard
    // gives the focused control (the dialog's loop makes the characters).
    void Key(int id, WPARAM key) const {
        HWND target = Item(id);
        const LPARAM scan = LPARAM(MapVirtualKeyA(UINT(key), 0)) << 16;
        PostMessageA(target, WM_KEYDOWN, key, 1 | scan);
        PostMessageA(target, WM_KEYUP, key, 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31));
    }

    // Types the text into the directory field, replacing what it held.
    void Type(const std::string &text) const {
        Focus(IDC_DIRECTORY);
        SendMessageA(Item(IDC_DIRECTORY), EM_SETSEL, 0, -1);
        for (unsigned char c : text) PostMessageA(Item(IDC_DIRECTORY), WM_CHAR, c, 1);
        WaitFor([&] { return WindowText(Item(IDC_DIRECTORY)) == text; }, 20000);
    }

    // Waits until a run has ended: "Start Test" enabled and "Test Completed" last.
    bool RunEnded() const {
        return WaitFor([&] {
            const Lines lines = ListLines(Item(IDC_PROGRESS_LIST));
            return IsWindowEnabled(Item(IDC_START_TEST)) && !lines.empty() && lines.back() == "Test Completed";
        });
    }

private:
    HWND FindDialog() const {
        struct Search {
            DWORD process;
            HWND found;
        } search{process_.dwProcessId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM arg) -> BOOL {
                auto *s = reinterpret_cast<Search *>(arg);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == s->process && IsWindowVisible(window) && WindowText(window) == "TARNO Database tester") {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION process_{};
    HWND dialog_ = nullptr;
};

class DialogEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path corpus = WinePath(TARNO_CORPUS_DIR);
        if (!fs::exists(corpus / "install-a")) GTEST_SKIP() << "sample installations not found at " << corpus;
        CopyFromCorpus(corpus / "install-a", dir.Path());
        ASSERT_NE(tester.Dialog(), nullptr) << "the dialog did not appear";
    }
    ScratchDir dir;
    Tester tester;
};

TEST_F(DialogEndToEnd, ARunOnAnInstallationThenCloseEndsWithExitCodeZero) {
    EXPECT_EQ(WindowText(tester.Item(IDC_DIRECTORY)), "d:\\tarno");
    tester.Type(dir.Path());
    // "Start Test" pressed from the keyboard: focused, then Space.
    tester.Focus(IDC_START_TEST);
    tester.Key(IDC_START_TEST, VK_SPACE);
    ASSERT_TRUE(tester.RunEnded());

    const std::string findings = "orders.db - 3 findings written to " + dir.Path() + "//vorlan.log";
    const std::string notADatabase = "readme.db - file is encrypted or is not a database";
    EXPECT_EQ(ListLines(tester.Item(IDC_PROGRESS_LIST)),
              (Lines{"Test Starting", "Searching - " + dir.Path() + "\\_database", "testing 100% sales 2019.db",
                     "testing catalog.db", "testing orders.db", findings, "testing readme.db", notADatabase,
                     "testing stock.db", "Test Completed"}));
    EXPECT_EQ(ListLines(tester.Item(IDC_ERROR_LIST)), (Lines{findings, notADatabase}));
    // The log as the real C runtime's text mode wrote it: CR LF throughout.
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), InstallALog());

    // "Close" clicked.
    PostMessageA(tester.Item(IDCLOSE), BM_CLICK, 0, 0);
    EXPECT_EQ(tester.ExitCode(), 0);
}

TEST_F(DialogEndToEnd, EscEnterAndTheCloseRequestDoNothingSpaceOnCloseEnds) {
    tester.Type(dir.Path());
    tester.Key(IDC_DIRECTORY, VK_ESCAPE);
    tester.Key(IDC_DIRECTORY, VK_RETURN);
    tester.Focus(IDC_PROGRESS_LIST);
    tester.Key(IDC_PROGRESS_LIST, VK_RETURN);
    PostMessageA(tester.Dialog(), WM_CLOSE, 0, 0);
    tester.Focus(IDC_START_TEST); // all of the above has been handled then
    EXPECT_EQ(tester.FocusedControl(), tester.Item(IDC_START_TEST));
    EXPECT_TRUE(tester.Running());
    EXPECT_TRUE(IsWindowVisible(tester.Dialog()));
    // None of them started a run or changed the field.
    EXPECT_TRUE(ListLines(tester.Item(IDC_PROGRESS_LIST)).empty());
    EXPECT_EQ(WindowText(tester.Item(IDC_DIRECTORY)), dir.Path());

    // Enter on the focused "Start Test" presses it.
    tester.Key(IDC_START_TEST, VK_RETURN);
    ASSERT_TRUE(tester.RunEnded());

    tester.Focus(IDCLOSE);
    tester.Key(IDCLOSE, VK_SPACE);
    EXPECT_EQ(tester.ExitCode(), 0);
}

} // namespace
