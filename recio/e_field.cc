// recio/e_field.cc
// The E12.3 field by exact integer arithmetic. A finite binary32 value is
// m times 2 to the power e with m below 2^24; times 10^k = 5^k 2^k it is a
// quotient of two integers that fit in 128 bits for every k this needs, so
// the three digits, the rounding remainder and the tie are all exact.
#include "recio/e_field.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

__extension__ typedef unsigned __int128 Uint128;

// 5^0 .. 5^47: the widest scale a binary32 value needs (the smallest
// subnormal, 1.4E-45, times 10^47 reaches three digits).
constexpr int LargestPowerOfFive = 47;
struct PowersOfFive {
  Uint128 value[LargestPowerOfFive + 1];
};
constexpr PowersOfFive MakePowersOfFive() {
  PowersOfFive p{};
  p.value[0] = 1;
  for (int k = 1; k <= LargestPowerOfFive; ++k) p.value[k] = p.value[k - 1] * 5;
  return p;
}
constexpr PowersOfFive Pow5 = MakePowersOfFive();

// 10^0 .. 10^22, each exact as a double.
constexpr double ExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int LargestExactPowerOfTen = 22;

int BitLength(Uint128 x) {
  uint64_t high = static_cast<uint64_t>(x >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<uint64_t>(x));
}

// num / den and its remainder, with 64-bit division when both fit.
void Divide(Uint128 num, Uint128 den, Uint128* quotient, Uint128* remainder) {
  if ((num >> 64) == 0 && (den >> 64) == 0) {
    uint64_t n = static_cast<uint64_t>(num), d = static_cast<uint64_t>(den);
    *quotient = n / d;
    *remainder = n % d;
    return;
  }
  *quotient = num / den;
  *remainder = num % den;
}

// The double nearest to (q + a little when sticky) times 2^exponent, ties to
// even; sticky only counts when q has at least 55 bits, so that it lies
// below the rounding bit. The result is always in the normal double range.
double NearestDouble(Uint128 q, bool sticky, int exponent) {
  int length = BitLength(q);
  if (length <= 53) {
    return std::ldexp(static_cast<double>(static_cast<uint64_t>(q)), exponent);
  }
  int shift = length - 53;
  uint64_t mantissa = static_cast<uint64_t>(q >> shift);
  Uint128 rest = q & ((Uint128{1} << shift) - 1);
  Uint128 half = Uint128{1} << (shift - 1);
  if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) {
    ++mantissa;
  }
  return std::ldexp(static_cast<double>(mantissa), exponent + shift);
}

}  // namespace

EFieldDigits RoundToEField(float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  EFieldDigits d{EFieldClass::Finite, (bits >> 31) != 0, 0, 0};
  uint32_t biased = (bits >> 23) & 0xffu;
  uint32_t fraction = bits & 0x7fffffu;
  if (biased == 0xffu) {
    d.kind = fraction != 0 ? EFieldClass::NaN : EFieldClass::Infinite;
    return d;
  }
  if (biased == 0 && fraction == 0) {
    d.kind = EFieldClass::Zero;
    return d;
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
  Divide(num, den, &whole, &rest);

  // whole is between 100 and 9999: three digits, or four when q was one
  // more than the estimate.
  uint32_t n = static_cast<uint32_t>(whole);
  bool up = false;
  if (n < 1000) {
    up = rest > den - rest || (rest == den - rest && (n & 1) != 0);
  } else {
    ++q;
    uint32_t dropped = n % 10;
    n /= 10;
    up = dropped > 5 || (dropped == 5 && (rest != 0 || (n & 1) != 0));
  }
  if (up) ++n;
  if (n == 1000) {
    n = 100;
    ++q;
  }
  d.digits = static_cast<uint16_t>(n);
  d.exponent = static_cast<int16_t>(q);
  return d;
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
  unsigned n = d.digits;
  field[5] = static_cast<char>('0' + n / 100);
  field[6] = static_cast<char>('0' + n / 10 % 10);
  field[7] = static_cast<char>('0' + n % 10);
  field[8] = 'E';
  int q = d.exponent;
  field[9] = q < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(q < 0 ? -q : q);
  field[10] = static_cast<char>('0' + magnitude / 10);
  field[11] = static_cast<char>('0' + magnitude % 10);
}

void FormatEField(float value, char* field) {
  WriteEField(RoundToEField(value), field);
}

double EFieldValue(const EFieldDigits& d) {
  switch (d.kind) {
    case EFieldClass::NaN:
      return std::numeric_limits<double>::quiet_NaN();
    case EFieldClass::Infinite:
      return d.negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    case EFieldClass::Zero:
      return 0.0;
    case EFieldClass::Finite:
      break;
  }
  // The field states digits times 10^p.
  int p = d.exponent - 3;
  double magnitude = 0;
  if (p >= 0 && p <= LargestExactPowerOfTen) {
    // Both factors exact: the one rounding of the product is the nearest.
    magnitude = d.digits * ExactPowersOfTen[p];
  } else if (p < 0 && -p <= LargestExactPowerOfTen) {
    magnitude = d.digits / ExactPowersOfTen[-p];
  } else if (p > 0) {
    magnitude = NearestDouble(d.digits * Pow5.value[p], false, p);
  } else {
    // digits / 5^a times 2^-a, a up to 47: long division in steps of 16
    // bits (the remainder stays below 5^47 < 2^110) until the quotient has
    // 55 bits, the remainder kept as a sticky bit.
    int a = -p;
    const Uint128 divisor = Pow5.value[a];
    Uint128 quotient = 0, remainder = d.digits;
    int scaled = 0;
    while (quotient < (Uint128{1} << 54)) {
      Uint128 step = 0;
      Divide(remainder << 16, divisor, &step, &remainder);
      quotient = (quotient << 16) | step;
      scaled += 16;
    }
    magnitude = NearestDouble(quotient, remainder != 0, -scaled - a);
  }
  return d.negative ? -magnitude : magnitude;
}
