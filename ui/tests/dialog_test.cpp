// The tester dialog, built from its template by the Linux dialog manager and
// driven as a user would drive it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <win32_dialog_qt.h>

#include "open_gate.h"
#include "qt_dialog_driving.h"
#include "sqlite.h"
#include "test_files.h"
#include "tester.h"
#include "tester_dialog.h"

void RegisterProgramResources();

// Thread starts fail while this is set, as when the system has no thread to
// give; the program's _beginthread calls come here (the link wraps them).
std::atomic<bool> g_threadStartsFail{false};
extern "C" std::uintptr_t __real__beginthread(void (*start)(void *), unsigned stackSize, void *arg);
extern "C" std::uintptr_t __wrap__beginthread(void (*start)(void *), unsigned stackSize, void *arg) {
    if (g_threadStartsFail) return ~std::uintptr_t(0);
    return __real__beginthread(start, stackSize, arg);
}

namespace {

using Lines = std::vector<std::string>;

// Holds every run at its first open while it exists.
using RunGate = OpenGate;

template <class W>
W *Item(int id) {
    return qobject_cast<W *>(WidgetOfWindow(GetDlgItem(g_dialog, id)));
}
QListWidget *List(int id) { return Item<QListWidget>(id); }
QPushButton *StartButton() { return Item<QPushButton>(IDC_START_TEST); }

void Press(QWidget *target, int key, const QString &text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void Click(QPushButton *button) { button->click(); }

// Runs the program's WinMain with `driver` acting in the dialog once it is
// up; the driver ends by closing the dialog. Returns WinMain's result.
int RunProgram(const std::function<void()> &driver) {
    g_dialog = nullptr;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return g_dialog != nullptr; }, 10)) return;
        driver();
        // A driver cut short by a failed assertion still ends the dialog.
        if (::testing::Test::HasFatalFailure()) EndDialog(g_dialog, 0);
    });
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&RunProgram);
    return WinMain(instance, nullptr, nullptr, 0);
}

void CloseDialog() { Click(Item<QPushButton>(IDCLOSE)); }

bool RunCompleted() { return StartButton()->isEnabled(); }

// Starts a run over `directory` (held at its first open by a closed gate)
// and presses "Close" once its "testing" line stands in the list
// (`closing`, if given, is started just before).
void StartThenCloseDuringTheRun(const std::string &directory, QElapsedTimer *closing) {
    Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromLocal8Bit(directory.c_str()));
    Click(StartButton());
    WaitUntil([] { return RunGate::Holding() && List(IDC_PROGRESS_LIST)->count() == 3; });
    EXPECT_FALSE(RunCompleted());
    if (closing != nullptr) closing->start();
    CloseDialog();
}

TEST(Dialog, StartsWithTheDefaultDirectoryEmptyListsAndItsNineControls) {
    int result = RunProgram([] {
        QWidget *dialog = WidgetOfWindow(g_dialog);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "TARNO Database tester");
        EXPECT_EQ(Item<QLineEdit>(IDC_DIRECTORY)->text().toStdString(), "d:\\tarno");
        EXPECT_EQ(Item<QLineEdit>(IDC_DIRECTORY)->maxLength(), 259);
        EXPECT_EQ(List(IDC_PROGRESS_LIST)->count(), 0);
        EXPECT_EQ(List(IDC_ERROR_LIST)->count(), 0);
        EXPECT_TRUE(StartButton()->isEnabled());
        EXPECT_TRUE(Item<QPushButton>(IDCLOSE)->isEnabled());
        EXPECT_EQ(Item<QPushButton>(IDCLOSE)->text().toStdString(), "Close");
        EXPECT_EQ(StartButton()->text().toStdString(), "Start Test");
        EXPECT_EQ(Item<QLabel>(IDC_PROGRESS_LABEL)->text().toStdString(), "Progress");
        EXPECT_EQ(dialog->pos(), QPoint(0, 0));
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());

        // Geometry in dialog units: x * cx / 4, y * cy / 8 of the dialog font.
        const QFontMetrics m(dialog->font());
        const int cx = (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
        const int cy = m.height();
        auto px = [&](int x, int y, int w, int h) {
            return QRect((x * cx + 2) / 4, (y * cy + 4) / 8, (w * cx + 2) / 4, (h * cy + 4) / 8);
        };
        const struct {
            int id;
            QRect rect;
        } controls[] = {{IDCLOSE, px(283, 27, 50, 14)},          {IDC_PROGRESS_LIST, px(7, 38, 274, 113)},
                        {IDC_PROGRESS_LABEL, px(7, 23, 29, 14)}, {IDC_START_TEST, px(283, 7, 50, 14)},
                        {IDC_DIRECTORY, px(71, 7, 206, 15)},     {IDC_ERROR_LIST, px(7, 164, 326, 51)},
                        {IDC_PROGRESS_BAR, px(47, 25, 233, 10)}};
        for (const auto &c : controls)
            EXPECT_EQ(WidgetOfWindow(GetDlgItem(g_dialog, c.id))->geometry(), c.rect) << c.id;
        EXPECT_EQ(dialog->size(), px(0, 0, 340, 222).size());
        // Nine controls, the two labels without identifier among them.
        EXPECT_EQ(dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 9);
        // Tab order of the tab stops: Close, progress list, Start Test, field, error list.
        QWidget *w = Item<QPushButton>(IDCLOSE);
        std::vector<QWidget *> order{w};
        auto nextStop = [](QWidget *from) {
            do from = from->nextInFocusChain();
            while (!(from->focusPolicy() & Qt::TabFocus));
            return from;
        };
        for (int i = 0; i < 5; ++i) order.push_back(w = nextStop(w));
        EXPECT_EQ(order, (std::vector<QWidget *>{Item<QPushButton>(IDCLOSE), List(IDC_PROGRESS_LIST), StartButton(),
                                                 Item<QLineEdit>(IDC_DIRECTORY), List(IDC_ERROR_LIST),
                                                 Item<QPushButton>(IDCLOSE)}));
        // The labels and the bar never take the focus.
        EXPECT_EQ(Item<QProgressBar>(IDC_PROGRESS_BAR)->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(Item<QLabel>(IDC_PROGRESS_LABEL)->focusPolicy(), Qt::NoFocus);
        CloseDialog();
    });
    EXPECT_EQ(result, 0);
}

TEST(Dialog, ARunShowsItsLinesInOrderAndReenablesStartTestAtTheEnd) {
    ScratchDir dir;
    MakeDir(dir / "_database");
    WriteBytes(dir / "_database" + kSep + "a.db", "");
    WriteBytes(dir / "_database" + kSep + "b.db", std::string(2000, 'x'));
    RunProgram([&] {
        Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromStdString(dir.Path()));
        Click(StartButton());
        EXPECT_FALSE(StartButton()->isEnabled()); // at once, before any line
        // Enabled again only once "Test Completed" stands in the list.
        bool completedFirst = true;
        ASSERT_TRUE(WaitUntil([&] {
            if (RunCompleted()) {
                completedFirst = !Texts(List(IDC_PROGRESS_LIST)).empty() &&
                                 Texts(List(IDC_PROGRESS_LIST)).back() == "Test Completed";
                return true;
            }
            return false;
        }));
        EXPECT_TRUE(completedFirst);
        const std::string notADatabase = "b.db - file is encrypted or is not a database";
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)),
                  (Lines{"Test Starting", "Searching - " + (dir / "_database"), "testing a.db", "testing b.db",
                         notADatabase, "Test Completed"}));
        EXPECT_EQ(Texts(List(IDC_ERROR_LIST)), (Lines{notADatabase}));
        EXPECT_EQ(Item<QProgressBar>(IDC_PROGRESS_BAR)->maximum(), 1);
        EXPECT_EQ(Item<QProgressBar>(IDC_PROGRESS_BAR)->value(), 1);
        CloseDialog();
    });
}

TEST(Dialog, ARunThatCannotStartSaysSoAndStartTestCanBePressedAgain) {
    ScratchDir dir;
    WriteBytes(dir / "a.db", "");
    RunProgram([&] {
        Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromStdString(dir.Path()));
        g_threadStartsFail = true;
        Click(StartButton());
        g_threadStartsFail = false;
        ASSERT_TRUE(WaitUntil([] { return List(IDC_ERROR_LIST)->count() > 0; }));
        EXPECT_TRUE(StartButton()->isEnabled());
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)), (Lines{"Test could not be started"}));
        EXPECT_EQ(Texts(List(IDC_ERROR_LIST)), (Lines{"Test could not be started"}));
        EXPECT_FALSE(Exists(dir / "vorlan.log"));

        Click(StartButton()); // the next start works as any other
        ASSERT_TRUE(WaitUntil([] { return RunCompleted() && List(IDC_PROGRESS_LIST)->count() == 4; }));
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)),
                  (Lines{"Test Starting", "Searching - " + dir.Path(), "testing a.db", "Test Completed"}));
        EXPECT_TRUE(Texts(List(IDC_ERROR_LIST)).empty());
        CloseDialog();
    });
}

TEST(Dialog, EditingTheFieldDuringARunChangesOnlyTheNextRun) {
    ScratchDir dir, other;
    WriteBytes(dir / "a.db", "");
    RunProgram([&] {
        QLineEdit *field = Item<QLineEdit>(IDC_DIRECTORY);
        field->setText(QString::fromStdString(dir.Path()));
        RunGate gate;
        Click(StartButton());
        ASSERT_TRUE(WaitUntil(RunGate::Holding));
        field->setText(QString::fromStdString(other.Path()));
        gate.Open();
        ASSERT_TRUE(WaitUntil(RunCompleted));
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)),
                  (Lines{"Test Starting", "Searching - " + dir.Path(), "testing a.db", "Test Completed"}));
        Click(StartButton());
        ASSERT_TRUE(WaitUntil(RunCompleted));
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)),
                  (Lines{"Test Starting", "Searching - " + other.Path(), "Test Completed"}));
        CloseDialog();
    });
}

TEST(Dialog, TheFieldTakesAtMost259CharactersAndTheRunGetsThoseExactly) {
    RunProgram([&] {
        QLineEdit *field = Item<QLineEdit>(IDC_DIRECTORY);
        field->clear();
        field->setFocus();
        for (int i = 0; i < 300; ++i) Press(field, Qt::Key_A, "a");
        EXPECT_EQ(field->text().size(), 259);
        Click(StartButton());
        EXPECT_EQ(std::strlen(g_directory), 259u);
        EXPECT_EQ(std::string(g_directory), std::string(259, 'a'));
        ASSERT_TRUE(WaitUntil(RunCompleted));
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST))[1], "Searching - " + std::string(259, 'a'));
        CloseDialog();
    });
}

TEST(Dialog, NewLinesAreScrolledIntoViewAfterTheUserScrolledUp) {
    RunProgram([&] {
        QListWidget *list = List(IDC_PROGRESS_LIST);
        for (int i = 0; i < 200; ++i) PostProgressLine("line " + std::to_string(i));
        ASSERT_TRUE(WaitUntil([&] { return list->count() == 200; }));
        list->scrollToTop();
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        PostProgressLine("the newest line");
        ASSERT_TRUE(WaitUntil([&] { return list->count() == 201; }));
        QCoreApplication::processEvents();
        const QRect last = list->visualItemRect(list->item(200));
        EXPECT_TRUE(list->viewport()->rect().contains(last)) << last.y();
        CloseDialog();
    });
}

TEST(Dialog, EightBitTextsAreShownAndBytesInvalidInTheLocaleAreNotDropped) {
    RunProgram([&] {
        PostProgressLine("caf\xc3\xa9 100%.db"); // valid in the (UTF-8) locale
        PostErrorLine("caf\xe9 \xff.db");        // Latin-1 bytes: invalid there
        ASSERT_TRUE(WaitUntil([] { return List(IDC_ERROR_LIST)->count() == 1; }));
        EXPECT_EQ(List(IDC_PROGRESS_LIST)->item(0)->text(), QString::fromUtf8("caf\u00e9 100%.db"));
        EXPECT_EQ(List(IDC_PROGRESS_LIST)->item(1)->text(), QString::fromUtf8("caf\u00e9 \u00ff.db"));
        EXPECT_EQ(List(IDC_ERROR_LIST)->item(0)->text(), QString::fromUtf8("caf\u00e9 \u00ff.db"));
        CloseDialog();
    });
}

TEST(Dialog, OnlyCloseEndsTheProgram) {
    bool stillOpen = false;
    const int result = RunProgram([&] {
        QWidget *dialog = WidgetOfWindow(g_dialog);
        QLineEdit *field = Item<QLineEdit>(IDC_DIRECTORY);
        field->setFocus();
        Press(field, Qt::Key_Escape);
        Press(field, Qt::Key_Return);
        Press(List(IDC_PROGRESS_LIST), Qt::Key_Enter);
        dialog->close(); // the window manager's close request
        QCoreApplication::processEvents();
        stillOpen = dialog->isVisible() && StartButton()->isEnabled() && List(IDC_PROGRESS_LIST)->count() == 0;
        // Space on the focused "Close" presses it.
        QPushButton *close = Item<QPushButton>(IDCLOSE);
        close->setFocus();
        Press(close, Qt::Key_Space, " ");
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, 0);
}

TEST(Dialog, EnterOnTheFocusedStartTestStartsARun) {
    ScratchDir dir;
    RunProgram([&] {
        Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromStdString(dir.Path()));
        StartButton()->setFocus();
        Press(StartButton(), Qt::Key_Return);
        WaitUntil([] { return List(IDC_PROGRESS_LIST)->count() == 3 && RunCompleted(); }, 5);
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)),
                  (Lines{"Test Starting", "Searching - " + dir.Path(), "Test Completed"}));
        CloseDialog();
    });
}

TEST(Dialog, CloseDuringARunEndsAtOnce) {
    ScratchDir dir;
    WriteBytes(dir / "f0.db", "");
    RunGate gate;
    QElapsedTimer timer;
    const int result = RunProgram([&] { StartThenCloseDuringTheRun(dir.Path(), &timer); });
    EXPECT_EQ(result, 0);
    EXPECT_LT(timer.elapsed(), 2000);
    // The ended dialog takes no more lines; the run's posts fail and are released.
    EXPECT_FALSE(PostMessageA(g_dialog, WM_ADD_PROGRESS, 0, 0));
}

// The program as a process of its own (this test program in its child
// mode, which starts like tarno-dbtester): "Close" during a run ends it with
// exit code 0 while the run's thread is still busy (held at its gate).
TEST(Dialog, CloseDuringARunEndsTheProcessWithExitCodeZero) {
    ScratchDir dir;
    WriteBytes(dir / "f0.db", "");
    std::string self = "/proc/self/exe", mode = "--close-during-run", path = dir.Path();
    char *argv[] = {self.data(), mode.data(), path.data(), nullptr};
    // The application object lives until the process ends, on purpose (a
    // run's thread may still use it): no leak report for it.
    std::vector<std::string> variables{"ASAN_OPTIONS=detect_leaks=0"};
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) variables.push_back(*e);
    std::vector<char *> envp;
    for (std::string &v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    // Generous: this catches a process that does not end, not a slow one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) usleep(10000);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end after Close";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without a display the program says so in one line and ends with 1, where
// the toolkit alone would abort.
TEST(Dialog, WithoutADisplayTheProgramSaysSoAndEnds) {
    std::vector<std::string> variables;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0)
            variables.push_back(v);
    }
    std::vector<char *> envp;
    for (std::string &v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::string program = TARNO_DBTESTER;
    char *argv[] = {program.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(errPipe[1]);
    ASSERT_EQ(spawned, 0);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, std::size_t(n));
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err,
              "tarno-dbtester: the dialog cannot be shown: no display could be opened (is DISPLAY set?); "
              "tarno-dbcheck checks from a console\n");
}

TEST(Dialog, StaysResponsiveWhileTwentyThousandLinesArrive) {
    ScratchDir dir;
    for (int i = 0; i < 20000; ++i) WriteBytes(dir / ("f" + std::to_string(i) + ".db"), "");
    qint64 longestGap = 0;
    int beats = 0;
    RunProgram([&] {
        QElapsedTimer sinceLast, whole;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceLast.restart());
            ++beats;
        });
        Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromStdString(dir.Path()));
        sinceLast.start();
        whole.start();
        heartbeat.start(5);
        Click(StartButton());
        EXPECT_TRUE(WaitUntil(RunCompleted, 300));
        heartbeat.stop();
        std::printf("20000 files: run %lld ms, %d heartbeats, UI thread blocked at most %lld ms\n",
                    static_cast<long long>(whole.elapsed()), beats, static_cast<long long>(longestGap));
        EXPECT_EQ(List(IDC_PROGRESS_LIST)->count(), 20003);
        CloseDialog();
    });
    EXPECT_LT(longestGap, 2000);
}

// The dialog's thread keeps stalling while a run over many files posts its
// lines and waits for its direct control calls: every line still arrives,
// once and in order, and the bar ends where the run left it.
TEST(Dialog, ARunOverManyFilesWhileTheDialogsThreadIsBusy) {
    ScratchDir dir;
    const int files = 500;
    Lines expected{"Test Starting", "Searching - " + dir.Path()};
    int notDatabases = 0;
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(100000 + i) + ".db";
        const bool sound = i % 7 != 0;
        WriteBytes(dir / name, sound ? "" : "not a database");
        expected.push_back("testing " + name);
        if (!sound) {
            expected.push_back(name + " - file is encrypted or is not a database");
            ++notDatabases;
        }
    }
    expected.push_back("Test Completed");
    RunProgram([&] {
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(10); });
        busy.start(1);
        Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromStdString(dir.Path()));
        Click(StartButton());
        EXPECT_TRUE(WaitUntil(RunCompleted, 300));
        busy.stop();
        EXPECT_EQ(Texts(List(IDC_PROGRESS_LIST)), expected);
        EXPECT_EQ(List(IDC_ERROR_LIST)->count(), notDatabases);
        EXPECT_EQ(Item<QProgressBar>(IDC_PROGRESS_BAR)->maximum(), files - 1);
        EXPECT_EQ(Item<QProgressBar>(IDC_PROGRESS_BAR)->value(), files - 1);
        CloseDialog();
    });
}

TEST(Dialog, ScreenshotAfterARunOnTheSampleInstallation) {
    ScratchDir dir;
    const std::string sample = dir / "tarno";
    ASSERT_EQ(std::system(("\"" TARNO_MAKE_SAMPLE "\" \"" + sample + "\" > /dev/null").c_str()), 0);
    RunProgram([&] {
        Item<QLineEdit>(IDC_DIRECTORY)->setText(QString::fromStdString(sample));
        Click(StartButton());
        ASSERT_TRUE(WaitUntil(RunCompleted));
        EXPECT_EQ(Texts(List(IDC_ERROR_LIST)), (Lines{"invoices.db - 4 findings written to " + sample + "//vorlan.log",
                                                      "readme.db - file is encrypted or is not a database"}));
        QCoreApplication::processEvents();
        const QString file = TARNO_SCREENSHOT_DIR "/dialog-after-run.png";
        EXPECT_TRUE(WidgetOfWindow(g_dialog)->grab().save(file));
        CloseDialog();
    });
}

// Child mode: starts as tarno-dbtester does (the dialog manager makes the
// application), runs a check over argv[2] and presses "Close" once lines
// arrive. The program's result is the exit status.
int CloseDuringRun(const char *directory) {
    RegisterProgramResources();
    RunGate gate;
    const int result = RunProgram([&] { StartThenCloseDuringTheRun(directory, nullptr); });
    // The run stays held: the process ends while its thread waits at the gate.
    std::exit(result);
}

} // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::strcmp(argv[1], "--close-during-run") == 0) return CloseDuringRun(argv[2]);
    QApplication app(argc, argv);
    RegisterProgramResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
