/*
 * A text as a console program prints it on one line: control bytes (below
 * 0x20, and 0x7F; names can hold them) as \xHH with two upper-case
 * hexadecimal digits, so that a line stays one line and the output never
 * carries terminal controls. Every other byte is printed as it is.
 */
#ifndef TARNO_CLI_PRINTABLE_H
#define TARNO_CLI_PRINTABLE_H

#include <string>
#include <string_view>

std::string PrintableText(std::string_view text);

#endif
