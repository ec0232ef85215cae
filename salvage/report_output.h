// The report of a salvage as the program prints it: lines of text for
// standard error, or one JSON object for standard output (--json).
#pragma once
#include <string>

#include "salvage_report.h"

namespace salvage {

std::string ReportText(const SalvageReport &report);
// One JSON object and a line feed. Texts are bytes in the system's code
// page (cli/json_text.h says how they are written).
std::string ReportJson(const SalvageReport &report);

} // namespace salvage
