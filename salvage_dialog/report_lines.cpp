// The salvage dialog's report lines; see report_lines.h.
#include "report_lines.h"

#include "paths.h"

namespace {

using salvage::SalvageFailure;
using salvage::SalvageResult;

std::string Count(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TableLine(const salvage::TableReport &t) {
    return "table " + t.name + ": " + Count(t.rowsSalvaged, "row", "rows") + " salvaged, " +
           Count(t.pagesUnreadable, "page", "pages") + " unreadable, " + Count(t.rowsToLostAndFound, "row", "rows") +
           " to lost_and_found, " + Count(uint64_t(t.indicesRebuilt), "index", "indices") + " rebuilt";
}

// The engine's check of the source, one finding a line.
void FindingLines(const salvage::SalvageReport &r, std::vector<std::string> &lines) {
    const std::string source = salvage::NameOf(r.source);
    const salvage::SourceCheck &c = r.check;
    if (c.Sound()) {
        lines.push_back("The engine's check of " + source + " says \"ok\".");
        return;
    }
    if (!c.opened) {
        lines.push_back("The engine could not open " + source + ": " + c.openError.value_or("(no message)"));
        return;
    }
    lines.push_back("Findings of the engine on " + source + ":");
    std::vector<std::string> findings;
    for (const std::string &row : c.rows) {
        size_t start = 0;
        for (size_t end; (end = row.find('\n', start)) != std::string::npos; start = end + 1)
            findings.push_back(row.substr(start, end - start));
        findings.push_back(row.substr(start));
    }
    for (size_t i = 0; i < findings.size() && i < kFindingsShown; ++i) lines.push_back("    " + findings[i]);
    if (findings.size() > kFindingsShown)
        lines.push_back("    ... and " + Count(findings.size() - kFindingsShown, "finding", "findings") + " more");
    if (c.execRc != 0)
        lines.push_back("    the check stopped: " + c.execError.value_or("error " + std::to_string(c.execRc)));
}

// What is wrong in words, when nothing was written.
std::string FailureLine(const SalvageResult &result) {
    const salvage::SalvageReport &r = result.report;
    const std::string source = salvage::NameOf(r.source), target = salvage::NameOf(r.target);
    const std::string folder = salvage::FolderOf(r.target);
    const std::string why = r.failure.substr(r.failure.find(": ") == std::string::npos ? 0 : r.failure.find(": ") + 2);
    if (result.diskFull)
        return "The disk of " + folder + " is full: " + target +
               " was not written. Make room there or choose a target on another disk.";
    switch (result.failure) {
    case SalvageFailure::SourceHeld:
        return source + " is held by another program (TARNO?). Nothing was written. Stop that program, then press " +
               "\"Try again\".";
    case SalvageFailure::SourceUnreadable:
        return source + " cannot be read as a database (" + why + "). Nothing was written.";
    case SalvageFailure::TargetNotCreated:
        return "The folder " + folder + " cannot be written (" + why + "). Choose a target in another folder.";
    case SalvageFailure::Refused: return "Nothing was salvaged: " + r.failure + ".";
    case SalvageFailure::Cancelled: return "The salvage was stopped; nothing was written.";
    default: return target + " was not written: " + r.failure + ".";
    }
}

} // namespace

std::vector<std::string> ReportLines(const SalvageResult &result) {
    const salvage::SalvageReport &r = result.report;
    std::vector<std::string> lines;
    if (!r.written) {
        lines.push_back(FailureLine(result));
        return lines;
    }
    for (const salvage::TableReport &t : r.tables) lines.push_back(TableLine(t));
    if (r.lostAndFound.rows > 0)
        lines.push_back(r.lostAndFound.table + ": " + Count(r.lostAndFound.rows, "row", "rows") +
                        " whose table is not certain");
    for (const salvage::SkippedObject &s : r.skipped) lines.push_back("not copied: " + s.name + " (" + s.why + ")");
    if (!r.sql.empty()) lines.push_back("SQL text for SQLite 3: " + r.sql);
    FindingLines(r, lines);
    const std::string source = salvage::NameOf(r.source), target = salvage::NameOf(r.target);
    if (r.check.Sound())
        lines.push_back(target + " equals " + source + ": " + source + " is sound and needs no replacing.");
    else
        lines.push_back(target + " holds every readable row. Stop TARNO, keep " + source +
                        ", and put the copy in its place.");
    return lines;
}
