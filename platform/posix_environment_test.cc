// platform/posix_environment_test.cc
// The switch rule of the environment's true/false variables, on values and
// on the process's own environment.
#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(EnvSwitch, TrueForTYAndNonZeroDigitsOnly) {
  struct Case {
    const char* value;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, false},  // unset
      {"", false},       // empty
      {"t", true},
      {"True", true},
      {"yes", true},
      {"Y", true},
      {"1", true},
      {"0010", true},  // digits, not zero
      {"0", false},
      {"000", false},  // zero in any length
      {"no", false},
      {"false", false},
      // A letter after digits.
      {"1a", false},
      {" 1", false},  // a leading blank is neither a digit nor t/y
      {"-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    EXPECT_EQ(SwitchValue(c.value), c.expected);
  }
}

TEST(EnvSwitch, ReadsTheEnvironment) {
  setenv("TESSEL_TEST_SWITCH", "yes", 1);
  EXPECT_TRUE(EnvSwitch("TESSEL_TEST_SWITCH"));
  setenv("TESSEL_TEST_SWITCH", "0", 1);
  EXPECT_FALSE(EnvSwitch("TESSEL_TEST_SWITCH"));
  unsetenv("TESSEL_TEST_SWITCH");
  EXPECT_FALSE(EnvSwitch("TESSEL_TEST_SWITCH"));
}
