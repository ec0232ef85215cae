// tarno-dbsalvage SOURCE TARGET: a repaired copy of a damaged database.
#include <cstdio>
#include <string>
#include <vector>

#include "salvage_command.h"
#include "terminal.h"

int main(int argc, char **argv) {
    UseBinaryStreams();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return salvage::SalvageCommand(arguments, stdout, stderr);
}
