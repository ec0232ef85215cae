// SQL texts of the dump; see sql_text.h.
#include "sql_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "code_page.h"

namespace salvage {

namespace {

// Windows-1252's characters for the bytes 0x80 .. 0x9F (the bytes it does
// not define stand for the C1 controls of the same number, as Windows
// converts them); 0xA0 .. 0xFF are the Latin-1 characters of their number.
constexpr char16_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr size_t kMaxIntegerDigits = 18;

void AppendCodePoint(std::string &out, char16_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with no leading zero (but "0" itself); false for none.
bool WholeDigits(std::string_view digits) {
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
    for (char c : digits)
        if (!IsDigit(c)) return false;
    return true;
}

} // namespace

bool AppendUtf8(std::string &out, std::string_view bytes) {
    bool converted = false;
    for (size_t at = 0; at < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[at]);
        const size_t length = b < 0x80 ? 1 : Utf8Length(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        AppendCodePoint(out, b < 0xA0 ? kWindows1252[b - 0x80] : char16_t(b));
        converted = true;
        ++at;
    }
    return converted;
}

std::string QuotedName(std::string_view name) {
    std::string out = "\"";
    std::string text;
    AppendUtf8(text, name);
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

bool AppendQuotedText(std::string &out, std::string_view text) {
    std::string utf8;
    const bool converted = AppendUtf8(utf8, text);
    out += '\'';
    for (char c : utf8) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return converted;
}

bool IsPlainNumber(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body[0] == '-') body.remove_prefix(1);
    const size_t point = body.find('.');
    if (point == std::string_view::npos) return WholeDigits(body) && body.size() <= kMaxIntegerDigits && text != "-0";
    const std::string_view whole = body.substr(0, point), fraction = body.substr(point + 1);
    if (!WholeDigits(whole) || fraction.empty()) return false;
    for (char c : fraction)
        if (!IsDigit(c)) return false;
    // The text must be what a real prints as: its 15 significant digits,
    // with ".0" when they make a whole number.
    const std::string copy(text);
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.15g", std::strtod(copy.c_str(), nullptr));
    if (std::strpbrk(printed, ".eEin") == nullptr) std::strcat(printed, ".0");
    return copy == printed;
}

} // namespace salvage
