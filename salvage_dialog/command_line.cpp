// The salvage dialog's command line; see command_line.h.
#include "command_line.h"

std::string FirstArgument(const char *commandLine) {
    if (commandLine == nullptr) return "";
    std::string line = commandLine;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    line = line.substr(first);
    if (line[0] == '"') {
        std::string argument;
        for (size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
            // Inside quotes, a backslash before a quote stands for the quote itself. Reading stops
            // at the closing quote or the line's end, and anything after the quote is ignored.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') ++i;
            argument += line[i];
        }
        return argument;
    }
    // Without quotes only the trailing blanks are cut, so inner blanks stay part of the path.
    return line.substr(0, line.find_last_not_of(" \t") + 1);
}
