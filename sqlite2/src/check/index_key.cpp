// Index key fields, the numeric test and the sortable number encoding; see
// index_key.h.
#include "index_key.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <string>
#include <utility>

#include "byte_order.h"
#include "row_id_key.h"

namespace sq2 {

namespace {

constexpr char kDigits64[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";
constexpr char kNullTag = 'a';
constexpr char kNumberTag = 'b';
constexpr char kTextTag = 'c';
constexpr int kExponentBias = 1024;
constexpr int kMaxMantissaDigits = 10;
constexpr size_t kExactDigits = 19;
constexpr size_t kIntegerDigits = 14;
// Room for a field made of a tag, a number's sortable text (or a row id's
// digits) and a 0x00.
constexpr int kMaxFieldChars = 32;
static_assert(3 + kMaxMantissaDigits <= kMaxSortableChars); // sign, exponent, all digits
static_assert(kMaxFieldChars >= 1 + kMaxSortableChars + 1 &&
              kMaxFieldChars >= 1 + 11 + 1); // below 10^14: exact, and fast when below 2^47
constexpr long double kPowersOfTen[kExactDigits + 1] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                                        1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                                        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Byte at i of a value, 0 past its end.
int At(const uint8_t *z, size_t n, size_t i) { return i < n ? z[i] : 0; }

// The top 60 bits of a fraction as 10 base-64 digits (written unrolled);
// the caller keeps as many as it needs (its buffer has room for all 10).
template <size_t... I>
void WriteDigits(uint64_t bits, char *out, std::index_sequence<I...>) {
    ((out[I] = kDigits64[(bits >> (58 - 6 * I)) & 63]), ...);
}
void WriteDigits(uint64_t bits, char *out) { WriteDigits(bits, out, std::make_index_sequence<kMaxMantissaDigits>()); }

// TextToNumber of a plain number (see NumberText), from its scan: the same
// steps on the same digits.
double PlainNumber(const NumberText &look) {
    const long double v = look.point ? static_cast<long double>(look.digits) / kPowersOfTen[look.scale]
                                     : static_cast<long double>(look.digits);
    return double(look.neg ? -v : v);
}

// The encoding's exponent of r >= 0: r is scaled by powers of 64 into
// [0.5/64, 0.5) (0 stays 0, and the steps stop at the exponent's limits),
// and the number of steps returned, negative for steps up. The powers of
// two are exact constants, so every step is exact.
int ScaleToBase64Exponent(double &r) {
    int e = 0;
    if (r == 0.0) {
        e = -kExponentBias;
    } else if (r < 0.5 / 64.0) {
        while (r < 0x1p-385 && e > -961) {
            r *= 0x1p384;
            e -= 64;
        }
        while (r < 0x1p-97 && e > -1009) {
            r *= 0x1p96;
            e -= 16;
        }
        while (r < 0x1p-25 && e > -1021) {
            r *= 0x1p24;
            e -= 4;
        }
        while (r < 0.5 / 64.0 && e > -1024) {
            r *= 64.0;
            e -= 1;
        }
    } else if (r >= 0.5 && r < 0x1p1000) {
        // r = m * 2^E (1 <= m < 2): the steps below would divide by 64 until
        // r < 0.5, that is e = ceil((E + 2) / 6) times, each exactly.
        const int exp2 = int(std::bit_cast<uint64_t>(r) >> 52) - 1023;
        e = (exp2 + 2 + 5) / 6;
        r *= std::bit_cast<double>(uint64_t(1023 - 6 * e) << 52);
    } else if (r >= 0.5) {
        while (r >= 0x1p377 && e < 960) {
            r *= 0x1p-384;
            e += 64;
        }
        while (r >= 0x1p89 && e < 1008) {
            r *= 0x1p-96;
            e += 16;
        }
        while (r >= 0x1p17 && e < 1020) {
            r *= 0x1p-24;
            e += 4;
        }
        while (r >= 0.5 && e < 1023) {
            r *= 1.0 / 64.0;
            e += 1;
        }
    }
    return e;
}

// The digits of r < 1: its binary fraction, 6 bits at a time, for as
// long as bits remain (at most kMaxMantissaDigits): r = mant * 2^(exp - 53).
// Returns how many were written.
int WriteFraction(double r, char *out) {
    if (!(r > 0.0)) return 0; // 0, or not a number: no digits
    // r < 1 is a normal double here: its 53-bit significand and exponent
    // straight from its bits (as frexp would give them).
    const uint64_t raw = std::bit_cast<uint64_t>(r);
    int exp = int(raw >> 52) - 1022;
    uint64_t mant = (raw & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    if ((raw >> 52) == 0) mant = uint64_t(std::ldexp(std::frexp(r, &exp), 53));
    int last = 53 - exp - std::countr_zero(mant); // place of the lowest bit set
    int count = std::min(kMaxMantissaDigits, (last + 5) / 6);
    int shift = exp + 11; // fraction bits at the top
    uint64_t bits = shift >= 0 ? mant << shift : mant >> -shift;
    WriteDigits(bits, out);
    return count;
}

} // namespace

NumberKind ScanNumber(const uint8_t *z, size_t n, NumberText &look) {
    look = NumberText{};
    size_t i = 0;
    int c = At(z, n, 0);
    if (c == '-' || c == '+') {
        look.neg = c == '-';
        ++i;
    }
    uint64_t u = 0;
    size_t count = 0; // digits so far, on both sides of the point
    for (; IsDigit(c = At(z, n, i)); ++i, ++count)
        if (count < kExactDigits) u = u * 10 + uint64_t(c - '0');
    if (count == 0) return NumberKind::Text;
    if (c == '.') {
        if (!IsDigit(At(z, n, ++i))) return NumberKind::Text;
        look.point = true;
        for (; IsDigit(c = At(z, n, i)); ++i, ++count, ++look.scale)
            if (count < kExactDigits) u = u * 10 + uint64_t(c - '0');
    }
    look.digits = u;
    look.plain = count <= kExactDigits;
    if (c == 0 && !look.point) return count > kIntegerDigits ? NumberKind::Other : NumberKind::Integer;
    if (c == 'e' || c == 'E') {
        look.plain = false;
        c = At(z, n, ++i);
        if (c == '-' || c == '+') ++i;
        if (!IsDigit(At(z, n, i))) return NumberKind::Text;
        while (IsDigit(c = At(z, n, i))) ++i;
    }
    return c == 0 ? NumberKind::Other : NumberKind::Text;
}

double TextToNumber(const uint8_t *z, size_t n) {
    size_t i = 0;
    bool neg = false;
    if (At(z, n, i) == '-') {
        neg = true;
        ++i;
    } else if (At(z, n, i) == '+') ++i;
    long double v = 0.0L;
    // Up to 19 digits every step of the digit loop below is exact (all values
    // stay integers below 2^64), so they are gathered in an integer first;
    // with more, the text is read again digit by digit in extended precision.
    const size_t start = i;
    size_t digits = 0;
    int k = 0; // digits after the point
    uint64_t u = 0;
    for (; IsDigit(At(z, n, i)); ++i, ++digits) u = u * 10u + uint64_t(At(z, n, i) - '0');
    const bool point = At(z, n, i) == '.';
    if (point)
        for (++i; IsDigit(At(z, n, i)); ++i, ++digits, ++k) u = u * 10u + uint64_t(At(z, n, i) - '0');
    if (digits <= kExactDigits) {
        v = point ? static_cast<long double>(u) / kPowersOfTen[k] : static_cast<long double>(u);
    } else {
        i = start;
        while (IsDigit(At(z, n, i))) v = v * 10.0L + (At(z, n, i++) - '0');
        if (At(z, n, i) == '.') {
            ++i;
            long double div = 1.0L;
            while (IsDigit(At(z, n, i))) {
                v = v * 10.0L + (At(z, n, i++) - '0');
                div *= 10.0L;
            }
            v = v / div;
        }
    }
    if (At(z, n, i) == 'e' || At(z, n, i) == 'E') {
        ++i;
        bool eneg = false;
        if (At(z, n, i) == '-') {
            eneg = true;
            ++i;
        } else if (At(z, n, i) == '+') ++i;
        uint32_t x = 0; // wraps like the reader's int
        while (IsDigit(At(z, n, i))) x = x * 10u + uint32_t(At(z, n, i++) - '0');
        int32_t e = int32_t(x);
        long double s = 1.0L;
        // The scale in steps of 10^64, 10^16, 10^4 and 10, largest first (the
        // order the product is rounded in). Once s is infinite further
        // factors change nothing; stop there.
        static constexpr struct {
            int32_t digits;
            long double factor;
        } kSteps[] = {{64, 1e64L}, {16, 1e16L}, {4, 1e4L}, {1, 10.0L}};
        for (const auto &step : kSteps) {
            while (e >= step.digits && !std::isinf(s)) {
                s *= step.factor;
                e -= step.digits;
            }
        }
        v = eneg ? v / s : v * s;
    }
    return double(neg ? -v : v);
}

int SortableText(double r, char *buf) {
    int n = 0;
    bool neg = false;
    if (r < 0.0) {
        buf[n++] = '-';
        r = -r;
        neg = true;
    } else {
        buf[n++] = '0';
    }
    int e = ScaleToBase64Exponent(r);
    if (neg) {
        e = -e;
        r = -r;
    }
    e += kExponentBias;
    r += 0.5;
    if (e >= 2 * kExponentBias || r >= 1.0) {
        std::memcpy(buf + n, "~~~~~~~~~~~~", 12);
        return n + 12;
    }
    buf[n++] = kDigits64[(e >> 6) & 63];
    buf[n++] = kDigits64[e & 63];
    return n + WriteFraction(r, buf + n);
}

int SortableInteger(int64_t v, char *buf) {
    // For 0 < |v| < 2^47 every step of appendSortable is exact, and its
    // result follows from the bits of v: e base-64 places (v < 2^(6e-1)),
    // then the binary fraction of 0.5 +- v / 64^e, 6 bits at a time.
    const bool neg = v < 0;
    const uint64_t m = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    if (m == 0 || m >= (uint64_t(1) << 47)) return 0;
    const int bits = 64 - std::countl_zero(m);
    const int e = (bits + 1 + 5) / 6;
    const uint64_t half = uint64_t(1) << 63, scaled = m << (64 - 6 * e);
    const uint64_t fraction = neg ? half - scaled : half + scaled;
    const int exp = (neg ? -e : e) + kExponentBias;
    int n = 0;
    buf[n++] = neg ? '-' : '0';
    buf[n++] = kDigits64[(exp >> 6) & 63];
    buf[n++] = kDigits64[exp & 63];
    const int count = std::min(kMaxMantissaDigits, (64 - std::countr_zero(fraction) + 5) / 6);
    for (int i = 0; i < count; ++i) buf[n++] = kDigits64[(fraction >> (58 - 6 * i)) & 63];
    return n;
}

void AppendRowIdKey(int32_t rowId, std::string &key) {
    uint8_t b[kRowIdKeySize];
    WriteRowIdKey(rowId, b);
    key.append(reinterpret_cast<const char *>(b), kRowIdKeySize);
}

size_t WriteKeyField(const KeyField &f, int32_t rowId, int format, char *out, size_t room) {
    // A field other than stored text is made in place when there is room for
    // any, else here first.
    char local[kMaxFieldChars];
    char *const field = room >= sizeof local ? out : local;
    int n = 0;
    const bool typed = format >= 4;
    const uint8_t *text = f.data;
    size_t textSize = f.size;
    if (f.isNull) {
        field[n++] = kNullTag;
        field[n++] = '\0';
    } else if (f.isRowId) {
        if (typed && f.textClass) {
            field[n++] = kTextTag;
            n = int(std::to_chars(field + n, field + kMaxFieldChars - 1, rowId).ptr - field);
        } else {
            field[n++] = kNumberTag;
            const int m = SortableInteger(rowId, field + n);
            n += m != 0 ? m : SortableText(double(rowId), field + n);
        }
        field[n++] = '\0';
    } else if (!(typed && f.textClass)) {
        NumberText look;
        const NumberKind kind = ScanNumber(text, textSize, look);
        if (kind != NumberKind::Text) {
            field[n++] = kNumberTag;
            int m = 0;
            if (kind == NumberKind::Integer)
                m = SortableInteger(look.neg ? -int64_t(look.digits) : int64_t(look.digits), field + n);
            if (m == 0) m = SortableText(look.plain ? PlainNumber(look) : TextToNumber(text, textSize), field + n);
            n += m;
            field[n++] = '\0';
        }
    }
    if (n == 0) { // stored text, as it is
        if (1 + textSize <= room) {
            out[0] = kTextTag;
            if (textSize != 0) std::memcpy(out + 1, text, textSize);
        }
        return 1 + textSize;
    }
    if (field == local && size_t(n) <= room) std::memcpy(out, local, size_t(n));
    return size_t(n);
}

void AppendKeyField(const KeyField &f, int32_t rowId, int format, std::string &key) {
    char small[kMaxFieldChars];
    const size_t n = WriteKeyField(f, rowId, format, small, sizeof small);
    if (n <= sizeof small) {
        key.append(small, n);
        return;
    }
    const size_t at = key.size(); // long stored text
    key.resize(at + n);
    WriteKeyField(f, rowId, format, &key[at], n);
}

} // namespace sq2
