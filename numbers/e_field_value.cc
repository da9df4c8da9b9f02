// numbers/e_field_value.cc
// The double a reader of an E12.3 field takes from its digits and exponent:
// the nearest to the number the field states, ties to even, by one correctly
// rounded double operation where the power of ten is exact, else by exact
// integer arithmetic.
#include "numbers/e_field_value.h"

#include <bit>
#include <cmath>
#include <limits>

#include "numbers/exact_powers.h"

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

// |digits times 10^p| for a power of ten no double holds exactly, by exact
// integer arithmetic. Kept apart so that the common road of EFieldValue
// needs no registers saved.
double InexactScaleValue(uint32_t digits, int p) {
  if (p > 0) return NearestDouble(digits * Pow5.value[p], false, p);
  // digits / 5^a times 2^-a, a up to 47: long division in steps of 16
  // bits (the remainder stays below 5^47 < 2^110) until the quotient has
  // 55 bits, the remainder kept as a sticky bit.
  int a = -p;
  const Uint128 divisor = Pow5.value[a];
  Uint128 quotient = 0, remainder = digits;
  int scaled = 0;
  while (quotient < (Uint128{1} << 54)) {
    Uint128 step = 0;
    Divide(remainder << 16, divisor, &step, &remainder);
    quotient = (quotient << 16) | step;
    scaled += 16;
  }
  return NearestDouble(quotient, remainder != 0, -scaled - a);
}

// Every field EFieldValue does not take on its common road: zero, infinite
// and NaN fields, and powers of ten no double holds exactly.
double RareFieldValue(const EFieldDigits& d) {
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
  double magnitude = InexactScaleValue(d.digits, d.exponent - 3);
  return d.negative ? -magnitude : magnitude;
}

}  // namespace

double EFieldValue(const EFieldDigits& d) {
  // The field states digits times 10^p. Finite fields with an exact power of
  // ten (nearly all the fields of a drawing's values) take the common road;
  // the others are rare enough for this branch to be well predicted.
  int p = d.exponent - 3;
  if (d.kind == EFieldClass::Finite &&
      static_cast<unsigned>(p + LargestExactPowerOfTen) <=
          2 * LargestExactPowerOfTen) [[likely]] {
    // Both operands exact: the one rounding of the product or quotient is
    // the nearest. A division costs several times a multiplication and most
    // drawing values have three digits before the point or more, so the
    // branch on the sign of p is mostly taken the same way; the sign of the
    // value, random in a drawing, is put in without one.
    double digits = d.digits;
    double magnitude =
        p >= 0 ? digits * ExactPowersOfTen[p] : digits / ExactPowersOfTen[-p];
    uint64_t sign = static_cast<uint64_t>(d.negative) << 63;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | sign);
  }
  return RareFieldValue(d);
}
