// Texts of the SQL dump: UTF-8 from stored bytes, quoted names and values,
// and the numbers that may stand unquoted.
//
// Stored bytes that are valid UTF-8 are kept; every other byte is read as
// Windows-1252 (the code page of the installations whose files these are)
// and written as that character in UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace salvage {

// Appends `bytes` as UTF-8; returns true when a byte had to be read as
// Windows-1252.
bool AppendUtf8(std::string &out, std::string_view bytes);
// "name", the quotes inside doubled.
std::string QuotedName(std::string_view name);
// Appends 'text', the quotes inside doubled; returns AppendUtf8's answer.
bool AppendQuotedText(std::string &out, std::string_view text);
// Whether a stored text is the plain form of a number, which SQLite 3 reads
// back to the same text: an integer without leading zeros or a sign other
// than '-' (at most 18 digits), or a decimal fraction as SQLite 3 prints a
// real ("2.5", "100.0"; not "2.50", "1e5", ".5").
bool IsPlainNumber(std::string_view text);

} // namespace salvage
