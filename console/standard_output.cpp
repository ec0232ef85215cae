// Writes to standard output that notice their failures.
#include "standard_output.h"

#include <cerrno>
#include <cstring>

void OutputStream::Check(bool succeeded) {
    // Only the first failure and its errno are kept, and later failures change nothing.
    if (succeeded || Failed()) return;
    failed_ = true;
    error_ = errno;
}

void OutputStream::WriteLine(std::string_view line) {
    // Clearing errno means a failed write that sets no errno leaves error_ at 0, and FailureText
    // then gives "write error".
    errno = 0;
    const bool written =
        std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fputc('\n', file_) != EOF;
    Check(written);
}

void OutputStream::Flush() {
    errno = 0;
    Check(std::fflush(file_) == 0 && !std::ferror(file_));
}

std::string OutputStream::FailureText() const { return error_ != 0 ? std::strerror(error_) : "write error"; }
