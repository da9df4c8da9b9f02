// Start-up and finish change the whole process (signal masks, the claim on
// its end), so each test runs them in a child and reports through its status.
#include "diag/run_lifecycle.h"

#include <fenv.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "tests/helpers/thread_waits.h"

namespace {

using testing::ExitedWithCode;

// The first failed check of the start-up, as a status; 0 when all hold.
int CheckStartUp() {
  feraiseexcept(FE_DIVBYZERO | FE_INEXACT);
  feenableexcept(FE_OVERFLOW);
  StartUp();
  if (fetestexcept(FE_ALL_EXCEPT) != 0) return 1;  // flags cleared
  if (fegetexcept() != 0) return 2;                // every exception masked
#if defined(__x86_64__)
  if ((__builtin_ia32_stmxcsr() & 0x1F80u) != 0x1F80u) return 3;
#endif
  // A write to a pipe without reader fails instead of killing the process.
  int fds[2];
  if (pipe(fds) != 0) return 4;
  close(fds[0]);
  if (write(fds[1], "x", 1) != -1 || errno != EPIPE) return 5;
  struct sigaction file_size;
  sigaction(SIGXFSZ, nullptr, &file_size);
  if (file_size.sa_handler != SIG_IGN) return 6;
  // The console events are blocked on this thread, so nothing interrupts it.
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  for (int s : {SIGINT, SIGQUIT, SIGHUP}) {
    if (sigismember(&blocked, s) != 1) return 7;
  }
  return 0;
}

TEST(StartUp, ClearsAndMasksFloatingPointAndSurvivesFailedWrites) {
  EXPECT_EXIT(EndProcess(CheckStartUp()), ExitedWithCode(0), "");
}

int closer_calls = 0;
void CountingCloser() { ++closer_calls; }

TEST(ExitCleanup, ClosesTheUnitsOnceThoughCalledTwice) {
  EXPECT_EXIT(
      {
        InstallUnitCloser(CountingCloser);
        int first = ExitCleanup();
        int second = ExitCleanup();
        EndProcess(first == 0 && second == 0 ? 40 + closer_calls : 1);
      },
      ExitedWithCode(41), "");
}

TEST(ExitCleanup, WithoutAConnectedUnitClosesNothing) {
  EXPECT_EXIT(EndProcess(ExitCleanup() == 0 && closer_calls == 0 ? 40 : 1),
              ExitedWithCode(40), "");
}

TEST(ClaimProcessEnd, TheFirstExitPathDecidesTheStatus) {
  // The main thread claims the end; a second thread's exit path must block
  // rather than end the process with its own status first.
  EXPECT_EXIT(
      {
        ClaimProcessEnd();
        static std::atomic<pid_t> loser_id{0};
        std::thread loser([] {
          loser_id = ThisThreadId();
          ExitCleanup();
          EndProcess(7);
        });
        loser.detach();
        while (loser_id == 0) std::this_thread::yield();
        // The loser waits in pause() for the end that the claim owes it.
        bool waits =
            WaitUntilBlockedIn(0, loser_id, {SYS_pause, SYS_rt_sigsuspend});
        EndProcess(waits ? 5 : 6);
      },
      ExitedWithCode(5), "");
}

}  // namespace
