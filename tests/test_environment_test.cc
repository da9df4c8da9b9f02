// The environment the tests run in: the shared test main removes every
// variable the program reads, so that a user's settings reach no test.
// tests/clean_environment_test.sh runs these with such settings present.
#include "tests/helpers/test_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

TEST(TestEnvironment, HoldsNoSettingOfTheProgram) {
  EXPECT_THAT(ProgramSettingsInEnvironment(), testing::IsEmpty());
}

TEST(TestEnvironment, KnowsTheNamesTheProgramReads) {
  struct Case {
    const char* name;
    bool read;
  };
  const Case cases[] = {
      {"TSL_FMT_TERMINATOR", true},
      {"TSL__IS_DEBUGGER_PRESENT", true},
      {"VELT0", true},
      {"VELT_BUFFERED", true},
      {"RIZ_ENABLE_VERBOSE_STACK_TRACE", true},
      {"kvn_dump_flag", true},
      {"kestrel_dump_flag", true},
      {"TESSEL_STL", true},
      {"TESSEL_DXF_ENTITIES", true},
      {"TESSEL", false},
      {"PATH", false},
      {"tsl_fmt_terminator", false},
      {"XVELT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsProgramSetting(c.name), c.read) << c.name;
  }
}
