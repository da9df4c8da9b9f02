// End-to-end runs of the converter on the control file and the connections:
// what reaches "output.stl" and the standard error stream, which files are
// left, and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/helpers/program_run.h"

using testing::HasSubstr;
using testing::StartsWith;

class ConversionRun : public ProgramFolder {};

TEST_F(ConversionRun, DrawingWithoutFacesGivesTheTwoFramingLines) {
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  RunResult r = RunConverter();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
}

TEST_F(ConversionRun, EmptyControlFileEndsWith24AndTouchesNothingElse) {
  WriteFile("input.txt", "");
  RunResult r = RunConverter({.environment = {"TSL_DISABLE_STACK_TRACE=1"}});
  EXPECT_EQ(r.status, 24);
  EXPECT_EQ(r.err, "tessel: severe (24): end-of-file during read, unit 10, file " +
                       (dir_ / "input.txt").string() + "\r\r\n");
  EXPECT_FALSE(Exists("output.stl"));
}
