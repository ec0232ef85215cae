/*
 * The sample installations of the shared conformance corpus and what a run
 * over them gives: the log records and lines that several test programs
 * expect of the same fixture. A test program that uses CorpusDir() defines
 * TARNO_CORPUS_DIR.
 */
#ifndef TARNO_TESTING_SAMPLE_INSTALLATIONS_H
#define TARNO_TESTING_SAMPLE_INSTALLATIONS_H

#include <filesystem>
#include <string>

#ifdef TARNO_CORPUS_DIR
// The corpus beside the checkout (it may be absent: tests then skip).
inline std::filesystem::path CorpusDir() { return std::filesystem::path(TARNO_CORPUS_DIR); }
#endif

// Copies an installation folder, or a single file, of the corpus into the
// folder `to`, writable as a user's folder is.
void CopyFromCorpus(const std::filesystem::path &from, const std::string &to);

// One check record of the log as it stands on disk (line feeds as CR LF).
inline std::string LogRecord(const std::string &name, const std::string &text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return "Checking " + name + "\r\n------------------\r\n" + crlf + "\r\n\r\n";
}

// The log of a run over install-a: the findings of _database/orders.db.
inline std::string InstallALog() {
    return LogRecord("orders.db",
                     "*** in database main ***\nMain freelist: 3 pages missing from overflow list\n"
                     "On page 24 cell 1: 2nd reference to page 25\nPage 26 is never used\n"
                     "Page 81 is never used") +
           LogRecord("orders.db", "rowid 21 missing from index t1_name") +
           LogRecord("orders.db", "wrong # of entries in index t1_name");
}

#endif
