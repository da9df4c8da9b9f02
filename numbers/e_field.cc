// numbers/e_field.cc
// The E12.3 field: digits decided in double precision where its few
// roundings cannot change them, else by exact integer arithmetic. A finite
// binary32 value is m times 2 to the power e with m below 2^24; times 10^k =
// 5^k 2^k it is a quotient of two integers that fit in 128 bits for every k
// this needs, so the three digits, the rounding remainder and the tie are
// exact.
#include "numbers/e_field.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "numbers/exact_powers.h"

namespace {

// The exponents of the fields of binary32 values.
constexpr int SmallestExponent = -44;
constexpr int LargestExponent = 39;

// The three decimal digits of every n from 0 to 999, and "E+qq" or "E-qq"
// for every exponent a binary32 value's field can have (-44 to 39), made
// when the program is compiled.
struct FieldTexts {
  char digits[1000][3];
  char exponents[LargestExponent - SmallestExponent + 1][4];
};
constexpr FieldTexts MakeFieldTexts() {
  FieldTexts t{};
  for (int n = 0; n < 1000; ++n) {
    t.digits[n][0] = static_cast<char>('0' + n / 100);
    t.digits[n][1] = static_cast<char>('0' + n / 10 % 10);
    t.digits[n][2] = static_cast<char>('0' + n % 10);
  }
  for (int q = SmallestExponent; q <= LargestExponent; ++q) {
    int magnitude = q < 0 ? -q : q;
    char* text = t.exponents[q - SmallestExponent];
    text[0] = 'E';
    text[1] = q < 0 ? '-' : '+';
    text[2] = static_cast<char>('0' + magnitude / 10);
    text[3] = static_cast<char>('0' + magnitude % 10);
  }
  return t;
}
constexpr FieldTexts Texts = MakeFieldTexts();

// The digits of m * 2^e (m below 2^24) for the estimate *q, k = 3 - *q, by
// exact integer arithmetic; *q becomes the field's exponent.
void ExactDigits(uint64_t m, int e, int k, uint32_t* digits, int* q) {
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

// How far from a half, and from the 999.5 that separates three digits from
// four, the scaled value must lie for its rounding to be decided in double
// precision. The scaled value s is |v| times the nearest double to 10^k: two
// roundings of relative size 2^-53 each, so it is within a relative 2.3e-16
// of the exact |v| * 10^k, and since s stays below 2000 (see RoundToEField)
// within 4.6e-13 of it. A value of four digits is scaled once more by the
// nearest double to 0.1: two more roundings, a relative 4.5e-16 in all on a
// result below 200, an error below 1e-13. Both are far inside the band.
constexpr double UndecidedBand = 1e-9;

// The factor for a value of three digits and for one of four.
constexpr double OneOrTenth[2] = {1.0, 0.1};

// The field of the finite nonzero binary32 value with the given bits, by
// exact integer arithmetic from the scale k of the first estimate of its
// exponent, 3 - k.
void ExactField(uint32_t bits, int k, EFieldDigits* d) {
  // |value| = m * 2^e exactly.
  uint32_t biased = (bits >> 23) & 0xffu;
  uint32_t fraction = bits & 0x7fffffu;
  uint64_t m = biased == 0 ? fraction : (fraction | 0x800000u);
  int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  uint32_t digits = 0;
  int exponent = 3 - k;
  ExactDigits(m, e, k, &digits, &exponent);
  *d = {EFieldClass::Finite, (bits >> 31) != 0, static_cast<uint16_t>(digits),
        static_cast<int16_t>(exponent)};
}

}  // namespace

void RoundToEField(float value, EFieldDigits* d) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  bool negative = (bits >> 31) != 0;
  // Without its sign, a zero is 0 and an infinity or NaN is at least
  // 0xff000000: one unsigned comparison after subtracting one finds all of
  // them. They are rare in a drawing, so the branch is well predicted.
  uint32_t unsigned_bits = bits << 1;
  if (unsigned_bits - 1 >= 0xfeffffffu) [[unlikely]] {
    bool nan = unsigned_bits > 0xff000000u;
    *d = {unsigned_bits == 0 ? EFieldClass::Zero
          : nan              ? EFieldClass::NaN
                             : EFieldClass::Infinite,
          negative, 0, 0};
    return;
  }
  // |value| is exact as a double and, subnormals included, a normal one: its
  // exponent field gives top with 2^top <= |value| < 2^(top+1).
  double magnitude = std::fabs(static_cast<double>(value));
  int top = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1023;
  // 10^(q-1) <= 2^top < 10^q: q is the field's exponent or one less. 78913 /
  // 2^18 is log10(2) closely enough that the floor is exact for every
  // binary32 exponent.
  int q = ((top * 78913) >> 18) + 1;
  int k = 3 - q;

  // One multiplication by the nearest double to 10^k. The exact |value| *
  // 10^k lies in [100, 2000): at least 10^(q-1) * 10^(3-q), and below
  // 2^(top+1) * 10^(3-q) < 2 * 10^q * 10^(3-q).
  double s = magnitude * NearestPowersOfTen[k - SmallestScale];
  // Four digits before the point: one more power of ten. The factor is
  // looked up rather than chosen by a branch, which random drawing values
  // would mispredict; times 1.0 the value stays exactly what it was. It then
  // lies in [99.95, 200).
  bool near_four_digits = std::fabs(s - 999.5) < UndecidedBand;
  bool four_digits = s >= 999.5;
  s *= OneOrTenth[four_digits];
  int exponent = q + (four_digits ? 1 : 0);

  // s is positive and below 1000: the cast cuts it to its whole part, and
  // the part after the point is exact.
  uint32_t whole = static_cast<uint32_t>(s);
  double part = s - whole;
  bool near_tie = std::fabs(part - 0.5) < UndecidedBand;
  uint32_t digits = whole + (part > 0.5 ? 1 : 0);
  // Off the band, the rounded value is that of the exact one: at least 100,
  // and at most 999 for three digits (below 999.5) or 200 for four (below
  // 2000 / 10), so no carry to 1000 can happen here. Within the band, exact
  // integer arithmetic decides, from the first estimate of q.
  if (near_four_digits | near_tie) [[unlikely]] {
    ExactField(bits, k, d);
    return;
  }
  *d = {EFieldClass::Finite, negative, static_cast<uint16_t>(digits),
        static_cast<int16_t>(exponent)};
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
      // No sign, whatever the zero's.
      std::memcpy(field, "   0.000E+00", EFieldWidth);
      return;
    case EFieldClass::Finite:
      break;
  }
  std::memcpy(field, d.negative ? "  -0." : "   0.", 5);
  std::memcpy(field + 5, Texts.digits[d.digits], 3);
  std::memcpy(field + 8, Texts.exponents[d.exponent - SmallestExponent], 4);
}

void FormatEField(float value, char* field) {
  EFieldDigits d;
  RoundToEField(value, &d);
  WriteEField(d, field);
}
