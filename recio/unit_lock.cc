// recio/unit_lock.cc
// The waits of the unit lock: a sleep between attempts that doubles up to a
// millisecond, bounded by a budget for the tries of a closing thread.
#include "recio/unit_lock.h"

#include "platform/platform.h"

namespace {

constexpr long FirstPauseNanoseconds = 1000;
constexpr long LongestPauseNanoseconds = 1000000;
// Waiting with no bound.
constexpr long NoLimit = -1;

// Sleeps one pause out of the budget, which NoLimit never exhausts. False,
// without sleeping, once the budget is spent.
bool Pause(long* pause, long* left) {
  long step = *pause;
  if (*left != NoLimit) {
    if (*left <= 0) return false;
    if (step > *left) step = *left;
    *left -= step;
  }
  SleepBriefly(step);
  if (*pause < LongestPauseNanoseconds) *pause *= 2;
  return true;
}

}  // namespace

bool UnitLock::Acquire(long self, long left) {
  long pause = FirstPauseNanoseconds;
  while (!TryClaim(self)) {
    if (!Pause(&pause, &left)) return false;
  }
  return true;
}

void UnitLock::LockSlowly() { Acquire(CurrentThreadId(), NoLimit); }

bool UnitLock::TryLockFor(int milliseconds) {
  // Waiting for oneself would only waste the time: the statement this thread
  // interrupted cannot finish.
  if (HeldByCaller()) return false;
  // The sleeps are counted rather than a clock read: a clock is one more
  // call to trust inside a fault handler, and the bound only has to hold
  // roughly.
  return Acquire(CurrentThreadId(), static_cast<long>(milliseconds) * 1000000L);
}
