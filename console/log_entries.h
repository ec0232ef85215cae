/*
 * Counting the entries of a check log as the run writes it.
 *
 * The log holds two kinds of entry, each line ended by CR LF:
 *   a check record   "Checking <name>" / "------------------" / <finding> / ""
 *   an error entry   "<name> - <message>"
 * A check record is recognised by its first two lines and runs up to the
 * first empty line after them; a finding may span several lines. Every other
 * line is one error entry. Empty lines outside a record belong to no entry,
 * and an unfinished last entry (a log cut short) still counts.
 *
 * What this cannot tell apart: a finding that contains an empty line would
 * count as more than one entry, and a record of a file whose name contains a
 * line break is not recognised as a record. The engine's findings have no
 * empty lines; names with line breaks exist only on Linux.
 */
#ifndef TARNO_CONSOLE_LOG_ENTRIES_H
#define TARNO_CONSOLE_LOG_ENTRIES_H

#include <cstddef>
#include <string>
#include <string_view>

std::size_t CountLogEntries(std::string_view log);
// The entries after the first `offset` bytes (a previous log that stayed);
// none when the log is shorter than that.
std::size_t CountLogEntriesAfter(std::string_view log, std::size_t offset);

// The whole file, or an empty text when it cannot be read (no log: no entries).
std::string ReadWholeFile(const std::string &path);

#endif
