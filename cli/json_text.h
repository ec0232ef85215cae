/*
 * Texts as JSON strings, for the console programs' JSON output.
 *
 * Texts are bytes; a JSON string must be Unicode. Each character of the
 * system's code page (UTF-8 on Linux, the ANSI code page on Windows) is
 * written as that character in UTF-8; each byte that is not part of a valid
 * character becomes the lone low surrogate \udcXX (XX the byte, 80 to FF),
 * which no character can give. A reader gets the bytes back by encoding the
 * string in the code page with every lone surrogate U+DCXX turned into the
 * byte XX (Python: s.encode("utf-8", "surrogateescape")). Control characters
 * (below 0x20, 0x7F and 0x80 to 0x9F), the quote and the backslash are
 * escaped as JSON escapes.
 */
#ifndef TARNO_CLI_JSON_TEXT_H
#define TARNO_CLI_JSON_TEXT_H

#include <string>
#include <string_view>

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

#endif
