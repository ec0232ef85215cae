/*
 * Shared pieces of the console's tests: the program under test, sample
 * installations, and the dialog's run as the console should print it.
 */
#ifndef TARNO_CONSOLE_TESTS_CONSOLE_TEST_SUPPORT_H
#define TARNO_CONSOLE_TESTS_CONSOLE_TEST_SUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "held_database.h"
#include "recording_dialog.h"
#include "sample_installations.h"
#include "test_files.h"

using Lines = std::vector<std::string>;

// The tarno-dbcheck program of this build.
inline std::string DbcheckProgram() { return TARNO_DBCHECK_EXE; }

// Standard output split into lines; a last line without its line feed is kept.
Lines SplitLines(const std::string &out);

// The progress list of a recorded run as the console prints it: each line
// that was posted for both lists once, as "error: <text>". (The fixtures'
// names hold no control bytes, which the console would show as \xHH.)
Lines ExpectedConsoleLines(const RecordedDialog &run);

// The console's summary line for these counts.
std::string SummaryLine(long examined, long withErrors, long logEntries);

// The findings of the check records of `name` in a check log, in order,
// each with the log's CR LF line ends read back as line feeds.
Lines FindingsInLog(const std::string &log, const std::string &name);

// The bytes of a small sound database made by the test writer, or of the
// same with one page appended that nothing uses (one finding).
std::string WriterDatabase(bool withUnusedPage);

#endif
