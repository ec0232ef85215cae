/*
 * Running a program as a child process and capturing what it prints.
 */
#ifndef TARNO_CONSOLE_TESTS_CHILD_PROCESS_H
#define TARNO_CONSOLE_TESTS_CHILD_PROCESS_H

#include <string>
#include <vector>

struct ChildResult {
    bool started = false;
    int exitStatus = -1; // the exit code; 128 + signal number when killed by a signal
    std::string out;     // standard output, byte for byte
    std::string err;     // standard error, byte for byte
};

// Runs `program` with `arguments` (passed unchanged), standard input empty,
// standard output and standard error each captured on its own.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments);

#endif
