// End-to-end runs of the converter on its failure reports: the exact bytes
// of the standard error stream (and of the files it may be redirected or
// logged to) and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/helpers/program_run.h"

namespace {

using testing::StartsWith;

// The stack report's header line as it reaches the stream.
const std::string StackHeader =
    "Image              PC        Routine            Line        Source"
    "             \r\n";

class Reports : public ProgramFolder {
 protected:
  // The report of an empty control file.
  std::string EndOfFileLine() const {
    return "tessel: severe (24): end-of-file during read, unit 10, file " +
           (dir_ / "input.txt").string() + "\r\r\n";
  }
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
};

TEST_F(Reports, EmptyControlFileGives24WithOrWithoutTheStackReport) {
  struct Case {
    const char* setting;  // nullptr: TSL_DISABLE_STACK_TRACE unset
    bool stack_report;
  };
  const Case cases[] = {
      {nullptr, true}, {"yes", false}, {"no", true}, {"0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
    WriteFile("input.txt", "");
    RunOptions options;
    if (c.setting != nullptr) {
      options.environment = {std::string("TSL_DISABLE_STACK_TRACE=") +
                             c.setting};
    }
    RunResult r = RunConverter(options);
    EXPECT_EQ(r.status, 24);
    EXPECT_EQ(r.out, "");
    if (c.stack_report) {
      EXPECT_THAT(r.err, StartsWith(EndOfFileLine() + StackHeader));
      // At least one frame, and every line of the table ends in CR LF.
      EXPECT_GT(r.err.size(), EndOfFileLine().size() + StackHeader.size());
      EXPECT_EQ(r.err.substr(r.err.size() - 2), "\r\n");
      EXPECT_EQ(r.err.find("\r\r", EndOfFileLine().size()), std::string::npos);
    } else {
      EXPECT_EQ(r.err, EndOfFileLine());
    }
    EXPECT_FALSE(Exists("output.stl"));
  }
}

TEST_F(Reports, LogFileIsAppendedOnEachRunWithTheDisplayOff) {
  WriteFile("input.txt", "");
  RunOptions options{.environment = {
                         "TSL_DISABLE_DIAGNOSTIC_DISPLAY=1",
                         "TSL_DIAGNOSTIC_LOG_FILE=" + Path("reports.log"),
                         "TSL_DISABLE_STACK_TRACE=yes",
                     }};
  for (int run = 0; run < 2; ++run) {
    RunResult r = RunConverter(options);
    EXPECT_EQ(r.status, 24);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(ReadFile("reports.log"), EndOfFileLine() + EndOfFileLine());
}

TEST_F(Reports, Velt0TakesTheSystemLineAndTheReportAppended) {
  // A drawing name that is a symbolic link to itself: the open fails with a
  // system code that is kept, so its text line comes before the report.
  std::filesystem::create_symlink("loop", dir_ / "loop");
  WriteFile("input.txt", "loop\n");
  WriteFile("stream.txt", "earlier run\n");
  RunResult r = RunConverter(
      {.environment = {"VELT0=stream.txt", "TSL_DISABLE_STACK_TRACE=1"}});
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("stream.txt"),
            "earlier run\n"
            "tessel: Too many levels of symbolic links\r\r\n"
            "tessel: severe (30): open failure, unit 11, file " +
                Path("loop") + "\r\r\n");
}

TEST_F(Reports, KeptSystemCodePrintsItsLineBeforeTheReport) {
  std::filesystem::create_symlink("loop", dir_ / "loop");
  WriteFile("input.txt", "loop\n");
  RunResult r = RunConverter({.environment = {"TSL_DISABLE_STACK_TRACE=1"}});
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(r.err,
            "tessel: Too many levels of symbolic links\r\r\n"
            "tessel: severe (30): open failure, unit 11, file " +
                Path("loop") + "\r\r\n");
}

TEST_F(Reports, SuccessfulRunPrintsNothingAndCreatesNoVelt0File) {
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", "0\nSECTION\n0\nEOF\n");
  RunResult r = RunConverter({.environment = {"VELT0=stream.txt"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Exists("stream.txt"));
  EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
}

TEST_F(Reports, DumpSwitchesEndASevereReportWithStatus3) {
  const char* const settings[] = {"kvn_dump_flag=true", "kestrel_dump_flag=Y",
                                  "kvn_dump_flag=7"};
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    WriteFile("input.txt", "");
    RunResult r =
        RunConverter({.environment = {setting, "TSL_DISABLE_STACK_TRACE=yes"}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, EndOfFileLine());
  }
}

TEST_F(Reports, WritePastTheFileSizeLimitIsReportedNotKilled) {
  // Under a file-size limit of one 512-byte block the report still fits in
  // the captured stream, but "output.stl" reaches the limit within the second
  // face: the run must report 38 with the system's text instead of dying by
  // signal.
  WriteFile("input.txt", "part.dxf\n");
  const std::string face =
      "3DFACE\n8\n0\n62\n1\n"
      "10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n0.0\n31\n0.0\n"
      "12\n1.0\n22\n1.0\n32\n0.0\n13\n0.0\n23\n1.0\n33\n0.0\n";
  WriteFile("part.dxf", face + face);
  RunResult r = RunConverter({
      .environment = {"TSL_DISABLE_STACK_TRACE=yes"},
      .arguments = {"-c", "ulimit -f 1 && exec \"$0\"", TESSEL_PROGRAM},
      .program = "/bin/sh",
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 38);
  EXPECT_EQ(r.err,
            "tessel: File too large\r\r\n"
            "tessel: severe (38): error during write, unit 20, file " +
                Path("output.stl") + "\r\r\n");
}

}  // namespace
