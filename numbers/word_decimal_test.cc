// numbers/word_decimal_test.cc
// The word road for short plain decimals: which texts it takes, that what
// it takes has the value ConvertNumberText gives (to the bit), that no byte
// past the text changes it, and that its scaling rounds as the division
// would.
#include "numbers/word_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "numbers/exact_powers.h"
#include "numbers/number_text.h"

namespace {

// text taken from the start of a heap block of exactly readable bytes (the
// text, then filler), so that a read past the block shows in a sanitized
// build.
bool TakeFromBlock(const std::string& text, const std::string& filler,
                   size_t readable, float* value) {
  std::unique_ptr<char[]> block(new char[readable]);
  std::string bytes = text + filler;
  bytes.resize(readable, '7');
  std::memcpy(block.get(), bytes.data(), readable);
  return TakeWordDecimal(block.get(), text.size(), readable, value);
}

void ExpectSameAsConversion(const std::string& text, float value) {
  float alone = 0;
  ASSERT_EQ(ConvertNumberText(text.data(), text.size(), &alone), 0) << text;
  EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(alone))
      << text;
}

TEST(TakeWordDecimal, TakesShortPlainDecimalsAndDeclinesEverythingElse) {
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"12.5", true},
      {"-0", true},
      {"+.5", true},
      {"5.", true},
      {"7", true},
      {"00000001", true},
      {"12345678", true},
      {"1234.567", true},
      {"-1234.567", true},
      {"+.0000001", true},
      {"99999999", true},
      {"", false},
      {"-", false},
      {".", false},
      {"+.", false},
      {"123456789", false},
      {"1234.5678", false},
      {"1.2.3", false},
      {"1e5", false},
      {"12 ", false},
      {" 12", false},
      {"1/2", false},
      {"9:", false},
      {"1\xfa", false},
      {"\xff"
       "1",
       false},
      {"--1", false},
      {"1-", false},
      {"Inf", false},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    float value = -1;
    bool taken = TakeFromBlock(text, "", text.size() + 8, &value);
    EXPECT_EQ(taken, c.taken) << text;
    if (taken) {
      ExpectSameAsConversion(text, value);
    } else {
      EXPECT_EQ(value, -1.0f) << text << ": the target is left alone";
    }
  }
  // A word that may not be read whole is declined, however short the text.
  float value = -1;
  EXPECT_FALSE(TakeFromBlock("-12.5", "", 8, &value));
  EXPECT_TRUE(TakeFromBlock("-12.5", "", 9, &value));
}

TEST(TakeWordDecimal, GivesTheConversionsValueWhateverFollowsTheText) {
  // Random signs, digit counts and point places, each text followed by
  // bytes that would lengthen the number if they were taken.
  const char* const fillers[] = {"", "\r\n", "1234.5678", ".9", "e5", " "};
  std::mt19937_64 random(20261215);
  int mismatches = 0;
  for (int round = 0; round < 300'000 && mismatches < 10; ++round) {
    uint64_t r = random();
    std::string text;
    if (r % 3 != 0) text += r % 3 == 1 ? '-' : '+';
    int digit_count = 1 + static_cast<int>((r >> 2) % 8);
    int point = static_cast<int>((r >> 8) % 10) - 1;  // -1: none
    for (int k = 0; k < digit_count; ++k) {
      if (k == point && digit_count < 8) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (point == digit_count && digit_count < 8) text += '.';
    const char* filler = fillers[(r >> 16) % std::size(fillers)];
    size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
    float value = 0;
    if (!TakeFromBlock(text, filler, sign + 8 + (r >> 24) % 4, &value)) {
      ++mismatches;
      ADD_FAILURE() << text << " was declined";
      continue;
    }
    float alone = 0;
    ASSERT_EQ(ConvertNumberText(text.data(), text.size(), &alone), 0) << text;
    if (std::bit_cast<uint32_t>(value) != std::bit_cast<uint32_t>(alone)) {
      ++mismatches;
      ADD_FAILURE() << text << " + \"" << filler << "\" gave " << std::hexfloat
                    << value << ", the conversion " << alone;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ScaleWordDigits, RoundsAsTheDivisionWould) {
  // A stride through every digit string of up to eight digits for each
  // count of decimals, and every one whose quotient is exactly a float
  // midpoint (five times an odd number of 25 bits, one decimal).
  int mismatches = 0;
  auto check = [&](uint64_t mantissa, long decimals) {
    float got = ScaleWordDigits(mantissa, decimals);
    float expected = static_cast<float>(static_cast<double>(mantissa) /
                                        ExactPowersOfTen[decimals]);
    if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(expected) &&
        ++mismatches <= 10) {
      ADD_FAILURE() << mantissa << " / 10^" << decimals << " gave "
                    << std::hexfloat << got << ", the division " << expected;
    }
  };
  for (long decimals = 0; decimals <= 7; ++decimals) {
    for (uint64_t m = 0; m < 100'000'000; m += 977) check(m, decimals);
  }
  for (uint64_t odd = (uint64_t{1} << 24) + 1; 5 * odd < 100'000'000;
       odd += uint64_t{2} * 4099) {
    check(5 * odd, 1);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
