/*
 * What a console program needs to know about its standard streams.
 */
#ifndef TARNO_CLI_TERMINAL_H
#define TARNO_CLI_TERMINAL_H

struct TerminalInfo {
    // Standard output and standard error both reach a terminal (a console
    // window on Windows): the progress bar may be drawn.
    bool interactive = false;
    // Standard error alone reaches a terminal (whatever standard output is).
    bool errorInteractive = false;
    // Width of standard error's terminal in columns (80 when unknown).
    int columns = 80;
};

TerminalInfo ProbeTerminal();

// Standard output and error pass bytes unchanged: a line ends with a line
// feed alone on every build.
void UseBinaryStreams();

#endif
