/*
 * The check log "vorlan.log" in the typed directory.
 *
 * Each entry is one complete cycle of open (append, text mode), write and
 * close, so the log never stays open and other programs may read it during a
 * run. Text mode turns every line feed into CR LF on disk. Texts are written
 * byte for byte: no format is ever taken from them.
 *
 * A check record:          An error entry:
 *   Checking <file>          <file> - <engine message>
 *   ------------------
 *   <finding>
 *   (empty line)
 */
#include "check_run.h"

#include <cstdio>
#include <windows.h>

#include "tester.h"

std::string GetLogPath() { return std::string(g_directory) + "//vorlan.log"; }

void DeleteLog() { DeleteFileA(GetLogPath().c_str()); }

void AppendToLog(const std::string &text) {
    FILE *log = std::fopen(GetLogPath().c_str(), "at");
    if (log == nullptr) return;
    std::fputs(text.c_str(), log);
    // Ends the entry, so that the next one starts on a line of its own.
    std::fputs("\n", log);
    std::fclose(log);
}

void AppendCheckRecord(const char *fileName, const char *value) {
    FILE *log = std::fopen(GetLogPath().c_str(), "at");
    if (log == nullptr) return;
    std::fprintf(log, "Checking %s\n------------------\n%s\n\n", fileName, value);
    std::fclose(log);
}
