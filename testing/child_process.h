/*
 * Running a program as a child process and capturing what it prints.
 */
#ifndef TARNO_TESTING_CHILD_PROCESS_H
#define TARNO_TESTING_CHILD_PROCESS_H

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

// Where a child's standard output goes when it cannot be written: the full
// device (/dev/full), or a pipe whose reader is gone, with SIGPIPE ignored
// in the child (so that the write fails instead of ending it). Linux only.
enum class BrokenOutput { FullDevice, ClosedPipe };
// As RunChild, with standard output broken; `out` stays empty.
ChildResult RunChildWithBrokenOutput(const std::string &program, const std::vector<std::string> &arguments,
                                     BrokenOutput output);

// A child that runs beside the test, its input empty and its outputs going
// to the test's standard error. Ended (killed) at the end of scope if still
// running.
class BackgroundChild {
public:
    BackgroundChild(const std::string &program, const std::vector<std::string> &arguments);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild &) = delete;
    BackgroundChild &operator=(const BackgroundChild &) = delete;

    bool Started() const { return started_; }
    // Waits for the child to end; its exit status (-1 when it never started).
    int Wait();

private:
    bool started_ = false;
    bool ended_ = false;
    int exitStatus_ = -1;
    long long id_ = 0; // the process id (Linux) or handle (Windows)
};

#endif
