// recio/unit_close_test.cc
// Disconnecting a unit, and closing every unit at the end of the run (in
// child processes, since it ends the run's statements for good): held units
// left to the system, a failed close reported with 28.
#include "recio/unit_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "recio/unit_connect.h"
#include "recio/unit_connections.h"
#include "recio/unit_failures.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/thread_waits.h"
#include "tests/helpers/unit_files.h"

namespace {

TEST_F(UnitFiles, AFailedCloseGives28AndIsReportedWithTheName) {
  ASSERT_EQ(Connect(UnitA, Path("f")), 0);
  FakePlatform fake;
  fake.FailNextClose(EIO);
  EXPECT_EQ(DisconnectUnit(UnitA), 28);
  EXPECT_EQ(Connection(UnitA), nullptr);
  EXPECT_EXIT(ReportUnitFailure(28, UnitA), testing::ExitedWithCode(28),
              "^tessel: Input/output error\r\r\ntessel: severe \\(28\\): "
              "CLOSE error, unit 42, file " +
                  Path("f") + "\r");
}
// The end of the run, each in a child process.

int HandleOf(int32_t unit) {
  UnitConnection* c = BeginStatement(unit);
  EndStatement(c);
  return c->handle;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

[[noreturn]] void CloseAllThenStartAStatement(const std::string& path) {
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(10);
  if (ConnectUnit(5000, path.data(), path.size()) != 0) _exit(11);
  int a = HandleOf(UnitA);
  int listed = HandleOf(5000);
  CloseAllUnits();
  if (IsOpen(a) || IsOpen(listed)) _exit(12);
  static std::atomic<bool> returned{false};
  static std::atomic<pid_t> starter{0};
  std::thread([] {
    starter = ThisThreadId();
    BeginStatement(UnitB);
    returned = true;
  }).detach();
  while (starter == 0) std::this_thread::yield();
  // The statement waits for the end of the process in pause().
  if (!WaitUntilBlockedIn(0, starter, {SYS_pause, SYS_rt_sigsuspend}))
    _exit(14);
  _exit(returned ? 13 : 0);
}

TEST_F(UnitFiles, ClosingEveryUnitClosesThemAndNoStatementStartsAfter) {
  EXPECT_EXIT(CloseAllThenStartAStatement(Path("f")),
              testing::ExitedWithCode(0), "");
}

// A statement that holds its unit (blocked on input, on another thread or
// interrupted on this one) keeps it open; the others are closed, and the
// closing does not wait long.
[[noreturn]] void CloseAllWhileAStatementRuns(const std::string& path,
                                              bool same_thread) {
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(10);
  if (ConnectUnit(UnitB, path.data(), path.size()) != 0) _exit(11);
  int a = HandleOf(UnitA);
  int b = HandleOf(UnitB);
  static std::atomic<bool> started{false};
  if (same_thread) {
    BeginStatement(UnitA);
  } else {
    std::thread([] {
      BeginStatement(UnitA);
      started = true;
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    while (!started) std::this_thread::yield();
  }
  auto begin = std::chrono::steady_clock::now();
  CloseAllUnits();
  auto waited = std::chrono::steady_clock::now() - begin;
  if (!IsOpen(a)) _exit(12);
  if (IsOpen(b)) _exit(13);
  if (waited > std::chrono::seconds(2)) _exit(14);
  _exit(0);
}

TEST_F(UnitFiles, ClosingEveryUnitLeavesAUnitWhoseStatementRuns) {
  EXPECT_EXIT(CloseAllWhileAStatementRuns(Path("f"), false),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CloseAllWhileAStatementRuns(Path("f"), true),
              testing::ExitedWithCode(0), "");
}

[[noreturn]] void CloseAllWithAFailingClose(const std::string& path) {
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(10);
  FakePlatform fake;
  fake.FailNextClose(EIO);
  CloseAllUnits();
  _exit(0);
}

TEST_F(UnitFiles, ClosingEveryUnitReportsAFailedCloseWith28) {
  EXPECT_EXIT(CloseAllWithAFailingClose(Path("f")), testing::ExitedWithCode(28),
              "tessel: Input/output error\r\r\ntessel: severe \\(28\\): "
              "CLOSE error, unit 42, file " +
                  Path("f") + "\r");
}

}  // namespace
