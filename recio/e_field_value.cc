// recio/e_field_value.cc
// The double a reader of an E12.3 field takes from its digits and exponent:
// the nearest to the number the field states, ties to even, by one correctly
// rounded double operation where the power of ten is exact, else by exact
// integer arithmetic.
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

// The parts of a field record, read as one machine word and taken apart in
// registers: the record has mostly just been stored whole, and narrower
// reads of its parts would wait for that store to complete.
struct FieldParts {
  EFieldClass kind;
  bool negative;
  uint32_t digits;
  int exponent;
};
FieldParts Unpacked(const EFieldDigits& d) {
  static_assert(sizeof(EFieldDigits) == sizeof(uint64_t));
  uint64_t word = std::bit_cast<uint64_t>(d);
  return {static_cast<EFieldClass>(word & 0xffu), ((word >> 8) & 1) != 0,
          static_cast<uint32_t>((word >> 16) & 0xffffu),
          static_cast<int16_t>(static_cast<uint16_t>(word >> 32))};
}

// For a field of digits times 10^p with |p| <= 22, entry p + 22: 10^p and 1
// when p >= 0, 1 and 10^-p when p < 0. digits * up / down is then the one
// correctly rounded product or quotient of digits and the exact power (the
// other operation is by 1 and exact), with no branch on the sign of p.
struct ExactScales {
  double up[2 * LargestExactPowerOfTen + 1];
  double down[2 * LargestExactPowerOfTen + 1];
};
constexpr ExactScales MakeExactScales() {
  ExactScales t{};
  for (int p = -LargestExactPowerOfTen; p <= LargestExactPowerOfTen; ++p) {
    int i = p + LargestExactPowerOfTen;
    t.up[i] = p >= 0 ? ExactPowersOfTen[p] : 1.0;
    t.down[i] = p < 0 ? ExactPowersOfTen[-p] : 1.0;
  }
  return t;
}
constexpr ExactScales ExactScale = MakeExactScales();

// Every field EFieldValue does not take on its common road: zero, infinite
// and NaN fields, and powers of ten no double holds exactly.
[[gnu::noinline, gnu::cold]] double RareFieldValue(const EFieldDigits& d) {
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

}  // namespace

double EFieldValue(const EFieldDigits& d) {
  // Zero and finite fields with an exact power of ten (nearly all the fields
  // of a drawing's values) take one road with no branch that depends on the
  // value; the others are rare enough for this one branch to be well
  // predicted. A zero field is taken as the digits 0 with no sign: 0.0.
  static_assert(static_cast<int>(EFieldClass::Zero) == 0 &&
                static_cast<int>(EFieldClass::Finite) == 1);
  FieldParts w = Unpacked(d);
  bool finite = w.kind == EFieldClass::Finite;
  uint32_t index =
      static_cast<uint32_t>(w.exponent - 3 + LargestExactPowerOfTen);
  if ((static_cast<uint32_t>(w.kind) <= 1) &
      (index <= 2 * LargestExactPowerOfTen)) [[likely]] {
    // A mask rather than a select, which the compiler would make a branch
    // on zero fields.
    uint32_t digits = w.digits & (0u - static_cast<uint32_t>(finite));
    double magnitude = digits * ExactScale.up[index] / ExactScale.down[index];
    uint64_t sign = static_cast<uint64_t>(finite & w.negative) << 63;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | sign);
  }
  return RareFieldValue(d);
}
