// recio/exact_powers.h
// Exact powers for number conversion in both directions: 5^k as 128-bit
// integers, 10^k where a double holds it exactly, and a quotient with its
// remainder in the narrowest division that holds both operands.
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
