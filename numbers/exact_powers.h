// numbers/exact_powers.h
// Powers for number conversion in both directions: 5^k as 128-bit integers,
// 10^k where a double holds it exactly, the nearest double to 10^k for every
// scale a binary32 value needs, and a quotient with its remainder in the
// narrowest division that holds both operands.
#pragma once

#include <cstdint>

__extension__ typedef unsigned __int128 Uint128;

// 5^0 .. 5^47: the widest scale a binary32 value needs (the smallest
// subnormal, 1.4E-45, times 10^47 reaches three digits).
inline constexpr int LargestPowerOfFive = 47;
struct PowersOfFive {
  Uint128 value[LargestPowerOfFive + 1];
};
constexpr PowersOfFive MakePowersOfFive() {
  PowersOfFive p{};
  p.value[0] = 1;
  for (int k = 1; k <= LargestPowerOfFive; ++k) p.value[k] = p.value[k - 1] * 5;
  return p;
}
inline constexpr PowersOfFive Pow5 = MakePowersOfFive();

// 10^0 .. 10^22, each exact as a double.
inline constexpr double ExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int LargestExactPowerOfTen = 22;

// The nearest double to 10^k for k from -36 (the largest finite binary32
// value, 3.4E+38, times 10^-36 has three digits) to 47 (the smallest
// subnormal, 1.4E-45, times 10^47): NearestPowersOfTen[k - SmallestScale].
// The compiler rounds each literal correctly, so every entry is within half
// an ulp (a relative 2^-53) of the exact power; those up to 10^22 are exact.
inline constexpr int SmallestScale = -36;
inline constexpr int LargestScale = 47;
inline constexpr double NearestPowersOfTen[LargestScale - SmallestScale + 1] = {
    1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26,
    1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15,
    1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,
    1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,
    1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,
    1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,
    1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47};

// num / den and its remainder, with 64-bit division when both fit.
inline void Divide(Uint128 num, Uint128 den, Uint128* quotient,
                   Uint128* remainder) {
  if ((num >> 64) == 0 && (den >> 64) == 0) {
    uint64_t n = static_cast<uint64_t>(num), d = static_cast<uint64_t>(den);
    *quotient = n / d;
    *remainder = n % d;
    return;
  }
  *quotient = num / den;
  *remainder = num % den;
}
