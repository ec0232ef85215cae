// Index key fields, the numeric test and the sortable number encoding; see
// index_key.h.
#include "index_key.h"

#include <cmath>
#include <string>

namespace sq2 {

namespace {

// The 64 digit characters rise in byte value with their digit value, so comparing the encoded
// bytes compares the numbers.
constexpr char kDigits64[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";
// The tags rise in byte order, so in a key a null sorts before any number and a number before any
// text.
constexpr char kNullTag = 'a';
constexpr char kNumberTag = 'b';
constexpr char kTextTag = 'c';
constexpr int kExponentBias = 1024;
constexpr int kMaxMantissaDigits = 10;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Byte at i of a value, 0 past its end.
int at(const uint8_t *z, size_t n, size_t i) { return i < n ? z[i] : 0; }

}  // namespace

// A value counts as numeric only when it is an optional sign, digits, an optional fraction with at
// least one digit and an optional exponent with digits, ending at the value's end or at a zero
// byte: "-1.5e3" passes, "1." and "" do not.
bool looksNumeric(const uint8_t *z, size_t n) {
  size_t i = 0;
  if (at(z, n, i) == '-' || at(z, n, i) == '+') ++i;
  if (!isDigit(at(z, n, i))) return false;
  while (isDigit(at(z, n, i))) ++i;
  if (at(z, n, i) == '.') {
    ++i;
    if (!isDigit(at(z, n, i))) return false;
    while (isDigit(at(z, n, i))) ++i;
  }
  if (at(z, n, i) == 'e' || at(z, n, i) == 'E') {
    ++i;
    if (at(z, n, i) == '-' || at(z, n, i) == '+') ++i;
    if (!isDigit(at(z, n, i))) return false;
    while (isDigit(at(z, n, i))) ++i;
  }
  return at(z, n, i) == 0;
}

// Integer and fraction digits are accumulated together and divided by ten per fraction digit, then
// the exponent is applied by repeated factors: "2.5e2" gives 25 / 10 = 2.5, times 100 = 250.
double textToNumber(const uint8_t *z, size_t n) {
  size_t i = 0;
  bool neg = false;
  if (at(z, n, i) == '-') { neg = true; ++i; }
  else if (at(z, n, i) == '+') ++i;
  long double v = 0.0L;
  while (isDigit(at(z, n, i))) v = v * 10.0L + (at(z, n, i++) - '0');
  if (at(z, n, i) == '.') {
    ++i;
    long double div = 1.0L;
    while (isDigit(at(z, n, i))) {
      v = v * 10.0L + (at(z, n, i++) - '0');
      div *= 10.0L;
    }
    v = v / div;
  }
  if (at(z, n, i) == 'e' || at(z, n, i) == 'E') {
    ++i;
    bool eneg = false;
    if (at(z, n, i) == '-') { eneg = true; ++i; }
    else if (at(z, n, i) == '+') ++i;
    uint32_t x = 0;   // wraps like the reader's int
    while (isDigit(at(z, n, i))) x = x * 10u + uint32_t(at(z, n, i++) - '0');
    int32_t e = int32_t(x);
    long double s = 1.0L;
    // Once s is infinite further factors change nothing; stop there.
    while (e >= 64 && !std::isinf(s)) { s *= 1e64L; e -= 64; }
    while (e >= 16 && !std::isinf(s)) { s *= 1e16L; e -= 16; }
    while (e >= 4 && !std::isinf(s)) { s *= 1e4L; e -= 4; }
    while (e >= 1 && !std::isinf(s)) { s *= 10.0L; e -= 1; }
    v = eneg ? v / s : v * s;
  }
  return double(neg ? -v : v);
}

void appendSortable(double r, std::string &out) {
  // Powers of two as exact constants (the scaling steps of the encoding).
  char buf[2 + 2 + kMaxMantissaDigits];
  int n = 0;
  bool neg = false;
  // The sign byte '-' sorts below '0', so every negative value sorts before every non-negative
  // one.
  if (r < 0.0) {
    buf[n++] = '-';
    r = -r;
    neg = true;
  } else {
    buf[n++] = '0';
  }
  int e = 0;
  if (r == 0.0) {
    e = -kExponentBias;
  } else if (r < 0.5 / 64.0) {
    while (r < 0x1p-385 && e > -961) { r *= 0x1p384; e -= 64; }
    while (r < 0x1p-97 && e > -1009) { r *= 0x1p96; e -= 16; }
    while (r < 0x1p-25 && e > -1021) { r *= 0x1p24; e -= 4; }
    while (r < 0.5 / 64.0 && e > -1024) { r *= 64.0; e -= 1; }
  } else if (r >= 0.5) {
    while (r >= 0x1p377 && e < 960) { r *= 0x1p-384; e += 64; }
    while (r >= 0x1p89 && e < 1008) { r *= 0x1p-96; e += 16; }
    while (r >= 0x1p17 && e < 1020) { r *= 0x1p-24; e += 4; }
    while (r >= 0.5 && e < 1023) { r *= 1.0 / 64.0; e += 1; }
  }
  // Negating both makes a larger magnitude give a smaller exponent and mantissa, so negatives
  // order the same way as the numbers.
  if (neg) {
    e = -e;
    r = -r;
  }
  e += kExponentBias;
  r += 0.5;
  // When the loops stop at their exponent cap, r stays at 1 or more, and the value saturates to
  // the all-'~' form.
  if (e >= 2 * kExponentBias || r >= 1.0) {
    out.append(buf, size_t(n));
    out += "~~~~~~~~~~~~";
    return;
  }
  // Worked through for 1.0: one step gives r = 1/64 and e = 1, so e = 1025 writes 'G' and '1', and
  // r = 0.515625 gives the mantissa digit 33, 'X', making "0G1X".
  buf[n++] = kDigits64[(e >> 6) & 63];
  buf[n++] = kDigits64[e & 63];
  for (int i = 0; i < kMaxMantissaDigits && r > 0.0; ++i) {
    r *= 64.0;
    int d = int(r);
    buf[n++] = kDigits64[d];
    r -= d;
  }
  out.append(buf, size_t(n));
}

void appendRowIdKey(int32_t rowId, std::string &key) {
  // Flipping the sign bit makes the big-endian bytes order signed rowids: -1 becomes 0x7FFFFFFF
  // and 0 becomes 0x80000000.
  uint32_t k = uint32_t(rowId) ^ 0x80000000u;
  key += char(k >> 24);
  key += char(k >> 16);
  key += char(k >> 8);
  key += char(k);
}

void appendKeyField(const KeyField &f, int32_t rowId, int format, std::string &key) {
  if (f.isNull) {
    key += kNullTag;
    key += '\0';
    return;
  }
  // In format 4 and above, a text-class column keeps its bytes as text; otherwise numeric-looking
  // text is keyed as a number.
  bool typed = format >= 4;
  if (typed && f.textClass) {
    key += kTextTag;
    if (f.isRowId) {
      key += std::to_string(rowId);
      key += '\0';
    } else {
      key.append(reinterpret_cast<const char *>(f.bytes->data()), f.bytes->size());
    }
    return;
  }
  if (f.isRowId) {
    key += kNumberTag;
    appendSortable(double(rowId), key);
    key += '\0';
    return;
  }
  const uint8_t *z = f.bytes->data();
  size_t n = f.bytes->size();
  if (looksNumeric(z, n)) {
    key += kNumberTag;
    appendSortable(textToNumber(z, n), key);
    key += '\0';
    return;
  }
  key += kTextTag;
  key.append(reinterpret_cast<const char *>(z), n);
}

}  // namespace sq2
