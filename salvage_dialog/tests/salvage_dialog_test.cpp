// The salvage dialog, built from its template by the Linux dialog manager
// and driven as a user would drive it, over the sample installation's
// damaged invoices.db; the engine checks the copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <win32_dialog_qt.h>

#include "engine_answer.h"
#include "file_bytes.h"
#include "held_database.h"
#include "salvage_dialog.h"
#include "salvage_ids.h"
#include "open_gate.h"
#include "report_lines.h"
#include "qt_dialog_driving.h"
#include "scratch_folder.h"
#include "sqlite.h"

void RegisterProgramResources();

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

template <class W>
W *Item(int id) {
    return qobject_cast<W *>(WidgetOfWindow(GetDlgItem(g_salvageDialog, id)));
}
QPushButton *SalvageButton() { return Item<QPushButton>(IDC_SALVAGE); }
QListWidget *ReportList() { return Item<QListWidget>(IDC_REPORT_LIST); }

// Runs the program's WinMain with `commandLine` and `driver` acting in the
// dialog once it is up; the driver ends by closing the dialog.
void RunProgram(const std::string &commandLine, const std::function<void()> &driver) {
    g_salvageDialog = nullptr;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return g_salvageDialog != nullptr; }, 10)) return;
        driver();
        if (g_salvageDialog != nullptr) Item<QPushButton>(IDCLOSE)->click();
    });
    std::string line = commandLine;
    WinMain(reinterpret_cast<HINSTANCE>(&RunProgram), nullptr, line.data(), 0);
}

// Presses "Salvage" and waits until the run has ended.
void SalvageAndWait() {
    SalvageButton()->click();
    ASSERT_FALSE(SalvageButton()->isEnabled());
    ASSERT_TRUE(WaitUntil([] { return SalvageButton()->isEnabled(); }));
}

// The sample installation's damaged invoices.db, alone in a folder.
struct SampleSource {
    testkit::ScratchFolder dir;
    std::string source = dir.File("invoices.db");
    std::string bytes;
    SampleSource() {
        testkit::ScratchFolder sample;
        const std::string made = sample.File("tarno");
        EXPECT_EQ(std::system(("\"" TARNO_MAKE_SAMPLE "\" \"" + made + "\" > /dev/null").c_str()), 0);
        fs::copy_file(made + "/_database/invoices.db", source);
        bytes = testkit::ReadFileBytes(source).value_or("");
    }
};

// The report of the sample's invoices.db (as tarno-dbsalvage gives it): its
// table, then the engine's findings (the four the tester logs for it),
// then what to do.
const Lines kInvoicesReport = {
    "table invoices: 108 rows salvaged, 0 pages unreadable, 0 rows to lost_and_found, 1 index rebuilt",
    "SQL text for SQLite 3: ",
    "Findings of the engine on invoices.db:",
    "    *** in database main ***",
    "    Page 15 is never used",
    "    rowid 7 missing from index invoices_order",
    "    rowid 64 missing from index invoices_order",
    "    wrong # of entries in index invoices_order",
    "invoices-salvaged.db holds every readable row. Stop TARNO, keep invoices.db, and put the copy in its place.",
};

TEST(SalvageDialog, SalvagesTheSampleInvoicesIntoACopyThatChecksOk) {
    SampleSource s;
    const std::string target = s.dir.File("invoices-salvaged.db"), sql = s.dir.File("invoices-salvaged.sql");
    RunProgram("\"" + s.source + "\"", [&] {
        EXPECT_EQ(Item<QLineEdit>(IDC_SOURCE)->text().toStdString(), s.source);
        EXPECT_EQ(Item<QLineEdit>(IDC_TARGET)->text().toStdString(), target);
        Item<QCheckBox>(IDC_WRITE_SQL)->click();
        EXPECT_EQ(IsDlgButtonChecked(g_salvageDialog, IDC_WRITE_SQL), UINT(BST_CHECKED));
        SalvageAndWait();
        Lines expected = kInvoicesReport;
        expected[1] += sql;
        EXPECT_EQ(Texts(ReportList()), expected);
        EXPECT_EQ(SalvageButton()->text().toStdString(), "Salvage");
        EXPECT_EQ(Item<QProgressBar>(IDC_SALVAGE_PROGRESS)->value(), 1000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(WidgetOfWindow(g_salvageDialog)->grab().save(TARNO_SCREENSHOT_DIR "/salvage-dialog-after-run.png"));
    });
    EXPECT_TRUE(testkit::CheckSaysOk(target));
    EXPECT_NE(testkit::ReadFileBytes(sql).value_or("").find("INSERT INTO"), std::string::npos);
    const auto files = testkit::FolderFiles(s.dir.Path());
    EXPECT_EQ(files.size(), 3u); // the source, the copy, the SQL text: no temporary file
    EXPECT_EQ(files.at("invoices.db"), s.bytes);
}

TEST(SalvageDialog, SoundSourceSaysTheCopyEqualsIt) {
    SampleSource s;
    const std::string sound = s.dir.File("sound.db"), target = s.dir.File("sound-salvaged.db");
    fs::copy_file(s.source, sound);
    RunProgram("", [&] {
        // A copy of a sound database: the salvaged one, salvaged again.
        Item<QLineEdit>(IDC_SOURCE)->setText(QString::fromStdString(s.source));
        Item<QLineEdit>(IDC_TARGET)->setText(QString::fromStdString(target));
        SalvageAndWait();
        ASSERT_TRUE(testkit::CheckSaysOk(target));
        fs::remove(sound);
        fs::rename(target, sound);
        Item<QLineEdit>(IDC_SOURCE)->setText(QString::fromStdString(sound));
        SalvageAndWait();
        const Lines lines = Texts(ReportList());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "The engine's check of sound.db says \"ok\".");
        EXPECT_EQ(lines.back(), "sound-salvaged.db equals sound.db: sound.db is sound and needs no replacing.");
    });
}

TEST(SalvageDialog, HeldSourceOffersToTryAgainAndSucceedsOnceFree) {
    SampleSource s;
    std::optional<HeldDatabase> held(std::in_place, s.source, 600000);
    ASSERT_TRUE(held->Held());
    RunProgram("\"" + s.source + "\"", [&] {
        SalvageAndWait();
        EXPECT_EQ(Texts(ReportList()), (Lines{"invoices.db is held by another program (TARNO?). Nothing was written. "
                                              "Stop that program, then press \"Try again\"."}));
        EXPECT_EQ(SalvageButton()->text().toStdString(), "Try again");
        EXPECT_EQ(testkit::FolderFiles(s.dir.Path()).size(), 1u);
        held.reset();
        SalvageAndWait();
        Lines withoutSqlText = kInvoicesReport;
        withoutSqlText.erase(withoutSqlText.begin() + 1);
        EXPECT_EQ(Texts(ReportList()), withoutSqlText);
        EXPECT_EQ(SalvageButton()->text().toStdString(), "Salvage");
    });
    EXPECT_TRUE(testkit::CheckSaysOk(s.dir.File("invoices-salvaged.db")));
    EXPECT_EQ(testkit::ReadFileBytes(s.source), s.bytes);
}

TEST(SalvageDialog, ProposedTargetIsNeverAnExistingFile) {
    testkit::ScratchFolder dir;
    fs::create_directory(dir.Path() / "a folder");
    const std::string source = dir.File("a folder/orders.db");
    testkit::WriteFileBytes(source, "x");
    testkit::WriteFileBytes(dir.File("a folder/orders-salvaged.db"), "taken");
    testkit::WriteFileBytes(dir.File("a folder/orders-salvaged-2.db-journal"), "a journal");
    testkit::WriteFileBytes(dir.File("a folder/orders-salvaged-3.sql"), "an SQL text");
    RunProgram("  \"" + source + "\"  ", [&] {
        EXPECT_EQ(Item<QLineEdit>(IDC_SOURCE)->text().toStdString(), source);
        EXPECT_EQ(Item<QLineEdit>(IDC_TARGET)->text().toStdString(), dir.File("a folder/orders-salvaged-4.db"));
    });
    // Unquoted, a path with blanks is taken whole.
    RunProgram(source, [&] { EXPECT_EQ(Item<QLineEdit>(IDC_SOURCE)->text().toStdString(), source); });
}

// "Browse..." shows the toolkit's file dialog over the salvage dialog; the
// file chosen there fills Source, and Target with a free name beside it.
TEST(SalvageDialog, BrowseChoosesTheSourceAndFillsTheTarget) {
    testkit::ScratchFolder dir;
    const std::string source = dir.File("orders.db");
    testkit::WriteFileBytes(source, "x");
    std::string filters;
    RunProgram("", [&] {
        QTimer::singleShot(0, [&] {
            QFileDialog *files = nullptr;
            WaitUntil([&] { return (files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); }, 10);
            ASSERT_NE(files, nullptr) << "no file dialog";
            filters = files->nameFilters().join(";;").toStdString();
            files->selectFile(QString::fromStdString(source));
            static_cast<QDialog *>(files)->accept(); // as the user's "Open"
        });
        Item<QPushButton>(IDC_SOURCE_BROWSE)->click();
        EXPECT_EQ(Item<QLineEdit>(IDC_SOURCE)->text().toStdString(), source);
        EXPECT_EQ(Item<QLineEdit>(IDC_TARGET)->text().toStdString(), dir.File("orders-salvaged.db"));
    });
    EXPECT_EQ(filters, "Databases (*.db);;All files (*)");
}

TEST(SalvageDialog, ErrorsInWords) {
    SampleSource s;
    testkit::WriteFileBytes(s.dir.File("readme.db"), std::string(4096, 'x'));
    RunProgram("", [&] {
        struct Case {
            std::string source, target, line;
        } cases[] = {
            {s.dir.File("readme.db"), s.dir.File("r.db"),
             "readme.db cannot be read as a database (file is encrypted or is not a database). Nothing was written."},
            {s.source, s.source, "Nothing was salvaged: TARGET '" + s.source + "' exists; it is never replaced."},
            // A folder that not even root may write in.
            {s.source, "/sys/invoices-salvaged.db",
             "The folder /sys cannot be written (Permission denied). Choose a target in another folder."},
            {"", "", "Choose the damaged database under Source."},
        };
        for (const Case &c : cases) {
            Item<QLineEdit>(IDC_SOURCE)->setText(QString::fromStdString(c.source));
            Item<QLineEdit>(IDC_TARGET)->setText(QString::fromStdString(c.target));
            SalvageButton()->click();
            ASSERT_TRUE(WaitUntil([] { return SalvageButton()->isEnabled(); }));
            EXPECT_EQ(Texts(ReportList()), Lines{c.line});
            EXPECT_EQ(Item<QProgressBar>(IDC_SALVAGE_PROGRESS)->value(), 0) << c.line;
        }
    });
    EXPECT_EQ(testkit::FolderFiles(s.dir.Path()).size(), 2u);
}

// A full disk cannot be had here: its line from the result the job gives.
TEST(SalvageDialog, FullDiskLine) {
    salvage::SalvageResult result;
    result.failure = salvage::SalvageFailure::TargetNotWritten;
    result.diskFull = true;
    result.report.source = "/srv/tarno/_database/orders.db";
    result.report.target = "/media/usb/orders-salvaged.db";
    result.report.failure = "TARGET cannot be written: No space left on device";
    EXPECT_EQ(ReportLines(result),
              Lines{"The disk of /media/usb is full: orders-salvaged.db was not written. Make room "
                    "there or choose a target on another disk."});
}

TEST(SalvageDialog, CloseDuringARunLeavesNoTargetAndNoTemporaryFile) {
    SampleSource s;
    // The salvage waits at the engine's check of its new file (the one
    // sqlite_open of a run): its temporary file is written, not yet in place.
    OpenGate gate;
    RunProgram("\"" + s.source + "\"", [&] {
        SalvageButton()->click();
        ASSERT_TRUE(WaitUntil(OpenGate::Holding));
        EXPECT_EQ(testkit::FolderFiles(s.dir.Path()).size(), 2u);
        Item<QPushButton>(IDCLOSE)->click();
        // The dialog stays and answers while the worker stops.
        QCoreApplication::processEvents();
        ASSERT_NE(g_salvageDialog, nullptr);
        EXPECT_FALSE(Item<QPushButton>(IDCLOSE)->isEnabled());
        EXPECT_EQ(Texts(ReportList()), Lines{"Stopping the salvage; nothing of it is kept."});
        gate.Open();
        EXPECT_TRUE(WaitUntil([] { return g_salvageDialog == nullptr; }));
    });
    EXPECT_EQ(testkit::FolderFiles(s.dir.Path()), (std::map<std::string, std::string>{{"invoices.db", s.bytes}}));
}

} // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterProgramResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
