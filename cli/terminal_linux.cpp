// Terminal detection on Linux.
#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

TerminalInfo ProbeTerminal() {
    TerminalInfo info;
    info.errorInteractive = isatty(STDERR_FILENO) == 1;
    info.interactive = isatty(STDOUT_FILENO) == 1 && info.errorInteractive;
    winsize size{};
    // The width is taken from standard error, the stream the bar is drawn on. When the ioctl fails
    // or reports 0 columns, the default of 80 stays.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) info.columns = size.ws_col;
    return info;
}

// Linux streams translate no line endings, so there is nothing to change.
void UseBinaryStreams() {}
