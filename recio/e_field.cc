// recio/e_field.cc
// The E12.3 field: digits decided in double precision where one rounding
// cannot change them, else by exact integer arithmetic. A finite binary32
// value is m times 2 to the power e with m below 2^24; times 10^k = 5^k 2^k
// it is a quotient of two integers that fit in 128 bits for every k this
// needs, so the three digits, the rounding remainder and the tie are exact.
#include "recio/e_field.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "recio/exact_powers.h"

namespace {

// The three decimal digits of 0 to 999, looked up instead of divided out.
struct DecimalDigits {
  char digits[1000][3];
};
constexpr DecimalDigits MakeDecimalDigits() {
  DecimalDigits t{};
  for (int n = 0; n < 1000; ++n) {
    t.digits[n][0] = static_cast<char>('0' + n / 100);
    t.digits[n][1] = static_cast<char>('0' + n / 10 % 10);
    t.digits[n][2] = static_cast<char>('0' + n % 10);
  }
  return t;
}
constexpr DecimalDigits DecimalText = MakeDecimalDigits();

// The digits of m * 2^e (m below 2^24) for the estimate *q, k = 3 - *q, by
// exact integer arithmetic; *q becomes the field's exponent.
[[gnu::noinline, gnu::cold]] void ExactDigits(uint64_t m, int e, int k,
                                              uint32_t* digits, int* q) {
  // |value| * 10^k = num / den: 10^k = 5^k 2^k, the powers of two go to
  // whichever side keeps both integers.
  Uint128 num = m;
  Uint128 den = 1;
  if (k >= 0) {
    num *= Pow5.value[k];
  } else {
    den = Pow5.value[-k];
  }
  int shift = e + k;
  if (shift >= 0) {
    num <<= shift;
  } else {
    den <<= -shift;
  }
  Uint128 whole = 0, rest = 0;
  if (shift < 0 && k >= 0) {
    // The denominator is a power of two: the quotient and the remainder are
    // a shift and a mask (the shift stays below 121, since the quotient is
    // below 10^4 and the numerator below 2^128).
    whole = num >> -shift;
    rest = num & (den - 1);
  } else {
    Divide(num, den, &whole, &rest);
  }

  // whole is between 100 and 9999: three digits, or four when q was one
  // more than the estimate.
  uint32_t n = static_cast<uint32_t>(whole);
  bool up = false;
  if (n < 1000) {
    up = rest > den - rest || (rest == den - rest && (n & 1) != 0);
  } else {
    ++*q;
    uint32_t dropped = n % 10;
    n /= 10;
    up = dropped > 5 || (dropped == 5 && (rest != 0 || (n & 1) != 0));
  }
  if (up) ++n;
  if (n == 1000) {
    n = 100;
    ++*q;
  }
  *digits = n;
}

// How far from a half the scaled value must lie for its rounding to be
// decided in double precision: the scaled value is below 10^4 and carries
// one rounding of relative size 2^-53, an error below 1.2e-12.
constexpr double UndecidedBand = 1e-9;

// The integer nearest to s, the exact value of which lies within the
// rounding of one double operation of s; false when s is so close to a half
// that the side cannot be told.
bool NearestInteger(double s, uint32_t* n) {
  // s is positive and below 10^4: the cast cuts it to its whole part, and
  // the part after the point is exact.
  uint32_t whole = static_cast<uint32_t>(s);
  double part = s - whole;
  if (part > 0.5 - UndecidedBand && part < 0.5 + UndecidedBand) return false;
  *n = whole + (part > 0.5 ? 1 : 0);
  return true;
}

// |v| times 10^k in one correctly rounded double operation, when 10^|k| is
// an exact double.
bool ScaledOnce(double v, int k, double* s) {
  if (k >= 0 && k <= LargestExactPowerOfTen) {
    *s = v * ExactPowersOfTen[k];
    return true;
  }
  if (k < 0 && -k <= LargestExactPowerOfTen) {
    *s = v / ExactPowersOfTen[-k];
    return true;
  }
  return false;
}

// The digits of |v| (a binary32 value, exact as a double) for the estimate
// *q, k = 3 - *q, from its scaled value in double precision, *q becoming the
// field's exponent; false, with both untouched, where that cannot decide them:
// a scale without an exact power of ten, or a value too close to a rounding tie
// or to the 999.5 that separates three digits from four. Most values of a
// drawing take this road; the others take the exact one.
bool QuickDigits(double v, int k, uint32_t* digits, int* q) {
  double s = 0;
  if (!ScaledOnce(v, k, &s)) return false;
  uint32_t n = 0;
  if (s < 999.5 - UndecidedBand) {
    if (!NearestInteger(s, &n)) return false;
  } else if (s > 999.5 + UndecidedBand) {
    // Four digits before the point: one more power of ten.
    if (!ScaledOnce(v, k - 1, &s) || !NearestInteger(s, &n)) return false;
    ++*q;
  } else {
    return false;
  }
  if (n == 1000) {
    n = 100;
    ++*q;
  }
  *digits = n;
  return true;
}

// The record put together in a register: filled piece by piece in memory
// and read back whole, it would stall the processor on every field.
EFieldDigits Packed(EFieldClass kind, bool negative, uint32_t digits,
                    int exponent) {
  static_assert(sizeof(EFieldDigits) == sizeof(uint64_t));
  static_assert(std::endian::native == std::endian::little);
  uint64_t word = static_cast<uint64_t>(kind) |
                  static_cast<uint64_t>(negative) << 8 |
                  static_cast<uint64_t>(digits & 0xffffu) << 16 |
                  static_cast<uint64_t>(static_cast<uint16_t>(exponent)) << 32;
  return std::bit_cast<EFieldDigits>(word);
}

}  // namespace

EFieldDigits RoundToEField(float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  bool negative = (bits >> 31) != 0;
  uint32_t biased = (bits >> 23) & 0xffu;
  uint32_t fraction = bits & 0x7fffffu;
  if (biased == 0xffu) {
    return Packed(fraction != 0 ? EFieldClass::NaN : EFieldClass::Infinite,
                  negative, 0, 0);
  }
  if (biased == 0 && fraction == 0) {
    return Packed(EFieldClass::Zero, negative, 0, 0);
  }
  // value = m * 2^e exactly.
  uint64_t m = biased == 0 ? fraction : (fraction | 0x800000u);
  int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  // 2^top <= |value| < 2^(top+1), so 10^(q-1) <= |value| < 10^(q+1): q is
  // this estimate or one more. 78913 / 2^18 is log10(2) closely enough that
  // the floor is exact for every binary32 exponent.
  int top = e + 63 - std::countl_zero(m);
  int q = ((top * 78913) >> 18) + 1;
  int k = 3 - q;

  double magnitude = std::fabs(static_cast<double>(value));
  uint32_t digits = 0;
  int exponent = q;
  if (!QuickDigits(magnitude, k, &digits, &exponent)) {
    ExactDigits(m, e, k, &digits, &exponent);
  }
  return Packed(EFieldClass::Finite, negative, digits, exponent);
}

void WriteEField(const EFieldDigits& d, char* field) {
  switch (d.kind) {
    case EFieldClass::NaN:
      std::memcpy(field, "         NaN", EFieldWidth);
      return;
    case EFieldClass::Infinite:
      std::memcpy(field, d.negative ? "   -Infinity" : "    Infinity",
                  EFieldWidth);
      return;
    case EFieldClass::Zero:
      // No sign on a negative zero.
      std::memcpy(field, "   0.000E+00", EFieldWidth);
      return;
    case EFieldClass::Finite:
      break;
  }
  std::memcpy(field, d.negative ? "  -0." : "   0.", 5);
  std::memcpy(field + 5, DecimalText.digits[d.digits], 3);
  field[8] = 'E';
  int q = d.exponent;
  field[9] = q < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(q < 0 ? -q : q);
  // Exponents stay within -45 and +39.
  std::memcpy(field + 10, DecimalText.digits[magnitude] + 1, 2);
}

void FormatEField(float value, char* field) {
  WriteEField(RoundToEField(value), field);
}
