// recio/e_field_value.cc
// The double a reader of an E12.3 field takes from its digits and exponent:
// the nearest to the number the field states, ties to even, by one exact
// double operation where the power of ten is exact, else by exact integer
// arithmetic.
#include <bit>
#include <cmath>
#include <limits>

#include "recio/e_field.h"
#include "recio/exact_powers.h"

namespace {

int BitLength(Uint128 x) {
  uint64_t high = static_cast<uint64_t>(x >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<uint64_t>(x));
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
