// The Windows program end to end: tarno-dbtester.exe is started as its own
// process and driven through the window manager with the messages a user's
// keys and clicks produce; the lists are read back from the real list boxes
// and the log from disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control_ids.h"
#include "dialog_program_win32.h"
#include "sample_installations.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One running tester program and its dialog.
class Tester : public DialogProgram {
public:
    Tester() : DialogProgram("\"" + WinePath(TARNO_DBTESTER_EXE) + "\"", "TARNO Database tester") {}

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
