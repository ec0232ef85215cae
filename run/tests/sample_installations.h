/*
 * What a run over the corpus's sample installations gives: the log records
 * and lines that several test programs expect of the same fixture.
 */
#ifndef TARNO_RUN_TESTS_SAMPLE_INSTALLATIONS_H
#define TARNO_RUN_TESTS_SAMPLE_INSTALLATIONS_H

#include <filesystem>
#include <string>

// Copies an installation into a scratch folder, writable as a user's is.
inline void CopyInstallation(const std::filesystem::path &from, const std::string &to) {
    namespace fs = std::filesystem;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto &entry : fs::recursive_directory_iterator(to))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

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
    return LogRecord("orders.db", "*** in database main ***\nMain freelist: 3 pages missing from overflow list\n"
                                  "On page 24 cell 1: 2nd reference to page 25\nPage 26 is never used\n"
                                  "Page 81 is never used") +
           LogRecord("orders.db", "rowid 21 missing from index t1_name") +
           LogRecord("orders.db", "wrong # of entries in index t1_name");
}

#endif
