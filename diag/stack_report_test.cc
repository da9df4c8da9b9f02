// diag/stack_report_test.cc
// The stack report: its header, the caller's own frame with routine, line
// and source, frames without debug information, the cut of a report that
// does not fit, the verbose form, walks from a signal's context, a report
// made inside another, and walks on two threads at once.
#include "diag/stack_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// From the test library built without debug information: calls callback.
extern "C" void CallThroughPlainLibrary(void (*callback)(void*), void* data);

namespace {

const std::string Header =
    "Image              PC        Routine            Line        Source"
    "             \n";
const std::string OverflowText =
    "\nStack trace buffer overflow; further frames not shown.\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The columns of one frame line.
struct FrameLine {
  std::string image, pc, routine, line, source;
};

FrameLine Columns(const std::string& text) {
  FrameLine f;
  if (text.size() < 61) return f;
  f.image = text.substr(0, 17);
  f.pc = text.substr(19, 8);
  f.routine = text.substr(29, 17);
  f.line = text.substr(48, 10);
  f.source = text.substr(60);
  return f;
}

std::string Padded(const std::string& s, size_t width) {
  return s + std::string(width - s.size(), ' ');
}

// Restores an environment variable when the test ends.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

// The line of the report's call; threads that report at once write the same
// value.
std::atomic<int> report_line{0};

__attribute__((noinline)) std::string ReportFromHere(size_t room) {
  std::vector<char> buffer(room);
  report_line = __LINE__ + 1;
  size_t n = AppendStackReport(buffer.data(), room, nullptr);
  return std::string(buffer.data(), n);
}

void ReportInCallback(void* out) {
  *static_cast<std::string*>(out) = ReportFromHere(16384);
}

TEST(StackReport, BeginsWithTheHeaderOf79ColumnsAndALineFeed) {
  std::string report = ReportFromHere(16384);
  ASSERT_GE(report.size(), Header.size());
  EXPECT_EQ(report.substr(0, Header.size()), Header);
  EXPECT_EQ(report.find('\n'), 79u);
}

TEST(StackReport, FirstFrameIsTheCallerWithRoutineLineAndSource) {
  std::string report = ReportFromHere(16384);
  std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 3u) << report;
  // The report's own frames are left out: the caller comes first.
  FrameLine first = Columns(lines[1]);
  EXPECT_EQ(first.image, Padded("unit_tests", 17)) << report;
  EXPECT_EQ(first.pc.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(first.routine, Padded("ReportFromHere", 17)) << report;
  std::string line = std::to_string(report_line);
  EXPECT_EQ(first.line, std::string(10 - line.size(), ' ') + line);
  EXPECT_EQ(first.source, "stack_report_test.cc");
  EXPECT_EQ(lines[1].substr(17, 2), "  ");
  EXPECT_EQ(lines[1].substr(27, 2), "  ");
  EXPECT_EQ(lines[1].substr(46, 2), "  ");
  EXPECT_EQ(lines[1].substr(58, 2), "  ");
  // The test body that called it is named too (a member function comes
  // with its own name only).
  FrameLine second = Columns(lines[2]);
  EXPECT_EQ(second.routine, Padded("TestBody", 17)) << report;
  EXPECT_EQ(second.source, "stack_report_test.cc");
}

TEST(StackReport, FrameWithoutDebugInformationShowsUnknownThreeTimes) {
  std::string report;
  CallThroughPlainLibrary(ReportInCallback, &report);
  bool found = false;
  for (const std::string& text : Lines(report)) {
    FrameLine f = Columns(text);
    if (f.image != "libplainframes.so") continue;
    found = true;
    EXPECT_EQ(f.routine, Padded("Unknown", 17));
    EXPECT_EQ(f.line, "   Unknown");
    EXPECT_EQ(f.source, "Unknown");
  }
  EXPECT_TRUE(found) << report;
  // The frames on either side still have their names.
  EXPECT_NE(report.find("ReportInCallback"), std::string::npos) << report;
}

TEST(StackReport, ReportThatDoesNotFitIsCutAndEndsWithTheOverflowText) {
  struct Case {
    size_t room;
    size_t expected;  // bytes appended
  };
  const Case cases[] = {
      {56, 0},                  // no more than the kept room: nothing
      {57, 57},                 // one byte of the header, then the text
      {80 + 56, 80 + 56},       // the header exactly, then the text
      {80 + 56 + 30, 80 + 86},  // the first frame line cut after 30 bytes
      {600, 600},               // several lines, the last one cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    // Both from one call site, so that every frame line is the same.
    std::string reports[2];
    const size_t rooms[2] = {c.room, 16384};
    for (int i = 0; i < 2; ++i) reports[i] = ReportFromHere(rooms[i]);
    const std::string& report = reports[0];
    EXPECT_EQ(report.size(), c.expected) << report;
    if (c.expected == 0) continue;
    size_t body = report.size() - OverflowText.size();
    EXPECT_EQ(report.substr(body), OverflowText);
    // What comes before it is the start of the report that fitted.
    EXPECT_EQ(report.substr(0, body), reports[1].substr(0, body));
    EXPECT_EQ(reports[1].find("overflow"), std::string::npos);
  }
}

TEST(StackReport, VerboseFormHasFrameBlocksInsteadOfTheHeader) {
  for (const char* name :
       {"TSL_ENABLE_VERBOSE_STACK_TRACE", "RIZ_ENABLE_VERBOSE_STACK_TRACE"}) {
    SCOPED_TRACE(name);
    ScopedVariable verbose(name, "yes");
    std::string report = ReportFromHere(16384);
    const std::string title =
        "\n\nTraceback symbolic or hex stack dump follows:\n\n";
    ASSERT_EQ(report.substr(0, title.size()), title) << report;
    EXPECT_EQ(report.find("Image              PC"), std::string::npos);
    std::string block =
        "--------- Frame # 0 ---------------------------------------\n"
        "Image:    unit_tests\nPC:       ";
    EXPECT_EQ(report.substr(title.size(), block.size()), block) << report;
    EXPECT_NE(report.find("Routine:  ReportFromHere\n"
                          "Source:   stack_report_test.cc\n"
                          "Line:     " +
                          std::to_string(report_line) + "\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("--------- Frame # 1 ---"), std::string::npos);
    EXPECT_NE(report.find("  Frame  = "), std::string::npos);
  }
  ScopedVariable off("TSL_ENABLE_VERBOSE_STACK_TRACE", "no");
  EXPECT_EQ(ReportFromHere(16384).substr(0, Header.size()), Header);
}

// A signal handler's report, made from the context the signal saved into
// static storage: a handler allocates nothing.
char signal_report[16384];
size_t signal_report_length = 0;
int trap_line = 0;

void ReportFromSignal(int, siginfo_t*, void* context) {
  signal_report_length =
      AppendStackReport(signal_report, sizeof signal_report, context);
  // Go on after the two-byte undefined instruction.
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP] += 2;
}

__attribute__((noinline)) void TrapHere() {
  trap_line = __LINE__ + 1;
  __asm__ volatile("ud2");
}

// Start-up makes the walk ready; without it a signal's report cannot walk.
std::string ReportOfTrap(bool started_up = true) {
  if (started_up) PrepareStackReport();
  struct sigaction action = {}, old = {};
  action.sa_sigaction = ReportFromSignal;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGILL, &action, &old);
  TrapHere();
  sigaction(SIGILL, &old, nullptr);
  return std::string(signal_report, signal_report_length);
}

TEST(StackReport, WalkFromASignalContextStartsAtTheInterruptedFrame) {
  std::string report = ReportOfTrap();
  std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 3u) << report;
  EXPECT_EQ(lines[0] + "\n", Header);
  // Linkage names stay as they are inside a signal handler.
  FrameLine first = Columns(lines[1]);
  EXPECT_NE(first.routine.find("TrapHere"), std::string::npos) << report;
  std::string line = std::to_string(trap_line);
  EXPECT_EQ(first.line, std::string(10 - line.size(), ' ') + line);
  EXPECT_EQ(first.source, "stack_report_test.cc");
  EXPECT_NE(Columns(lines[2]).routine.find("ReportOfTrap"), std::string::npos)
      << report;
}

TEST(StackReport, VerboseReportOfASignalDumpsTheSavedRegisters) {
  ScopedVariable verbose("TSL_ENABLE_VERBOSE_STACK_TRACE", "1");
  std::string report = ReportOfTrap();
  const std::string dump =
      "\nHex Dump Of Exception Record Context Information:\n\n"
      "Exception Context:  Processor Integer Registers.\n";
  ASSERT_EQ(report.substr(0, dump.size()), dump) << report;
  size_t traceback =
      report.find("\n\nTraceback symbolic or hex stack dump follows:\n\n");
  ASSERT_NE(traceback, std::string::npos) << report;
  for (const char* text :
       {"Exception Context:  Processor Control and Segment Registers.",
        "Exception Context:  Processor Floating Point Registers.", "RSP", "RIP",
        "MXCSR", "XMM15"}) {
    EXPECT_LT(report.find(text), traceback) << text;
  }
  EXPECT_NE(report.find("(argument registers at the interruption)"),
            std::string::npos);
}

TEST(StackReportDeathTest, ReportMadeDuringAStackReportGetsNone) {
  // A stack report that faults while it writes (its buffer is read-only);
  // the fault's own report, on the same thread, must come back empty at
  // once instead of waiting for the walk it interrupted.
  auto fault_inside_a_report = [] {
    struct sigaction action = {};
    action.sa_sigaction = [](int, siginfo_t*, void* context) {
      static char buffer[16384];
      size_t n = AppendStackReport(buffer, sizeof buffer, context);
      _exit(n == 0 ? 0 : 1);
    };
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    void* page =
        mmap(nullptr, 16384, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    AppendStackReport(static_cast<char*>(page), 16384, nullptr);
    _exit(2);
  };
  EXPECT_EXIT(fault_inside_a_report(), testing::ExitedWithCode(0), "");
}

TEST(StackReportDeathTest, SignalReportBeforeStartUpSaysTheWalkCouldNotStart) {
  // A fresh process, so that nothing made the walk ready: a signal handler
  // may not do that itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto report_without_start_up = [] {
    std::string report = ReportOfTrap(false);
    _exit(report == Header + "\nStack trace terminated abnormally.\n" ? 0 : 1);
  };
  EXPECT_EXIT(report_without_start_up(), testing::ExitedWithCode(0), "");
}

TEST(StackReport, WalksOnTwoThreadsAtOnceBothComplete) {
  auto many_reports = [](std::vector<std::string>* out) {
    for (int i = 0; i < 20; ++i) out->push_back(ReportFromHere(16384));
  };
  std::vector<std::string> first, second;
  std::thread other(many_reports, &second);
  many_reports(&first);
  other.join();
  for (const std::vector<std::string>* reports : {&first, &second}) {
    for (const std::string& report : *reports) {
      ASSERT_GT(report.size(), Header.size());
      EXPECT_EQ(Columns(Lines(report)[1]).routine,
                Padded("ReportFromHere", 17));
    }
  }
}

}  // namespace
