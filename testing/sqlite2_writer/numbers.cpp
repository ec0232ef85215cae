// Number handling as index keys need it: the numeric test, the text-to-number
// conversion in extended precision, the sortable text of a number, and the
// column class decision for declared types.
#include "sqlite2_writer.h"

#include <cmath>
#include <cstring>

namespace sqlite2w {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Both number routines ignore everything from the first NUL on.
std::string_view UpToNul(std::string_view s) {
    auto z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

// The sixty-four digits are in ascending byte order, so comparing SortableNumber results byte by
// byte follows digit value.
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";

// Only a is folded to lower case; lowerWord must already be lower case.
bool LowerEqual(const char *a, const char *lowerWord, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

// At least one digit is needed before any point and one after it: "5." and ".5" are rejected and
// "-1.5e+3" is accepted; spaces or an empty string give false.
bool LooksNumeric(std::string_view text) {
    std::string_view s = UpToNul(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == start) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t f = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i == f) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t x = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i == x) return false;
    }
    return i == s.size();
}

// No checking is done here: the text is read as far as the number pattern goes and the rest is
// ignored, so "12abc" gives 12.
double TextToNumber(std::string_view text) {
    std::string_view s = UpToNul(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long double v = 0.0L;
    while (i < s.size() && IsDigit(s[i])) v = v * 10.0L + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        ++i;
        long double div = 1.0L;
        while (i < s.size() && IsDigit(s[i])) {
            // Fraction digits join the integer part and are divided out once: "3.25" becomes 325 /
            // 100.
            v = v * 10.0L + (s[i++] - '0');
            div *= 10.0L;
        }
        v = v / div;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        long long x = 0;
        while (i < s.size() && IsDigit(s[i])) {
            // Exponent digits stop accumulating once x reaches 100000000, which bounds the scaling
            // loops below.
            if (x < 100000000) x = x * 10 + (s[i] - '0');
            ++i;
        }
        long double scale = 1.0L;
        // The scale is built from large steps down: exponent 70 is 1e64 times 1e4 times 10 times
        // 10.
        while (x >= 64) {
            scale *= 1e64L;
            x -= 64;
        }
        while (x >= 16) {
            scale *= 1e16L;
            x -= 16;
        }
        while (x >= 4) {
            scale *= 1e4L;
            x -= 4;
        }
        while (x >= 1) {
            scale *= 10.0L;
            x -= 1;
        }
        v = eneg ? v / scale : v * scale;
    }
    return static_cast<double>(negative ? -v : v);
}

std::string SortableNumber(double r) {
    std::string out;
    bool negative = false;
    // The first character puts negatives before zero and positives, since '-' sorts below '0'.
    if (r < 0) {
        out += '-';
        r = -r;
        negative = true;
    } else {
        out += '0';
    }
    // e is a base-64 exponent; the loops bring the mantissa into [2^-7, 0.5) unless they stop at
    // the clamps on e.
    int e = 0;
    if (r == 0) {
        e = -1024;
    } else if (r < std::ldexp(1.0, -7)) {
        while (r < std::ldexp(1.0, -385) && e > -961) {
            r *= std::ldexp(1.0, 384);
            e -= 64;
        }
        while (r < std::ldexp(1.0, -97) && e > -1009) {
            r *= std::ldexp(1.0, 96);
            e -= 16;
        }
        while (r < std::ldexp(1.0, -25) && e > -1021) {
            r *= std::ldexp(1.0, 24);
            e -= 4;
        }
        while (r < std::ldexp(1.0, -7) && e > -1024) {
            r *= 64.0;
            e -= 1;
        }
    } else if (r >= 0.5) {
        while (r >= std::ldexp(1.0, 377) && e < 960) {
            r *= std::ldexp(1.0, -384);
            e += 64;
        }
        while (r >= std::ldexp(1.0, 89) && e < 1008) {
            r *= std::ldexp(1.0, -96);
            e += 16;
        }
        while (r >= std::ldexp(1.0, 17) && e < 1020) {
            r *= std::ldexp(1.0, -24);
            e += 4;
        }
        while (r >= 0.5 && e < 1023) {
            r *= 1.0 / 64.0;
            e += 1;
        }
    }
    if (negative) {
        // Negating both e and r reverses the order for negative numbers, so larger magnitudes sort
        // first.
        e = -e;
        r = -r;
    }
    // The offset makes e non-negative, and adding 0.5 maps the mantissa into [0, 1). For 1.0, r is
    // 1/64 with e 1, so e becomes 1025 and gives 'G' and '1'; then 0.515625 times 64 is 33, which
    // gives 'X', so the result is "0G1X".
    e += 1024;
    r += 0.5;
    // Values the clamps could not reduce, such as infinity, get twelve '~', which sorts after
    // every other digit.
    if (e >= 2048 || r >= 1.0) {
        out += "~~~~~~~~~~~~";
        return out;
    }
    out += kAlphabet[(e >> 6) & 63];
    out += kAlphabet[e & 63];
    for (int n = 0; n < 10 && r > 0; ++n) {
        r *= 64.0;
        int d = static_cast<int>(r);
        out += kAlphabet[d];
        r -= d;
    }
    return out;
}

// Finds blob, clob, char or text anywhere, in any case, after white space is removed:
// "VARCHAR(16)" and "var char" are text and "INTEGER" is not. Fewer than four bytes never match.
bool TypeIsText(std::string_view declared) {
    const std::size_t n = declared.size();
    if (n < 4) return false;
    // White space is squeezed out in place; the tail keeps the original bytes.
    std::string buf(declared);
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!IsSpace(static_cast<unsigned char>(declared[i]))) buf[w++] = declared[i];
    if (w < n) buf[w] = '\0';
    for (std::size_t i = 0; i + 4 <= n; ++i) {
        // OR with 0x60 maps an upper-case letter to its lower-case form.
        const char c = static_cast<char>(buf[i] | 0x60);
        const char *rest = buf.data() + i + 1;
        if ((c == 'b' || c == 'c') && LowerEqual(rest, "lob", 3)) return true;
        if (c == 'c' && LowerEqual(rest, "har", 3)) return true;
        if (c == 't' && LowerEqual(rest, "ext", 3)) return true;
    }
    return false;
}

} // namespace sqlite2w
