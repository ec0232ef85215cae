// The run's spine: preparing the front end, choosing the directory, listing
// and examining the databases, announcing the end.
#include "check_run.h"

#include <windows.h>

#include <vector>

#include "system_error.h"

namespace {

// The names of the entries that match `pattern`, in the search's order.
// `error` is set when the search failed for another reason than finding no
// (more) match: the directory is missing, no directory, may not be read, or
// its listing broke off.
std::vector<std::string> ListMatchingNames(const std::string &pattern, DWORD &error) {
    std::vector<std::string> names;
    error = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_NO_MORE_FILES) error = why;
        return names;
    }
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    if (const DWORD why = GetLastError(); why != ERROR_NO_MORE_FILES) error = why;
    FindClose(search);
    return names;
}

} // namespace

void TestDirectory(const std::string &databaseDirectory, const std::string &logPath, RunEvents &events) {
    events.Searching(databaseDirectory);
    DWORD searchError = 0;
    const std::vector<std::string> names =
        ListMatchingNames(databaseDirectory + TARNO_DIR_SEPARATOR "*.db", searchError);
    // A listing that broke off is said before the names it gave are checked.
    if (searchError != 0)
        events.Error({ErrorKind::DirectoryNotSearchable, databaseDirectory, SystemErrorText(searchError)});
    if (names.empty()) return;

    events.DatabasesFound(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        events.DatabaseStarted(i, names[i]);
        CheckDatabase(databaseDirectory + TARNO_DIR_SEPARATOR + names[i], names[i], logPath, events);
        events.Progress(i);
    }
}

void RunCheck(const std::string &directory, RunEvents &events) {
    events.RunStarting();

    const std::string logPath = GetLogPath(directory);
    const std::string candidate = directory + TARNO_DIR_SEPARATOR "_database";
    DeleteLog(logPath, events);

    // Any entry of that name counts, also a plain file.
    std::string databaseDirectory = directory;
    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(candidate.c_str(), &found);
    if (probe != INVALID_HANDLE_VALUE) {
        FindClose(probe);
        databaseDirectory = candidate;
    }

    TestDirectory(databaseDirectory, logPath, events);
    events.RunDone();
}
