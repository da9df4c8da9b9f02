// End-to-end: --help and --version answer on standard output and touch no
// file, in an empty folder and beside a drawing ready to convert; any other
// arguments are ignored as before; an answer that cannot be written is a
// report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

using testing::HasSubstr;

namespace {

using InformationRequest = ProgramFolder;

TEST_F(InformationRequest, AnswersOnStandardOutputAndTouchesNoFile) {
  struct Case {
    const char* argument;
    const char* starts;
    const char* holds;
  };
  const Case cases[] = {
      {"--help", "usage: tessel [--help | --version]\n", "man tessel\n"},
      {"--version", "tessel " TESSEL_VERSION "\n", "tessel " TESSEL_VERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // In an empty folder: nothing is created.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    RunResult empty = RunProgram(dir_, {.arguments = {c.argument}});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(empty.out.rfind(c.starts, 0), 0u) << empty.out;
    EXPECT_THAT(empty.out, HasSubstr(c.holds));
    EXPECT_THAT(Names(), testing::IsEmpty());

    // Beside a drawing ready to convert: output.stl is not touched.
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", "  0\n" + FaceBlock({{{"0", "0", "0"},
                                                {"1", "0", "0"},
                                                {"1", "1", "0"},
                                                {"0", "1", "0"}}}));
    WriteFile("output.stl", "an old mesh");
    std::filesystem::file_time_type before =
        std::filesystem::last_write_time(dir_ / "output.stl");
    RunResult ready = RunProgram(dir_, {.arguments = {c.argument}});
    EXPECT_EQ(ready.status, 0);
    EXPECT_EQ(ready.out, empty.out);
    EXPECT_EQ(ReadFile("output.stl"), "an old mesh");
    EXPECT_EQ(std::filesystem::last_write_time(dir_ / "output.stl"), before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"input.txt", "output.stl",
                                                 "part.dxf"}));
  }
}

TEST_F(InformationRequest, AnyOtherArgumentsAreIgnoredAndTheRunConverts) {
  const std::vector<std::vector<std::string>> lists = {
      {"--help", "--version"}, {"--help", "x"}, {"-h"}, {"--HELP"}, {"help"}};
  for (const std::vector<std::string>& arguments : lists) {
    SCOPED_TRACE(arguments[0] + " and " + std::to_string(arguments.size()));
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", "  0\nEOF\n");
    std::filesystem::remove(dir_ / "output.stl");
    RunResult r = RunProgram(dir_, {.arguments = arguments});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
  }
}

TEST_F(InformationRequest, AnAnswerThatCannotBeWrittenIsReport122) {
  // A full device refuses the answer; a closed standard output is the null
  // device from the start, as for every run.
  RunResult full =
      RunProgram(dir_, {.environment = {"TSL_DISABLE_STACK_TRACE=1"},
                        .standard_output_file = "/dev/full",
                        .arguments = {"--version"}});
  EXPECT_EQ(full.status, 122);
  EXPECT_EQ(full.err,
            "tessel: No space left on device\r\r\ntessel: severe (122): error "
            "during write of the version to standard output\r\r\n");
  RunResult closed =
      RunProgram(dir_, {.closed_streams = {1}, .arguments = {"--help"}});
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.err, "");
  EXPECT_THAT(Names(), testing::IsEmpty());
}

}  // namespace
