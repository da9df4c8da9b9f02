// Reports made in this process with the standard error descriptor captured
// in a file; severe reports, which end the process, run in death tests.
#include "diag/error_report.h"
#include "diag/system_error_line.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using testing::ExitedWithCode;
using testing::StartsWith;

// Returns the whole file byte for byte, so the carriage returns can be compared. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture clears these before and after each test. A test that sets a variable not listed here
// would leave it set for the tests that follow in the same process.
const char* const ReportVariables[] = {
    "TSL_DISABLE_STACK_TRACE",
    "TSL_DIAGNOSTIC_LOG_FILE",
    "TSL_DISABLE_DIAGNOSTIC_DISPLAY",
    "TSL__IS_DEBUGGER_PRESENT",
    "TSL_DEBUGGER_IS_PRESENT",
    "kvn_dump_flag",
    "kestrel_dump_flag",
    "VELT0",
};

// Each test starts with none of the report variables set and its standard
// error descriptor going to a file of its own.
class Report : public testing::Test {
 protected:
  Report() {
    for (const char* name : ReportVariables) unsetenv(name);
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/tessel-report-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The copy is taken before dup2 replaces descriptor 2; afterwards the original stream could
    // not be restored.
    saved_error_ = dup(2);
    int fd =
        open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~Report() override {
    // The real stream comes back first, so descriptor 2 has left the captured file before its
    // folder is removed.
    dup2(saved_error_, 2);
    close(saved_error_);
    for (const char* name : ReportVariables) unsetenv(name);
    // The allocator outlives the test that replaced it, so it is reset even for tests that did not
    // touch it.
    UseReportAllocator(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string Err() const { return Slurp(dir_ / "stderr"); }
  void ClearErr() {
    ASSERT_EQ(ftruncate(2, 0), 0);
    // Truncating does not move the write position. Without the seek the next report would land at
    // its old offset, behind a run of zero bytes.
    lseek(2, 0, SEEK_SET);
  }
  std::string LogPath() const { return (dir_ / "report.log").string(); }
  std::string Log() const { return Slurp(dir_ / "report.log"); }

  std::filesystem::path dir_;
  int saved_error_ = -1;
};

// The stack report is left switched on here: a warning carries none, so the exact comparison still
// holds.
TEST_F(Report, WarningPrintsItsLineAloneAndReturns) {
  IssueDiagnostic(96);
  EXPECT_EQ(Err(),
            "tessel: warning (96): TSL_FMT_TERMINATOR environment variable has "
            "erroneous syntax and is ignored\r\r\n");
}

// A line feed inside an argument comes out as CR LF. The line's own ending is already CR LF before
// the translation, hence the doubled carriage return at its end.
TEST_F(Report, ErrorReportReturnsAndEveryLineFeedBecomesCrLf) {
  setenv("TSL_DISABLE_STACK_TRACE", "yes", 1);
  IssueDiagnostic(200, {"control-C"});
  IssueDiagnostic(200, {"two\nlines"});
  EXPECT_EQ(Err(),
            "tessel: error (200): program aborting due to control-C event\r\r\n"
            "tessel: error (200): program aborting due to two\r\nlines "
            "event\r\r\n");
}

// Either variable alone makes DebuggerMode true, and message 200 is an Error, so IssueDiagnostic
// does call BreakIntoDebugger here. The test reaches its comparison only if that call returns.
TEST_F(Report, DebuggerVariablesAloneNeverBreakTheRun) {
  // With no tracer attached a break would kill this test binary by SIGTRAP.
  setenv("TSL__IS_DEBUGGER_PRESENT", "yes", 1);
  setenv("TSL_DEBUGGER_IS_PRESENT", "1", 1);
  setenv("TSL_DISABLE_STACK_TRACE", "1", 1);
  IssueDiagnostic(200, {"control-BREAK"});
  EXPECT_EQ(Err(),
            "tessel: error (200): program aborting due to control-BREAK "
            "event\r\r\n");
}

// An empty value, "0" and "no" leave the stack report on; only an affirmative value turns it off,
// in capitals too.
TEST_F(Report, StackReportFollowsErrorsUnlessSwitchedOff) {
  struct Case {
    const char* value;  // nullptr: unset
    bool stack_report;
  };
  const Case cases[] = {
      {nullptr, true}, {"no", true},    {"0", true},  {"", true},
      {"yes", false},  {"TRUE", false}, {"1", false},
  };
  const std::string line =
      "tessel: error (200): program aborting due to window-CLOSE event\r\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    // Without this the reports of earlier rounds would still stand in the file, and the exact
    // comparison for the switched-off values would fail.
    ClearErr();
    if (c.value == nullptr) {
      unsetenv("TSL_DISABLE_STACK_TRACE");
    } else {
      setenv("TSL_DISABLE_STACK_TRACE", c.value, 1);
    }
    IssueDiagnostic(200, {"window-CLOSE"});
    std::string err = Err();
    if (c.stack_report) {
      // What follows depends on the build and the call path, so only the start of the stack
      // report's heading is checked.
      EXPECT_THAT(err, StartsWith(line + "Image "));
    } else {
      EXPECT_EQ(err, line);
    }
  }
}

// Two reports in a row show that the second is added after the first, and that switching the
// display off does not silence the log.
TEST_F(Report, LogFileGetsEachReportAppendedAndTheDisplayCanBeOff) {
  setenv("TSL_DISABLE_STACK_TRACE", "y", 1);
  setenv("TSL_DISABLE_DIAGNOSTIC_DISPLAY", "1", 1);
  setenv("TSL_DIAGNOSTIC_LOG_FILE", LogPath().c_str(), 1);
  IssueDiagnostic(96);
  IssueDiagnostic(200, {"control-C"});
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(
      Log(),
      "tessel: warning (96): TSL_FMT_TERMINATOR environment variable has "
      "erroneous syntax and is ignored\r\r\n"
      "tessel: error (200): program aborting due to control-C event\r\r\n");
}

// The log's folder does not exist, so opening the file fails. The report must still reach the
// error stream, and the folder must not be created.
TEST_F(Report, LogFileThatCannotBeOpenedIsSkippedSilently) {
  setenv("TSL_DIAGNOSTIC_LOG_FILE", (dir_ / "missing" / "x.log").c_str(), 1);
  IssueDiagnostic(96);
  EXPECT_THAT(Err(), StartsWith("tessel: warning (96): "));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// The stack report stays switched on, so its absence after the line shows that the fallback was
// taken. The size 16384 must match the full buffer's request; otherwise nothing is refused and the
// stack report appears.
TEST_F(Report, WithoutTheFullBufferTheLineComesAloneAndWithoutAnyTheNumber) {
  // The full buffer refused: the line in a buffer of its exact size.
  UseReportAllocator(
      [](size_t n) { return n == 16384 ? nullptr : std::malloc(n); });
  IssueDiagnostic(200, {"control-C"});
  EXPECT_EQ(
      Err(),
      "tessel: error (200): program aborting due to control-C event\r\r\n");
  // Nothing at all: entry 502's text with the number.
  ClearErr();
  // The return type is spelled out because a lambda returning plain nullptr would not convert to
  // the allocator's function pointer type.
  UseReportAllocator([](size_t) -> void* { return nullptr; });
  IssueDiagnostic(200, {"control-C"});
  EXPECT_EQ(Err(), "no memory left for the text of message #200\r\n");
}

TEST_F(Report, SystemErrorLineUsesTheSystemTextOrEntry504) {
  struct Case {
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {ELOOP, "tessel: Too many levels of symbolic links\r\r\n"},
      {ENOENT, "tessel: No such file or directory\r\r\n"},
      // A code the system has no text for.
      {9999,
       "tessel: FormatMessage failed for sysmem message number 9999\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ClearErr();
    ReportSystemError(c.code);
    EXPECT_EQ(Err(), c.expected);
  }
}

// Severe reports end the process: each runs in a child, which writes its
// report to the log file with the display off so the bytes can be checked.
class SevereReport : public Report {
 protected:
  // The base constructor has already cleared the variables and made the folder, so these settings
  // stand. The child inherits them by forking, which lets the parent read the log at the same
  // path. A child that ran the test again from its start would make a folder of its own.
  SevereReport() {
    setenv("TSL_DISABLE_STACK_TRACE", "yes", 1);
    setenv("TSL_DISABLE_DIAGNOSTIC_DISPLAY", "yes", 1);
    setenv("TSL_DIAGNOSTIC_LOG_FILE", LogPath().c_str(), 1);
  }
};

TEST_F(SevereReport, EndsWithTheMessageNumberAsStatus) {
  EXPECT_EXIT(IssueDiagnostic(24, {10, "/w/input.txt"}), ExitedWithCode(24),
              "");
  EXPECT_EQ(Log(),
            "tessel: severe (24): end-of-file during read, unit 10, file "
            "/w/input.txt\r\r\n");
}

// Both children append to one log, so the final comparison covers the two reports together. The
// second has no arguments, as its text has no placeholders, and the detail still follows after a
// comma and a blank.
TEST_F(SevereReport, ADetailFollowsTheTextAsItStands) {
  // A placeholder in the detail is the caller's text, not one to fill.
  EXPECT_EXIT(IssueDiagnostic(59, {11, "/w/part.dxf"},
                              "line 7: a group code expected, not %s"),
              ExitedWithCode(59), "");
  EXPECT_EXIT(IssueDiagnostic(41, {}, "line 9: 3 vertices"), ExitedWithCode(41),
              "");
  EXPECT_EQ(Log(),
            "tessel: severe (59): list-directed I/O syntax error, unit 11, "
            "file /w/part.dxf, line 7: a group code expected, not %s\r\r\n"
            "tessel: severe (41): insufficient virtual memory, line 9: 3 "
            "vertices\r\r\n");
}

// The arguments are dropped, since the substitute text has no placeholders. That text brings a
// line end of its own, which is why an empty line follows it.
TEST_F(SevereReport, MissingNumberIsSevereWithMessageNotFound) {
  EXPECT_EXIT(IssueDiagnostic(123, {10, "x"}), ExitedWithCode(123), "");
  EXPECT_EQ(Log(), "tessel: severe (123): Message not found\r\n\r\r\n");
}

// The ending has one carriage return where the other reports have two, because the line feed is
// not expanded a second time.
TEST_F(SevereReport, StackOverflowReportIsWrittenWithoutTranslation) {
  EXPECT_EXIT(IssueDiagnostic(170), ExitedWithCode(170), "");
  EXPECT_EQ(Log(),
            "tessel: severe (170): Program Exception - stack overflow\r\n");
}

TEST_F(SevereReport, DumpSwitchesEndWithStatus3) {
  struct Case {
    const char* name;
    const char* value;
    int status;
  };
  const Case cases[] = {
      {"kvn_dump_flag", "true", 3},
      {"kestrel_dump_flag", "1", 3},
      {"kvn_dump_flag", "0", 29},
      {"kestrel_dump_flag", "no", 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    setenv(c.name, c.value, 1);
    EXPECT_EXIT(IssueDiagnostic(29, {11, "/w/part.dxf"}),
                ExitedWithCode(c.status), "");
    // Each round must leave its switch unset: "kestrel_dump_flag" still at "1" from the second
    // round would turn the third round's expected 29 into 3.
    unsetenv(c.name);
  }
}

}  // namespace
