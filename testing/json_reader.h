/*
 * A strict reader of one JSON text (RFC 8259, nothing more): for checking
 * the JSON that the console programs write. Whitespace only where the grammar allows it,
 * numbers as the grammar spells them, no control byte inside a string, raw
 * bytes only as valid UTF-8, escapes only as defined, no duplicate keys and
 * nothing after the value.
 *
 * Strings are read back to the bytes the console started from. The console
 * writes a byte that is not part of a character as the lone low surrogate
 * \udcXX, so such an escape (XX from 80 to FF) reads as that byte; any other
 * lone surrogate is refused, as the console never writes one.
 */
#ifndef TARNO_TESTING_JSON_READER_H
#define TARNO_TESTING_JSON_READER_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string number; // a number's text as written
    // A string: each character's code point, and U+DC80 .. U+DCFF for the
    // escaped bytes 80 .. FF.
    std::u32string codePoints;
    std::vector<JsonValue> items; // an array
    // An object's members in order: their keys (in UTF-8) and values. Two
    // lists, as a pair would need the value's type complete here.
    std::vector<std::string> memberKeys;
    std::vector<JsonValue> memberValues;

    // The member named `key`, or a null value.
    const JsonValue &operator[](const std::string &key) const;
    std::vector<std::string> Keys() const;
    // A string as the bytes it stands for, in the code page of the build's
    // system (UTF-8 on Linux, the ANSI code page on Windows).
    std::string Bytes() const;
    // A whole number's value (the number must be one).
    long long Integer() const;
};

// The one value of `text`, or nothing with a reason in `error`.
std::optional<JsonValue> ParseJson(std::string_view text, std::string &error);

#endif
