// End-to-end runs of the converter interrupted by console events while it
// waits for the rest of its drawing on a pipe: the report of message 200,
// the exit status of each event, and the output kept whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/helpers/program_run.h"
#include "tests/helpers/thread_waits.h"

namespace {

using testing::StartsWith;

// One face: the marker, four skipped lines, then each corner's X, Y and Z
// after a group-code line each.
const std::string Face =
    "3DFACE\n8\n0\n62\n1\n"
    "10\n0.0\n20\n0.0\n30\n0.0\n"
    "11\n1.0\n21\n0.0\n31\n0.0\n"
    "12\n1.0\n22\n1.0\n32\n0.0\n"
    "13\n0.0\n23\n1.0\n33\n0.0\n";

const std::string StackHeader =
    "Image              PC        Routine            Line        Source"
    "             \r\n";

class ConsoleEvents : public ProgramFolder {
 protected:
  // What "output.stl" holds once the face is written and before the end:
  // the complete output of the same drawing without its last line.
  std::string OutputBeforeTheEnd() {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", Face);
    RunResult r = RunConverter();
    EXPECT_EQ(r.status, 0);
    std::string whole = ReadFile("output.stl");
    const std::string footer = "endsolid sample\r\n";
    EXPECT_THAT(whole, testing::EndsWith(footer));
    std::filesystem::remove(dir_ / "output.stl");
    return whole.substr(0, whole.size() - footer.size());
  }

  // Starts the converter on a drawing read from standard input, gives it one
  // face and waits until that face is in "output.stl": the run is then
  // blocked reading the next line.
  void StartBlockedRun(RunningProgram& run, const std::string& expected) {
    run.Feed(Face);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile("output.stl") != expected &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ReadFile("output.stl"), expected);
  }

  static std::string AbortLine(const std::string& event) {
    return "tessel: error (200): program aborting due to " + event +
           " event\r\r\n";
  }
};

TEST_F(ConsoleEvents, EachEventReportsAndEndsWithItsStatusKeepingTheOutput) {
  struct Case {
    int signal;
    const char* event;
    int status;
    bool stack_report;
  };
  const Case cases[] = {
      {SIGINT, "control-C", 0, true},
      {SIGQUIT, "control-BREAK", 1, false},
      {SIGHUP, "window-CLOSE", 2, false},
  };
  const std::string expected = OutputBeforeTheEnd();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    std::filesystem::remove(dir_ / "output.stl");
    WriteFile("input.txt", "CONIN$\n");
    RunOptions options;
    if (!c.stack_report) options.environment = {"TSL_DISABLE_STACK_TRACE=yes"};
    RunningProgram run(dir_, options);
    StartBlockedRun(run, expected);
    run.Signal(c.signal);
    RunResult r = run.Wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    if (c.stack_report) {
      EXPECT_THAT(r.err, StartsWith(AbortLine(c.event) + StackHeader));
    } else {
      EXPECT_EQ(r.err, AbortLine(c.event));
    }
    // Closed with every line written so far, and nothing after them.
    EXPECT_EQ(ReadFile("output.stl"), expected);
  }
}

TEST_F(ConsoleEvents, HeldLinesAreWrittenWhenTheEventEndsTheRun) {
  // With buffered output the face's lines are held, not in the file, while
  // the run waits for more of its drawing: the event thread, which closes
  // the units, writes them.
  const std::string expected = OutputBeforeTheEnd();
  WriteFile("input.txt", "CONIN$\n");
  RunningProgram run(dir_, {.environment = {"VELT_BUFFERED=yes",
                                            "TSL_DISABLE_STACK_TRACE=yes"}});
  run.Feed(Face);
  ASSERT_TRUE(run.WaitUntilWaitingForInput());
  EXPECT_EQ(ReadFile("output.stl"), "");
  run.Signal(SIGINT);
  RunResult r = run.Wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, AbortLine("control-C"));
  EXPECT_EQ(ReadFile("output.stl"), expected);
}

TEST_F(ConsoleEvents, TwoEventsGiveOneReportAndTheFirstOnesStatus) {
  const std::string expected = OutputBeforeTheEnd();
  WriteFile("input.txt", "CONIN$\n");
  RunningProgram run(dir_, {.environment = {"TSL_DISABLE_STACK_TRACE=yes"}});
  StartBlockedRun(run, expected);
  run.Signal(SIGINT);
  run.Signal(SIGHUP);
  RunResult r = run.Wait();
  // Which of the two the thread takes first is the kernel's choice; the
  // status and the one report must agree on it.
  ASSERT_TRUE(r.status == 0 || r.status == 2) << r.status;
  EXPECT_EQ(r.err, AbortLine(r.status == 0 ? "control-C" : "window-CLOSE"));
  EXPECT_EQ(ReadFile("output.stl"), expected);
}

TEST_F(ConsoleEvents, HangUpIgnoredByTheParentStaysIgnored) {
  const std::string expected = OutputBeforeTheEnd();
  WriteFile("input.txt", "CONIN$\n");
  // nohup starts the converter with the hang-up signal ignored.
  RunningProgram run(dir_, {.environment = {"TSL_DISABLE_STACK_TRACE=yes"},
                            .arguments = {TESSEL_PROGRAM},
                            .program = "/usr/bin/nohup"});
  StartBlockedRun(run, expected);
  run.Signal(SIGHUP);
  // Still ignored and pending nowhere, the hang-up is gone for good; were it
  // taken, the run would end with 2.
  EXPECT_TRUE(SignalDropped(run.pid(), SIGHUP));
  run.Signal(SIGINT);
  RunResult r = run.Wait();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, AbortLine("control-C"));
  EXPECT_EQ(ReadFile("output.stl"), expected);
}

TEST_F(ConsoleEvents, RunThatEndsNormallyIsNotDisturbedByTheEventThread) {
  const std::string expected = OutputBeforeTheEnd();
  WriteFile("input.txt", "CONIN$\n");
  RunningProgram run(dir_, {});
  StartBlockedRun(run, expected);
  run.CloseInput();
  RunResult r = run.Wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("output.stl"), expected + "endsolid sample\r\n");
}

// A run from scratch (no "output.stl") interrupted 10 ms after its exec.
// Counted from the exec: before it the signal is the launcher's matter. An
// event before the program's first instructions ends any program; a prompt
// start keeps other load on the machine out of those 10 ms.
RunResult InterruptedRun(const std::filesystem::path& dir) {
  std::filesystem::remove(dir / "output.stl");
  RunningProgram run(dir, {.environment = {"TSL_DISABLE_STACK_TRACE=yes"},
                           .prompt_start = true});
  EXPECT_TRUE(run.WaitUntilExecuted());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  run.Signal(SIGINT);
  return run.Wait();
}

TEST_F(ConsoleEvents, AnInterruptTenMillisecondsAfterTheStartIsNeverLost) {
  // The drawing comes from a pipe that stays open, so only the event can end
  // the run; the event thread must take it however early it comes.
  WriteFile("input.txt", "CONIN$\n");
  constexpr int Runs = 30;
  int reported = 0;
  for (int i = 0; i < Runs; ++i) {
    SCOPED_TRACE(i);
    RunResult r = InterruptedRun(dir_);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, AbortLine("control-C"));
    reported += r.err == AbortLine("control-C");
  }
  EXPECT_EQ(reported, Runs);
}

TEST_F(ConsoleEvents, AnInterruptEarlyInARunThatWouldFinishIsTaken) {
  // A drawing from a file that takes far longer than 10 ms to convert: the
  // event must not wait for anything the event thread might do first, or
  // the run finishes without it. Far longer also on a loaded machine, where
  // the event thread may wait a while for a processor: about a second.
  std::string drawing;
  for (int i = 0; i < 50000; ++i) drawing += Face;
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", drawing);
  RunResult full = RunConverter();
  ASSERT_EQ(full.status, 0);
  const std::string whole = ReadFile("output.stl");
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    RunResult r = InterruptedRun(dir_);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, AbortLine("control-C"));
    // Whole lines written so far, and not the end. So early an event may
    // come before the first line: an empty file is whole lines too.
    std::string output = ReadFile("output.stl");
    EXPECT_LT(output.size(), whole.size());
    EXPECT_EQ(whole.compare(0, output.size(), output), 0);
    if (!output.empty()) {
      EXPECT_THAT(output, testing::EndsWith("\r\n"));
    }
  }
}

}  // namespace
