// Texts as the console prints them on its text lines and messages.
#ifndef TARNO_CONSOLE_PRINTABLE_H
#define TARNO_CONSOLE_PRINTABLE_H

#include <string>
#include <string_view>

// `text` with its control bytes (below 0x20, and 0x7F; only file names can
// bring them) as \xHH, so that a line stays one line and never carries
// terminal controls. Every other byte stays as it is.
std::string Printable(std::string_view text);

#endif
