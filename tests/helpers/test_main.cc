// tests/helpers/test_main.cc
// The one main of every test binary. The program's settings come from the
// environment, so the tests start without any of them: a user's TSL_*,
// VELT*, RIZ_*, TESSEL_STL or dump switch must not change what a test sees. A
// test that wants one sets it itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/helpers/test_environment.h"

int main(int argc, char** argv) {
  ClearProgramSettings();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
