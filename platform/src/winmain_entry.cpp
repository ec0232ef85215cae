// The program's entry on Linux: the resources the build embedded, then
// WinMain with the command line Windows would give it (the arguments after
// the program's name, each with a blank or tab, or empty, in double quotes),
// whose result is the exit status.
#include <string>

#include "program_name.h"
#include "windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
void RegisterProgramResources();

namespace {

std::string CommandLine(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i > 1) line += ' ';
        const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        if (quoted) line += '"';
        for (char c : argument) {
            if (c == '"') line += '\\';
            line += c;
        }
        if (quoted) line += '"';
    }
    return line;
}

} // namespace

int main(int argc, char **argv) {
    SetProgramName(argc > 0 ? argv[0] : "");
    RegisterProgramResources();
    std::string commandLine = CommandLine(argc, argv);
    // The program's own module: any non-null handle stands for it here.
    static int module;
    return WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
