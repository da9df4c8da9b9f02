// platform/posix_console.cc
// Console events as signals: interrupt, quit and hang-up are blocked in every
// thread and taken by one waiting thread, so that no handler ever interrupts
// the conversion's reads and writes. Its one static, the set of blocked
// signals, is written by BlockConsoleEvents before any other thread exists
// and only read afterwards, by the waiting thread and UnblockConsoleEvents.
#include <signal.h>

#include <cerrno>

#include "platform/platform.h"

namespace {

struct EventSignal {
  int signal;
  ConsoleEvent event;
};
constexpr EventSignal EventSignals[] = {
    {SIGINT, ConsoleEvent::ControlC},
    {SIGQUIT, ConsoleEvent::ControlBreak},
    {SIGHUP, ConsoleEvent::WindowClose},
};

sigset_t BlockedEventSignals;

}  // namespace

int BlockConsoleEvents(int* count) {
  *count = 0;
  sigemptyset(&BlockedEventSignals);
  for (const EventSignal& e : EventSignals) {
    struct sigaction current;
    if (sigaction(e.signal, nullptr, &current) != 0) return errno;
    // A signal the parent set to be ignored (nohup, background jobs) stays
    // ignored: a blocked signal would still reach the waiting thread.
    if (current.sa_handler == SIG_IGN) continue;
    sigaddset(&BlockedEventSignals, e.signal);
    ++*count;
  }
  int result = pthread_sigmask(SIG_BLOCK, &BlockedEventSignals, nullptr);
  // Nothing was blocked: no thread may wait for these events.
  if (result != 0) *count = 0;
  return result;
}

ConsoleEvent WaitForConsoleEvent() {
  for (;;) {
    int number = sigwaitinfo(&BlockedEventSignals, nullptr);
    for (const EventSignal& e : EventSignals) {
      if (e.signal == number) return e.event;
    }
    // Interrupted by a handled signal: wait on.
  }
}

void UnblockConsoleEvents() {
  pthread_sigmask(SIG_UNBLOCK, &BlockedEventSignals, nullptr);
}
