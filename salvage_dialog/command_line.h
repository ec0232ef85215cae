// The file given to the salvage dialog on its command line (a database
// dropped on the program's icon arrives so).
#pragma once
#include <string>

// The first argument of a Windows command line (the program's name not
// included): the text inside its double quotes when it starts with one,
// otherwise the whole line without the blanks around it, so that an
// unquoted path with blanks in it is taken whole. Empty for no argument.
std::string FirstArgument(const char *commandLine);
