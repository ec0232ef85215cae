// tarno-dbcheck against the dialog's run: the same installation checked
// once by RunTest with a recording window and once by the program, run as a
// child process. Printed lines, counts, exit status and the log's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "child_process.h"
#include "console_test_support.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// One sample installation made in a scratch folder, with the counts of the console's summary line
// and the exit status it must end with.
struct Installation {
    const char *name;
    // True for installations copied from the sample corpus; such cases are skipped when the corpus
    // folder is absent.
    bool needsCorpus;
    std::function<void(const ScratchDir &)> make;
    // What the console must count and answer.
    long examined;
    // The second number of the summary line: databases that got at least one "error:" line.
    long withErrorLines;
    // Entries in vorlan.log as the console counts them, which need not equal the number of
    // findings.
    long logEntries;
    // In this table: 0 for a clean run, 1 when there are error lines, and 3 when no database file
    // was found, the only case where standard error must say something.
    int exitStatus;
};

// 2000 bytes that are not a database give an error line but no log entry, as in NotADatabase's 2,
// 1, 0, 1.
const std::string kText2000(2000, 'x');

// A small sound database, and the same with an unused page appended.
void WriteWriterDatabases(const ScratchDir &dir) {
    WriteBytes(dir / "sound.db", WriterDatabase(false));
    // With one unused page this copy has one finding, so WriterMadeDatabases expects 2 examined, 1
    // with error lines and 1 log entry.
    WriteBytes(dir / "unused-page.db", WriterDatabase(true));
}

const Installation kInstallations[] = {
    {"OneSoundDatabase", false,
     [](const ScratchDir &dir) {
         // An empty .db is examined and passes; notes.txt is never examined, hence 1, 0, 0, 0.
         WriteBytes(dir / "x.db", "");
         WriteBytes(dir / "notes.txt", "not checked");
     },
     1, 0, 0, 0},
    {"NotADatabase", false,
     [](const ScratchDir &dir) {
         WriteBytes(dir / "x.db", "");
         WriteBytes(dir / "y.db", kText2000);
     },
     2, 1, 0, 1},
    {"NothingNamedLikeADatabase", false,
     [](const ScratchDir &dir) {
         // Only names ending in .db are taken, so nothing is examined and the run ends with exit
         // status 3.
         WriteBytes(dir / "x.dbx", "");
         WriteBytes(dir / "notes.txt", "");
     },
     0, 0, 0, 3},
    {"DatabaseFolderWithoutDatabases", false,
     [](const ScratchDir &dir) {
         MakeDir(dir / "_database");
         // With _database present only that folder is searched, so this file counts for nothing
         // and the run still ends with 3.
         WriteBytes(dir / "x.db", ""); // beside _database: not checked
     },
     0, 0, 0, 3},
    {"WriterMadeDatabases", false, WriteWriterDatabases, 2, 1, 1, 1},
    {"CorpusInstallationA", true, [](const ScratchDir &dir) { CopyFromCorpus(CorpusDir() / "install-a", dir.Path()); },
     5, 2, 3, 1},
    {"CorpusInstallationB", true, [](const ScratchDir &dir) { CopyFromCorpus(CorpusDir() / "install-b", dir.Path()); },
     4, 2, 2, 1},
    {"FindingsOnly", true,
     [](const ScratchDir &dir) { CopyFromCorpus(CorpusDir() / "install-a" / "outside.db", dir.Path()); }, 1, 1, 1, 1},
    {"DirectoryNamedLikeADatabase", true,
     [](const ScratchDir &dir) {
         CopyFromCorpus(CorpusDir() / "install-a", dir.Path());
         // A directory named like a database is counted as examined and gets an error line but
         // writes no log entry. This turns install-a's 5, 2, 3 into 6, 3, 3.
         MakeDir(dir / "_database" + kSep + "folder.db");
     },
     6, 3, 3, 1},
    {"DatabaseFolderIsAPlainFile", false,
     [](const ScratchDir &dir) {
         // A plain file named _database is searched no more than a missing folder, and the .db
         // beside it is not searched either.
         WriteBytes(dir / "_database", "");
         WriteBytes(dir / "x.db", ""); // beside it: not searched
     },
     0, 0, 0, 3},
};

// Each instance gets one Installation from kInstallations as its parameter.
class SameRunAsTheDialog : public ::testing::TestWithParam<Installation> {};

TEST_P(SameRunAsTheDialog, PrintsTheProgressListAndLeavesTheSameLog) {
    const Installation &installation = GetParam();
    if (installation.needsCorpus && !fs::exists(CorpusDir()))
        GTEST_SKIP() << "sample installations not found at " << CorpusDir();
    ScratchDir dir;
    installation.make(dir);
    const std::string log = dir / "vorlan.log";

    RecordingDialog dialog;
    // The dialog runs first, so its log can be read before the console's run replaces it.
    ASSERT_TRUE(dialog.Run(dir.Path()));
    const RecordedDialog &dialogRun = dialog.Result();
    const bool dialogWroteLog = Exists(log);
    const std::string dialogLog = dialogWroteLog ? ReadBytes(log) : "";
    // The console must write the log afresh: what is left here must go.
    WriteBytes(log, "left from the dialog's run\r\n");

    // Only the directory is passed, so the default text output is compared. Standard output is
    // captured, not a terminal.
    const ChildResult console = RunChild(DbcheckProgram(), {dir.Path()});
    ASSERT_TRUE(console.started);

    // The expected output is the dialog's progress list turned into console lines, followed by the
    // summary built from this case's counts.
    Lines expected = ExpectedConsoleLines(dialogRun);
    expected.push_back(SummaryLine(installation.examined, installation.withErrorLines, installation.logEntries));
    EXPECT_EQ(SplitLines(console.out), expected);
    EXPECT_EQ(console.exitStatus, installation.exitStatus);
    // The console must leave a log exactly when the dialog did, with the same bytes, so the text
    // planted above has to be gone.
    EXPECT_EQ(Exists(log), dialogWroteLog);
    if (dialogWroteLog) {
        EXPECT_EQ(ReadBytes(log), dialogLog);
    }
    // Exit status 3 is the only case here where a message on standard error is expected.
    if (installation.exitStatus == 3) {
        EXPECT_NE(console.err.find("no database file"), std::string::npos) << console.err;
    } else {
        EXPECT_EQ(console.err, "");
    }
}

// Each test takes its name from Installation::name.
INSTANTIATE_TEST_SUITE_P(Installations, SameRunAsTheDialog, ::testing::ValuesIn(kInstallations),
                         [](const ::testing::TestParamInfo<Installation> &info) { return info.param.name; });

// The lines a script reads, spelled out for one installation (the test
// above compares with the dialog; this one says what that comes to).
TEST(ConsoleOutput, InstallationWithoutDatabaseFolder) {
    if (!fs::exists(CorpusDir())) GTEST_SKIP() << "sample installations not found at " << CorpusDir();
    ScratchDir dir;
    CopyFromCorpus(CorpusDir() / "install-b", dir.Path());
    const ChildResult console = RunChild(DbcheckProgram(), {dir.Path()});
    // The log's path joins the folder and the file name with two slashes, as the console prints
    // it. The 2 log entries of the summary are counted from the log, not from the findings.
    EXPECT_EQ(console.out,
              "Test Starting\n"
              "Searching - " +
                  dir.Path() +
                  "\n"
                  "testing ARCHIVE.DB\n"
                  "error: ARCHIVE.DB - 2 findings written to " +
                  dir.Path() +
                  "//vorlan.log\n"
                  "testing junk.db\n"
                  "error: junk.db - file is encrypted or is not a database\n"
                  "testing main.db\n"
                  "testing new.db\n"
                  "Test Completed\n"
                  "summary: 4 databases examined, 2 with error lines, 2 log entries written to vorlan.log\n");
    EXPECT_EQ(console.exitStatus, 1);
}

// Findings that cannot reach the log make error lines, never a clean run.
TEST(ConsoleOutput, ALogThatCannotBeWrittenIsAnError) {
    if (!fs::exists(CorpusDir())) GTEST_SKIP() << "sample installations not found at " << CorpusDir();
    ScratchDir dir;
    // A file with findings that makes no error line while the log can be written.
    CopyFromCorpus(CorpusDir() / "install-a" / "outside.db", dir.Path()); // findings, no error line
    WriteBytes(dir / "sound.db", "");
    // A directory in the log's place cannot be deleted or written. The run therefore starts with
    // an error line, outside.db's findings become an error line, and the summary counts 0 log
    // entries with exit status 1.
    MakeDir(dir / "vorlan.log");
    const std::string damaged = ReadBytes(dir / "outside.db");

    const ChildResult console = RunChild(DbcheckProgram(), {dir.Path()});
    ASSERT_TRUE(console.started);
    const std::string log = dir.Path() + "//vorlan.log";
    EXPECT_EQ(console.out,
              "Test Starting\n"
              "error: " +
                  log +
                  " - the previous check log could not be deleted; its old entries are still there\n"
                  "Searching - " +
                  dir.Path() +
                  "\n"
                  "testing outside.db\n"
                  "error: outside.db - findings not written to " +
                  log +
                  "\n"
                  "testing sound.db\n"
                  "Test Completed\n"
                  "summary: 2 databases examined, 1 with error lines, 0 log entries written to vorlan.log\n");
    EXPECT_EQ(console.exitStatus, 1);
    // The check must leave the damaged database's bytes unchanged.
    EXPECT_EQ(ReadBytes(dir / "outside.db"), damaged);
}

// One command line, with the exit status and the text the child must show on each stream.
struct CommandLine {
    const char *name;
    std::vector<std::string> arguments; // "<dir>" is replaced by a scratch folder with one sound database
    int exitStatus;
    const char *stderrHas; // nullptr: standard error empty
    const char *stdoutHas; // nullptr: standard output empty
};

// The directory field holds MAX_PATH - 1 = 259 characters.
const std::string kLongest(259, 'd');
// One over the limit: refused with exit status 4, not the 2 of a bad command line. Given beside
// another directory, only it is left out.
const std::string kTooLong(260, 'd');

// 2 is a refused command line, which creates no log, and 0 is help, version or a clean run.
// Options may stand after the directory, and "--" makes "-not-there" a directory.
const CommandLine kCommandLines[] = {
    {"NoArgument", {}, 2, "no DIRECTORY given", nullptr},
    {"WaitWithoutSeconds", {"<dir>", "--wait"}, 2, "--wait needs a number of seconds", nullptr},
    {"WaitNotANumber", {"--wait", "-1", "<dir>"}, 2, "from 0 to 86400, not '-1'", nullptr},
    {"WaitTooLong", {"--wait=86400.5", "<dir>"}, 2, "from 0 to 86400, not '86400.5'", nullptr},
    {"WaitEmpty", {"--wait=", "<dir>"}, 2, "from 0 to 86400, not ''", nullptr},
    {"SecondDirectoryEmpty", {"<dir>", ""}, 2, "DIRECTORY is empty", nullptr},
    {"UnknownLongOption", {"--verbose", "<dir>"}, 2, "unknown option '--verbose'", nullptr},
    {"UnknownShortOption", {"<dir>", "-x"}, 2, "unknown option '-x'", nullptr},
    {"EmptyDirectory", {""}, 2, "DIRECTORY is empty", nullptr},
    {"DirectoryTooLong", {kTooLong}, 4, "is 260 characters long; at most 259 are accepted", nullptr},
    {"Help", {"--help"}, 0, nullptr, "Usage: tarno-dbcheck [--no-progress] [--json] [--wait SECONDS] DIRECTORY..."},
    {"HelpShort", {"-h", "<dir>"}, 0, nullptr, "Exit status"},
    {"Version", {"--version", "<dir>"}, 0, nullptr, "tarno-dbcheck " TARNO_VERSION "\n"},
    {"LongestDirectoryIsTaken", {kLongest}, 3, "no database file", "summary: 0 databases examined"},
    {"MissingDirectory",
     {"no-such-installation"},
     3,
     "its database folder cannot be searched",
     "Searching - no-such-installation\nerror: no-such-installation - cannot be searched: "},
    // Only the directory that is too long is left out.
    {"TooLongBesideAnother", {kTooLong, "<dir>"}, 4, "is 260 characters long", "testing x.db\n"},
    {"DirectoryAfterEndOfOptions", {"--", "-not-there"}, 3, "no database file", "Searching - -not-there\n"},
    {"NoProgressOption", {"--no-progress", "<dir>"}, 0, nullptr, "testing x.db\n"},
    {"WaitOption", {"--wait", "2.5", "<dir>"}, 0, nullptr, "testing x.db\n"},
    {"WaitAttached", {"--wait=0", "<dir>"}, 0, nullptr, "testing x.db\n"},
    {"JsonOption", {"--json", "<dir>"}, 0, nullptr, "\"type\":\"summary\""},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CommandLineTest, ExitStatusAndMessages) {
    const CommandLine &c = GetParam();
    ScratchDir dir;
    WriteBytes(dir / "x.db", "");
    std::vector<std::string> arguments;
    // Each "<dir>" becomes the scratch folder holding the one empty x.db, which passes the check.
    for (const std::string &argument : c.arguments) arguments.push_back(argument == "<dir>" ? dir.Path() : argument);

    const ChildResult console = RunChild(DbcheckProgram(), arguments);
    ASSERT_TRUE(console.started);
    EXPECT_EQ(console.exitStatus, c.exitStatus);
    if (c.stderrHas == nullptr) {
        EXPECT_EQ(console.err, "");
    } else {
        EXPECT_NE(console.err.find(c.stderrHas), std::string::npos) << console.err;
    }
    if (c.stdoutHas == nullptr) {
        EXPECT_EQ(console.out, "");
    } else {
        EXPECT_NE(console.out.find(c.stdoutHas), std::string::npos) << console.out;
    }
    // A refused command line leaves the folder alone.
    if (c.exitStatus == 2) {
        // Exit status 2 means the command line was refused before the folder was touched, so no
        // log may appear.
        EXPECT_FALSE(Exists(dir / "vorlan.log"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine> &info) { return info.param.name; });

// Through a pipe: no bar, and no byte below 0x20 but the line feed, in
// either stream, also when names carry control bytes.
TEST(ConsoleOutput, NoControlBytesThroughAPipe) {
    ScratchDir dir;
    WriteBytes(dir / "a.db", "");
    // A file that is not a database, so the run ends with exit status 1 and standard error takes
    // part in the check below.
    WriteBytes(dir / "y.db", kText2000);
#ifndef _WIN32
    // Only Linux allows such names.
    WriteBytes(dir / "tab\there.db", "");
    WriteBytes(dir / "esc\x1b[31mred.db", kText2000);
#endif
    const ChildResult console = RunChild(DbcheckProgram(), {dir.Path()});
    ASSERT_TRUE(console.started);
    EXPECT_EQ(console.exitStatus, 1);
    // Both streams are scanned byte by byte, and only the line feed may fall below 0x20.
    for (const std::string *stream : {&console.out, &console.err})
        for (char c : *stream)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n')
                << "byte " << int(static_cast<unsigned char>(c)) << " in:\n"
                << *stream;
#ifndef _WIN32
    const Lines lines = SplitLines(console.out);
    // Control bytes come out as \x with two upper-case hex digits: tab as \x09, escape as \x1B,
    // the rest of the name unchanged.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "testing tab\\x09here.db"), lines.end()) << console.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "testing esc\\x1B[31mred.db"), lines.end()) << console.out;
#endif
}

} // namespace
