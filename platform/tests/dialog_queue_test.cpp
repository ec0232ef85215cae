// The Linux dialog manager's messages while the dialog's thread is busy: a
// thread of its own posts 20,000 status lines and sends control messages to
// a dialog whose thread works for 1 ms on every 20th line (a second in all),
// so that lines pile up and senders wait behind them (up to the queue's
// limit of 10,000 posted messages, which the other thread waits out as the
// tester's run does). Every line
// arrives once and in posting order, every sent message is carried out on
// the dialog's thread before its sender goes on, and ending the dialog while
// the other thread still posts and sends releases that thread at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <commctrl.h>
#include <win32_dialog_qt.h>
#include <windows.h>

namespace {

constexpr int kList = 101;
constexpr int kBar = 102;
constexpr UINT kLine = WM_APP + 2;
constexpr UINT kDone = WM_APP + 1;

const char kScript[] = R"(
1 DIALOGEX 0, 0, 200, 120
STYLE 0x80C000C8
CAPTION "Queue"
FONT 8, "MS Shell Dlg", 400, 0, 1
BEGIN
    CONTROL "", 101, "ListBox", 0x50A10101, 7, 7, 186, 90
    CONTROL "", 102, "msctls_progress32", 0x50800000, 7, 100, 186, 10
END
)";

// What the dialog's thread saw, and what the other thread found.
struct Exchange {
    int lines = 0;    // lines the other thread posts (0: until posts fail)
    int endAfter = 0; // the dialog ends after this many lines (0: at kDone)
    std::vector<std::string> handled;
    bool offThread = false; // a message handled on another thread
    std::thread::id dialogThread;
    HWND dialog = nullptr;
    std::thread poster;
    std::atomic<int> wrongPositions{0};
    std::atomic<int> refusedPosts{0};
    std::atomic<int> fullQueueWaits{0};
};
Exchange *g_run = nullptr;

// Posts as the tester's run does: a full queue is waited out.
bool PostWaiting(HWND dialog, UINT message, WPARAM wParam, Exchange *run) {
    while (!PostMessageA(dialog, message, wParam, 0)) {
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return false;
        ++run->fullQueueWaits;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The other thread: lines (their numbers: what is still queued when the
// dialog ends is dropped), and every 100 lines a list entry and a bar
// position, the position read back at once.
void Post(HWND dialog, Exchange *run) {
    SendDlgItemMessageA(dialog, kBar, PBM_SETRANGE32, 0, 1 << 30);
    for (int i = 0; run->lines == 0 || i < run->lines; ++i) {
        if (!PostWaiting(dialog, kLine, WPARAM(i), run)) {
            ++run->refusedPosts;
            return;
        }
        if (i % 100 == 0) {
            const std::string mark = "mark " + std::to_string(i);
            SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mark.c_str()));
            SendDlgItemMessageA(dialog, kBar, PBM_SETPOS, WPARAM(i), 0);
            if (SendDlgItemMessageA(dialog, kBar, PBM_GETPOS, 0, 0) != i && run->lines != 0) ++run->wrongPositions;
        }
    }
    PostWaiting(dialog, kDone, 0, run);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    Exchange &run = *g_run;
    if (std::this_thread::get_id() != run.dialogThread && message != WM_INITDIALOG) run.offThread = true;
    switch (message) {
    case WM_INITDIALOG:
        run.dialogThread = std::this_thread::get_id();
        run.dialog = dialog;
        run.poster = std::thread(Post, dialog, &run);
        return FALSE;
    case kLine: {
        run.handled.push_back("line " + std::to_string(wParam));
        if (run.handled.size() % 20 == 0) {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 1000000) {}
        }
        if (run.endAfter != 0 && int(run.handled.size()) == run.endAfter) EndDialog(dialog, 2);
        return TRUE;
    }
    case kDone: EndDialog(dialog, 1); return TRUE;
    }
    return FALSE;
}

std::vector<std::string> ListTexts(HWND dialog) {
    std::vector<std::string> texts;
    auto *list = qobject_cast<QListWidget *>(WidgetOfWindow(GetDlgItem(dialog, kList)));
    for (int i = 0; list != nullptr && i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// "" when `got` is `want`, else where they first differ.
std::string FirstDifference(const std::vector<std::string> &got, const std::vector<std::string> &want) {
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i]) return "at " + std::to_string(i) + ": \"" + got[i] + "\" instead of \"" + want[i] + "\"";
    if (got.size() != want.size())
        return std::to_string(got.size()) + " lines instead of " + std::to_string(want.size());
    return "";
}

TEST(DialogQueue, EveryLineArrivesInOrderWhileTheDialogsThreadIsBusy) {
    Exchange run;
    run.lines = 20000;
    g_run = &run;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(1), nullptr, Procedure, 0), 1);
    run.poster.join();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("20000 lines and 601 sent messages to a busy dialog: %lld ms, %d waits for a full queue\n",
                static_cast<long long>(ms.count()), run.fullQueueWaits.load());
    std::vector<std::string> lines, marks;
    for (int i = 0; i < run.lines; ++i) {
        lines.push_back("line " + std::to_string(i));
        if (i % 100 == 0) marks.push_back("mark " + std::to_string(i));
    }
    EXPECT_EQ(FirstDifference(run.handled, lines), "");
    EXPECT_EQ(FirstDifference(ListTexts(run.dialog), marks), "");
    EXPECT_EQ(run.wrongPositions, 0);
    EXPECT_FALSE(run.offThread);
}

TEST(DialogQueue, EndingTheDialogReleasesAThreadThatStillPostsAndSends) {
    Exchange run;
    run.endAfter = 5000;
    g_run = &run;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(1), nullptr, Procedure, 0), 2);
    const auto ended = std::chrono::steady_clock::now();
    run.poster.join();
    const auto waited = std::chrono::steady_clock::now() - ended;
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(run.refusedPosts, 1);
    ASSERT_EQ(run.handled.size(), 5000u);
    EXPECT_EQ(run.handled.back(), "line 4999");
    EXPECT_FALSE(run.offThread);
}

} // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterResourceScript("queue.rc", kScript);
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
