// Console detection on Windows.
#include "terminal.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// GetConsoleMode succeeds only on a console handle, so a file or pipe counts as no console.
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

} // namespace

TerminalInfo ProbeTerminal() {
    TerminalInfo info;
    info.errorInteractive = IsConsole(STD_ERROR_HANDLE);
    info.interactive = IsConsole(STD_OUTPUT_HANDLE) && info.errorInteractive;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) {
        // This is the width of the visible window, not of the buffer: Left 0 and Right 119 give
        // 120 columns.
        const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
        if (columns > 0) info.columns = columns;
    }
    return info;
}

// Binary mode stops the C runtime from writing each \n as \r\n.
void UseBinaryStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
