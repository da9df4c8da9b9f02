// tests/processor_exceptions_test.cc
// Faults and fault signals seen from outside: the report on the standard
// error stream, the exit status or the ending signal, and that the process
// ends at all (every wait is bounded, so a deadlock fails instead of hanging).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/helpers/program_run.h"
#include "tests/helpers/thread_waits.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The header line as it reaches the stream, its line feed made CR LF.
const std::string Header =
    "Image              PC        Routine            Line        Source"
    "             \r\n";

class ProcessorExceptions : public ProgramFolder {
 protected:
  RunOptions Fault(const std::string& mode,
                   std::vector<std::string> environment = {}) {
    RunOptions options;
    options.program = FAULT_PROGRAM;
    options.arguments = {mode};
    options.environment = std::move(environment);
    return options;
  }

  // Runs to the end, or fails the test (and kills the program) after 20 s.
  RunResult RunBounded(const RunOptions& options) {
    RunningProgram program(dir_, options);
    return program.Wait(20);
  }
};

// Runs program in dir under a minimal tracer that, like a debugger told to go
// on, hands every signal the program stops with back to it. Gives up (and
// kills it) after 20 s.
RunResult RunTraced(const std::filesystem::path& dir,
                    const std::string& program, const std::string& argument) {
  std::string err_path = (dir / "traced.err").string();
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(err, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()),
                    const_cast<char*>(argument.c_str()), nullptr};
    char* envp[] = {nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool started = false;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the traced program did not end within 20 s; killed";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (WIFSTOPPED(status)) {
      // The first stop is the exec itself, not a signal for the program.
      int signal = started ? WSTOPSIG(status) : 0;
      started = true;
      ptrace(PTRACE_CONT, pid, nullptr, signal);
      continue;
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    break;
  }
  std::ifstream in(err_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  result.err = text.str();
  return result;
}

// The routine column of the first frame line after the header.
std::string FirstRoutine(const std::string& err) {
  size_t header = err.find(Header);
  if (header == std::string::npos) return "";
  std::string line = err.substr(header + Header.size(), 80);
  return line.size() > 46 ? line.substr(29, 17) : "";
}

TEST_F(ProcessorExceptions, EachFaultEndsWithItsMessageAndAStackReportFromIt) {
  struct Case {
    const char* mode;
    int status;
    const char* report_line;
    const char* first_routine;  // the frame that faulted
  };
  const Case cases[] = {
      {"null-write", 157,
       "tessel: severe (157): Program Exception - access violation",
       "WriteThroughNull "},
      {"illegal-instruction", 168,
       "tessel: severe (168): Program Exception - illegal instruction",
       "main             "},
      {"breakpoint", 159,
       "tessel: severe (159): Program Exception - breakpoint",
       "main             "},
      {"integer-divide", 164,
       "tessel: severe (164): Program Exception - integer divide by zero",
       "DivideByZero     "},
      {"single-step", 160,
       "tessel: severe (160): Program Exception - single step",
       "SingleStep       "},
      {"in-page", 167,
       "tessel: severe (167): Program Exception - in page error",
       "ReadPastMappedFil"},
      // Of severity error, yet the run ends: going on would fault again.
      {"float-divide", 73, "tessel: error (73): floating divide by zero",
       "FloatDivideByZero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RunResult r = RunBounded(Fault(c.mode));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              std::string(c.report_line) + "\r\r\n");
    EXPECT_THAT(r.err, HasSubstr("\r\r\n" + Header));
    EXPECT_EQ(FirstRoutine(r.err), c.first_routine) << r.err;
  }
}

TEST_F(ProcessorExceptions, StackOverflowIsReportedAs170WithAFullStackReport) {
  RunResult r = RunBounded(Fault("stack-overflow"));
  EXPECT_EQ(r.status, 170);
  // Written as it is built, without the CR LF translation.
  const std::string start =
      "tessel: severe (170): Program Exception - stack overflow\r\n" +
      Header.substr(0, 79) + "\n";
  EXPECT_EQ(r.err.substr(0, start.size()), start);
  std::string frame = r.err.substr(start.size(), 80);
  EXPECT_EQ(frame.substr(0, 19), "fault_program      ") << r.err;
  EXPECT_EQ(frame.substr(29, 17), "Recurse          ");
  EXPECT_THAT(frame, HasSubstr("  fault_program.cc\n"));
  // The recursion is deeper than the report buffer: it fills up.
  EXPECT_THAT(r.err, testing::EndsWith("\nStack trace buffer overflow; further "
                                       "frames not shown.\n"));
  EXPECT_GT(r.err.size(), 16000u);
}

TEST_F(ProcessorExceptions, SignalsSentByAnotherProcessMapByTheSignalAlone) {
  struct Case {
    int signal;
    int status;
  };
  const Case cases[] = {
      {SIGSEGV, 157}, {SIGBUS, 158},  {SIGILL, 168},
      {SIGFPE, 164},  {SIGTRAP, 159},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    RunningProgram program(dir_, Fault("wait"));
    ASSERT_TRUE(WaitUntilStartedUp(program.pid()));
    program.Signal(c.signal);
    RunResult r = program.Wait(20);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, StartsWith("tessel: severe (" +
                                  std::to_string(c.status) + "): Program "));
    EXPECT_THAT(r.err, HasSubstr(Header));
  }
}

TEST_F(ProcessorExceptions, SegvSentToAConversionReadingItsDrawingEndsWith157) {
  WriteFile("input.txt", "CONIN$\n");
  RunningProgram run(dir_, {});
  // The header is out once the run reads the drawing's first line.
  for (int i = 0; i < 500 && ReadFile("output.stl") != "solid sample\r\n";
       ++i) {
    usleep(10000);
  }
  ASSERT_EQ(ReadFile("output.stl"), "solid sample\r\n");
  run.Signal(SIGSEGV);
  RunResult r = run.Wait(20);
  EXPECT_EQ(r.status, 157) << r.err;
  EXPECT_THAT(r.err,
              StartsWith("tessel: severe (157): Program Exception - access "
                         "violation\r\r\n" +
                         Header));
  EXPECT_EQ(ReadFile("output.stl"), "solid sample\r\n");
}

TEST_F(ProcessorExceptions, IgnoreExceptionsLeavesTheSignalToEndTheProcess) {
  WriteFile("input.txt", "CONIN$\n");
  RunOptions options;
  options.environment = {"TSL_IGNORE_EXCEPTIONS=1"};
  RunningProgram run(dir_, options);
  ASSERT_TRUE(WaitUntilStartedUp(run.pid()));
  run.Signal(SIGSEGV);
  RunResult r = run.Wait(20);
  EXPECT_EQ(r.signal, SIGSEGV);
  EXPECT_EQ(r.err, "");

  // Real faults too, a trap (which returning would not repeat) included.
  for (const char* mode : {"null-write", "breakpoint", "integer-divide"}) {
    SCOPED_TRACE(mode);
    RunResult fault = RunBounded(Fault(mode, {"TSL_IGNORE_EXCEPTIONS=yes"}));
    EXPECT_EQ(fault.status, -1);
    EXPECT_EQ(fault.signal, std::string(mode) == "breakpoint"       ? SIGTRAP
                            : std::string(mode) == "integer-divide" ? SIGFPE
                                                                    : SIGSEGV);
    EXPECT_EQ(fault.err, "");
  }
}

TEST_F(ProcessorExceptions,
       TheDebuggerVariableAloneDoesNotChangeHowTheRunEnds) {
  // Without a debugger really attached, nobody could take the exception
  // over: the run ends with its numbered report as it would without it.
  RunResult r = RunBounded(Fault("null-write", {"TSL__IS_DEBUGGER_PRESENT=1"}));
  EXPECT_EQ(r.status, 157);
  EXPECT_THAT(r.err,
              StartsWith("tessel: severe (157): Program Exception - access "
                         "violation\r\r\n" +
                         Header));
  r = RunBounded(Fault("breakpoint", {"TSL__IS_DEBUGGER_PRESENT=1"}));
  EXPECT_EQ(r.status, 159);
  EXPECT_THAT(
      r.err,
      StartsWith("tessel: severe (159): Program Exception - breakpoint\r\r\n"));
}

TEST_F(ProcessorExceptions, UnderARealTracerTheFaultIsReportedThenPassedOn) {
  // No variable says so: the tracer alone puts the handler in debugger mode.
  RunResult r = RunTraced(dir_, FAULT_PROGRAM, "null-write");
  EXPECT_EQ(r.signal, SIGSEGV) << r.err;
  EXPECT_THAT(r.err,
              StartsWith("tessel: severe (157): Program Exception - access "
                         "violation\r\r\n" +
                         Header));
  r = RunTraced(dir_, FAULT_PROGRAM, "breakpoint");
  EXPECT_EQ(r.signal, SIGTRAP);
  EXPECT_EQ(r.err, "");
}

TEST_F(ProcessorExceptions, ImageColumnNamesTheExecutableNotTheNameItRanBy) {
  std::filesystem::create_symlink(FAULT_PROGRAM, dir_ / "renamed");
  RunOptions options = Fault("null-write");
  options.program = (dir_ / "renamed").string();
  RunResult r = RunBounded(options);
  EXPECT_EQ(r.status, 157);
  size_t frame = r.err.find(Header);
  ASSERT_NE(frame, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(frame + Header.size(), 19), "fault_program      ")
      << r.err;
  EXPECT_EQ(r.err.find("renamed"), std::string::npos) << r.err;
}

TEST_F(ProcessorExceptions, VerboseReportDumpsTheRegistersAndFrameBlocks) {
  RunResult r =
      RunBounded(Fault("null-write", {"TSL_ENABLE_VERBOSE_STACK_TRACE=1"}));
  EXPECT_EQ(r.status, 157);
  EXPECT_THAT(r.err, StartsWith("tessel: severe (157): Program Exception - "
                                "access violation\r\r\n\r\nHex Dump Of "
                                "Exception Record Context Information:\r\n\r\n"
                                "Exception Context:  Processor Integer "
                                "Registers.\r\n"));
  EXPECT_THAT(r.err, HasSubstr("\r\n\r\nTraceback symbolic or hex stack dump "
                               "follows:\r\n\r\n--------- Frame # 0 ------"));
  EXPECT_THAT(r.err, HasSubstr("Routine:  WriteThroughNull\r\n"));
  EXPECT_EQ(r.err.find(Header), std::string::npos);
}

TEST_F(ProcessorExceptions, FaultWithAUnitLockHeldStillEnds) {
  RunResult r = RunBounded(Fault("unit-lock"));
  EXPECT_EQ(r.status, 157) << r.err;
  EXPECT_EQ(FirstRoutine(r.err), "WriteThroughNull ") << r.err;
}

TEST_F(ProcessorExceptions, FaultInsideTheAllocatorWithItsLockHeldStillEnds) {
  // The fixture's fault comes from stderr's write function while the
  // allocator's statistics routine holds the main arena's lock: asking the
  // allocator for memory at that point never returns.
  RunningProgram probe(dir_, Fault("allocator-lock-probe"));
  // Started up, its main thread then waits on a lock: the allocator's,
  // which nothing releases.
  ASSERT_TRUE(WaitUntilStartedUp(probe.pid()));
  EXPECT_TRUE(WaitUntilBlockedIn(probe.pid(), probe.pid(), {SYS_futex}));
  int status = 0;
  ASSERT_EQ(waitpid(probe.pid(), &status, WNOHANG), 0)
      << "the allocator's lock was not held";

  RunResult r = RunBounded(Fault("allocator-lock"));
  EXPECT_EQ(r.status, 157) << r.err;
  EXPECT_EQ(FirstRoutine(r.err), "WriteThroughNull ") << r.err;
  // The walk went on through the C library's frames (named where the
  // library has debug information) up to the routine that called it.
  EXPECT_THAT(r.err, HasSubstr("  PrintAllocatorSta  "));
}

TEST_F(ProcessorExceptions, TheFaultPathAsksTheAllocatorForNothing) {
  // The watch is real: an allocation made inside the C library once it is
  // on ends the fixture with 97.
  RunOptions probe = Fault("library-allocation");
  probe.arguments.push_back("no-allocation");
  RunResult r = RunBounded(probe);
  EXPECT_EQ(r.status, 97);
  EXPECT_EQ(r.err, "fault_program: allocation in the fault path: malloc\n");

  struct Case {
    const char* mode;
    int status;
  };
  const Case cases[] = {
      // The first stack walk of the process, made in the handler.
      {"null-write", 157},
      {"allocator-lock", 157},
      // The report of a unit that fails to close on the way out too.
      {"close-fails-after-fault", 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RunOptions options = Fault(c.mode);
    options.arguments.push_back("no-allocation");
    r = RunBounded(options);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, StartsWith("tessel: severe (157): Program Exception - "
                                  "access violation\r\r\n" +
                                  Header));
  }
}

// "record 0001" to "record NNNN", each with CR LF: what the fixture writes.
std::string NumberedRecords(int count) {
  std::string records;
  char record[32];
  for (int i = 1; i <= count; ++i) {
    snprintf(record, sizeof record, "record %04d\r\n", i);
    records += record;
  }
  return records;
}

TEST_F(ProcessorExceptions, AFaultInAWriteStatementKeepsEveryCompleteRecord) {
  struct Case {
    const char* mode;
    bool buffered;
    // How many records the file must hold; 0: as many as were complete
    // at the fault, at least min_records.
    int records;
    int min_records;
  };
  const Case cases[] = {
      // Two blocks written, the rest held, the 501st half built.
      {"fault-in-held-record", true, 500, 0},
      {"fault-in-held-record", false, 500, 0},
      // The first block of held records in flight: not yet written, or
      // written with the cut of the old file still to do.
      {"fault-before-hand-over", true, 0, 2},
      {"fault-after-hand-over", true, 0, 2},
      // The first record in flight by itself.
      {"fault-before-hand-over", false, 1, 0},
      {"fault-after-hand-over", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.buffered ? " buffered" : ""));
    // An old, longer file: none of it may survive the first bytes written.
    WriteFile("output.stl", std::string(100000, 'x'));
    std::vector<std::string> environment;
    if (c.buffered) environment.push_back("VELT_BUFFERED=yes");
    RunResult r = RunBounded(Fault(c.mode, environment));
    EXPECT_EQ(r.status, 157) << r.err;
    std::string output = ReadFile("output.stl");
    int count = 0;
    for (size_t at = output.find("\r\n"); at != std::string::npos;
         at = output.find("\r\n", at + 2)) {
      ++count;
    }
    if (c.records != 0) {
      EXPECT_EQ(count, c.records);
    } else {
      EXPECT_GE(count, c.min_records);
    }
    // Whole records in order, each once, and nothing else.
    EXPECT_TRUE(output == NumberedRecords(count)) << output.substr(0, 200);
  }
}

TEST_F(ProcessorExceptions, AFaultInACountedFilesStatementLeavesItWhole) {
  // A binary mesh's layout: an 84-byte header whose count at 80 must match
  // the 50-byte items after it, whatever instruction the fault met.
  const char* const modes[] = {
      "counted-fault-before-hand-over", "counted-fault-after-hand-over",
      "counted-fault-before-count", "counted-fault-after-count"};
  for (const char* mode : modes) {
    for (bool buffered : {false, true}) {
      SCOPED_TRACE(std::string(mode) + (buffered ? " buffered" : ""));
      WriteFile("output.stl", std::string(100000, 'x'));
      std::vector<std::string> environment;
      if (buffered) environment.push_back("VELT_BUFFERED=yes");
      RunResult r = RunBounded(Fault(mode, environment));
      EXPECT_EQ(r.status, 157) << r.err;
      std::string output = ReadFile("output.stl");
      ASSERT_GE(output.size(), 84u);
      uint32_t count = 0;
      for (int b = 3; b >= 0; --b) {
        count = count << 8 |
                static_cast<unsigned char>(output[80 + static_cast<size_t>(b)]);
      }
      EXPECT_EQ(output.size(), 84 + size_t{50} * count);
      // The items before the fault, whole, in order, each once.
      EXPECT_GE(count, 3u);
      for (uint32_t i = 0; i < count && 84 + 50 * (i + 1) <= output.size();
           ++i) {
        char item[51];
        std::memset(item, '.', 50);
        int length = snprintf(item, sizeof item, "item %04u", i + 1);
        item[length] = '.';
        ASSERT_EQ(output.substr(84 + size_t{50} * i, 50),
                  std::string(item, 50));
      }
    }
  }
}

TEST_F(ProcessorExceptions, AUnitThatFailsToCloseAfterAFaultIsReportedToo) {
  // The fault comes with the allocator's lock held, as in the test above: a
  // report on the way out that asked the allocator for memory would never
  // end.
  RunResult r = RunBounded(Fault("close-fails-after-fault"));
  EXPECT_EQ(r.status, 28) << r.err;
  EXPECT_THAT(r.err, StartsWith("tessel: severe (157): Program Exception - "
                                "access violation\r\r\n" +
                                Header));
  EXPECT_THAT(r.err,
              HasSubstr("\ntessel: Bad file descriptor\r\r\ntessel: severe "
                        "(28): CLOSE error, unit 20, file " +
                        (dir_ / "kept.txt").string() + "\r\r\n" + Header));
  // The record written before the fault is in the file.
  EXPECT_EQ(ReadFile("kept.txt"), "kept record\r\n");
}

}  // namespace

namespace {

class StartUpSteps : public ProgramFolder {};

TEST_F(StartUpSteps, AStepThatFailsIsReportedAndTheRunGoesOnWithoutIt) {
  struct Case {
    const char* call;
    std::vector<int> closed_streams;
    const char* system_text;
    const char* step;
  };
  const Case cases[] = {
      {"open",
       {0},
       "Permission denied",
       "open the null device on a closed standard stream"},
      {"pthread_sigmask", {}, "Invalid argument", "block the console events"},
      {"sigaltstack",
       {},
       "Cannot allocate memory",
       "install the processor-exception handlers"},
      {"pthread_create",
       {},
       "Resource temporarily unavailable",
       "start the console-event thread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    RunOptions options;
    options.program = PRELOADABLE_FAULT_PROGRAM;
    options.environment = {std::string("LD_PRELOAD=") + FAILING_CALLS_LIBRARY,
                           std::string("TESSEL_FAILING_CALL=") + c.call};
    options.closed_streams = c.closed_streams;
    RunResult r = RunProgram(dir_, options);
    // The fault program without a fault ends with 99.
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.err, std::string("tessel: ") + c.system_text +
                         "\r\r\ntessel: warning (202): start-up could not " +
                         c.step + "\r\r\n");
  }
}

TEST_F(StartUpSteps, WithoutTheAlternateStackAFaultIsStillReported) {
  RunOptions options;
  options.program = PRELOADABLE_FAULT_PROGRAM;
  options.arguments = {"null-write"};
  options.environment = {std::string("LD_PRELOAD=") + FAILING_CALLS_LIBRARY,
                         "TESSEL_FAILING_CALL=sigaltstack"};
  RunResult r = RunProgram(dir_, options);
  EXPECT_EQ(r.status, 157);
  EXPECT_THAT(r.err, StartsWith("tessel: Cannot allocate memory\r\r\ntessel: "
                                "warning (202): start-up could not install "
                                "the processor-exception handlers\r\r\n"
                                "tessel: severe (157): "));
}

}  // namespace
