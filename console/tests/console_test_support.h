/*
 * Shared pieces of the console's tests: the program under test, sample
 * installations, and the dialog's run as the console should print it.
 */
#ifndef TARNO_CONSOLE_TESTS_CONSOLE_TEST_SUPPORT_H
#define TARNO_CONSOLE_TESTS_CONSOLE_TEST_SUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

#include "recording_dialog.h"

using Lines = std::vector<std::string>;

// The tarno-dbcheck program of this build.
inline std::string DbcheckProgram() { return TARNO_DBCHECK_EXE; }
// The shared conformance corpus (may be absent).
inline std::filesystem::path CorpusDir() { return std::filesystem::path(TARNO_CORPUS_DIR); }

// Copies a folder of the corpus into `to`, writable as a user's folder is.
void CopyFromCorpus(const std::filesystem::path &from, const std::string &to);

// Standard output split into lines; a last line without its line feed is kept.
Lines SplitLines(const std::string &out);

// The progress list of a recorded run as the console prints it: each line
// that was posted for both lists once, as "error: <text>". (The fixtures'
// names hold no control bytes, which the console would show as \xHH.)
Lines ExpectedConsoleLines(const RecordedDialog &run);

// The console's summary line for these counts.
std::string SummaryLine(long examined, long withErrors, long logEntries);

#endif
