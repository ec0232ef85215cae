/*
 * The characters of the program's texts. Names and messages are bytes in
 * the system's code page: UTF-8 on Linux, the ANSI code page on Windows.
 */
#ifndef TARNO_CLI_CODE_PAGE_H
#define TARNO_CLI_CODE_PAGE_H

#include <cstddef>
#include <string>
#include <string_view>

// The character of the system's code page that starts at `at`, as UTF-8 in
// `utf8`; returns its length in bytes. 0 when no character that converts
// back to exactly these bytes starts there (a byte that is not part of a
// valid character).
std::size_t DecodeCharacter(std::string_view text, std::size_t at, std::string &utf8);

// Length of the valid UTF-8 sequence starting at `at` (shortest form, no
// surrogates, at most U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at);

#endif
