/*
 * Standard output, written with its failures noticed.
 *
 * A write or flush that fails (a full disk, /dev/full, a reader that went
 * away while SIGPIPE is ignored) is remembered, with its system error; the
 * program then says so on standard error and ends with an exit status of
 * its own, so that a cut-off stream is never taken for a complete one.
 */
#ifndef TARNO_CONSOLE_STANDARD_OUTPUT_H
#define TARNO_CONSOLE_STANDARD_OUTPUT_H

#include <cstdio>
#include <string>
#include <string_view>

class OutputStream {
public:
    explicit OutputStream(std::FILE *file) : file_(file) {}

    // `line` and a line feed.
    void WriteLine(std::string_view line);
    // Passes on what is buffered.
    void Flush();
    bool Failed() const { return error_ != 0 || failed_; }
    // The system's text for the first failure.
    std::string FailureText() const;

private:
    void Check(bool succeeded);

    std::FILE *file_;
    bool failed_ = false;
    int error_ = 0;
};

#endif
