// The salvage dialog's report lines; see report_lines.h.
#include "report_lines.h"

#include "paths.h"

namespace {

using salvage::SalvageFailure;
using salvage::SalvageResult;

std::string TableLine(const salvage::TableReport &t) {
    // Each count takes its singular or plural word from CountText, giving one line per table.
    return "table " + t.name + ": " + salvage::CountText(t.rowsSalvaged, "row", "rows") + " salvaged, " +
           salvage::CountText(t.pagesUnreadable, "page", "pages") + " unreadable, " +
           salvage::CountText(t.rowsToLostAndFound, "row", "rows") + " to lost_and_found, " +
           salvage::CountText(uint64_t(t.indicesRebuilt), "index", "indices") + " rebuilt";
}

// The engine's check of the source, one finding a line.
void FindingLines(const salvage::SalvageReport &r, std::vector<std::string> &lines) {
    const std::string source = salvage::NameOf(r.source);
    const salvage::SourceCheck &c = r.check;
    // A sound check gives a single line and no findings.
    if (c.Sound()) {
        lines.push_back("The engine's check of " + source + " says \"ok\".");
        return;
    }
    if (!c.opened) {
        lines.push_back("The engine could not open " + source + ": " + c.openError.value_or("(no message)"));
        return;
    }
    lines.push_back("Findings of the engine on " + source + ":");
    const std::vector<std::string> findings = c.Findings();
    for (size_t i = 0; i < findings.size() && i < kFindingsShown; ++i) lines.push_back("    " + findings[i]);
    // For example, 250 findings give 200 indented lines and then "... and 50 findings more".
    if (findings.size() > kFindingsShown)
        lines.push_back("    ... and " + salvage::CountText(findings.size() - kFindingsShown, "finding", "findings") +
                        " more");
    // A check that stopped with an error adds its reason after the findings, or the bare error
    // number when there is no text.
    if (c.execRc != 0)
        lines.push_back("    the check stopped: " + c.execError.value_or("error " + std::to_string(c.execRc)));
}

// What is wrong in words, when nothing was written.
std::string FailureLine(const SalvageResult &result) {
    const salvage::SalvageReport &r = result.report;
    const std::string source = salvage::NameOf(r.source), target = salvage::NameOf(r.target);
    const std::string folder = salvage::FolderOf(r.target);
    const size_t colon = r.failure.find(": ");
    // The text after the first ": " is the short reason shown in parentheses. For example, "open:
    // not a database" gives "not a database"; with no ": " the whole text is used.
    const std::string why = colon == std::string::npos ? r.failure : r.failure.substr(colon + 2);
    // A full disk is reported before the failure kind is considered.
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
    // Any other failure kind repeats the full failure text.
    default: return target + " was not written: " + r.failure + ".";
    }
}

} // namespace

std::vector<std::string> ReportLines(const SalvageResult &result) {
    const salvage::SalvageReport &r = result.report;
    std::vector<std::string> lines;
    // When nothing was written, the report is exactly one line.
    if (!r.written) {
        lines.push_back(FailureLine(result));
        return lines;
    }
    for (const salvage::TableReport &t : r.tables) lines.push_back(TableLine(t));
    // The lost_and_found line appears only when rows went there.
    if (r.lostAndFound.rows > 0)
        lines.push_back(r.lostAndFound.table + ": " + salvage::CountText(r.lostAndFound.rows, "row", "rows") +
                        " whose table is not certain");
    for (const salvage::SkippedObject &s : r.skipped) lines.push_back("not copied: " + s.name + " (" + s.why + ")");
    if (!r.sql.empty()) lines.push_back("SQL text for SQLite 3: " + r.sql);
    FindingLines(r, lines);
    const std::string source = salvage::NameOf(r.source), target = salvage::NameOf(r.target);
    // The closing line depends on whether the engine found the source sound.
    if (r.check.Sound())
        lines.push_back(target + " equals " + source + ": " + source + " is sound and needs no replacing.");
    else
        lines.push_back(target + " holds every readable row. Stop TARNO, keep " + source +
                        ", and put the copy in its place.");
    return lines;
}
