/*
 * The check log "vorlan.log" in the typed directory (GetLogPath).
 *
 * Each entry is one complete cycle of open (append, text mode), write and
 * close, so the log never stays open and other programs may read it during a
 * run. Text mode turns every line feed into CR LF on disk. Texts are written
 * byte for byte: no format is ever taken from them. An entry counts as
 * written only when the open, every write and the close succeeded: a full
 * disk shows itself at the close, when the buffer goes out.
 *
 * A check record:          An error entry:
 *   Checking <file>          <file> - <engine message>
 *   ------------------
 *   <finding>
 *   (empty line)
 */
#include "check_run.h"

#include <windows.h>

#include <cstdio>

std::string GetLogPath(const std::string &directory) { return directory + "//vorlan.log"; }

void DeleteLog(const std::string &logPath, RunEvents &events) {
    if (DeleteFileA(logPath.c_str())) return;
    // Nothing there (or no such directory): nothing old to mistake for new.
    if (GetFileAttributesA(logPath.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    events.Error({ErrorKind::OldLogNotDeleted, logPath});
}

namespace {

// Closes the log; true when everything written reached the file.
bool CloseLog(FILE *log, bool written) { return std::fclose(log) == 0 && written; }

} // namespace

bool AppendToLog(const std::string &logPath, const std::string &text) {
    FILE *log = std::fopen(logPath.c_str(), "at");
    if (log == nullptr) return false;
    // The line end ends the entry, so that the next one starts on a line of its own.
    const bool written = std::fputs(text.c_str(), log) >= 0 && std::fputs("\n", log) >= 0;
    return CloseLog(log, written);
}

bool AppendCheckRecord(const std::string &logPath, const char *fileName, const char *value) {
    FILE *log = std::fopen(logPath.c_str(), "at");
    if (log == nullptr) return false;
    const bool written = std::fprintf(log, "Checking %s\n------------------\n%s\n\n", fileName, value) >= 0;
    return CloseLog(log, written);
}
