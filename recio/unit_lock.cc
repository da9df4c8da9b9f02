// recio/unit_lock.cc
// The unit lock: plain stores on the thread that makes the statements, a
// compare-and-swap and a process-wide barrier on any other.
#include "recio/unit_lock.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr long FirstPauseNanoseconds = 1000;
constexpr long LongestPauseNanoseconds = 1000000;
// Waiting with no bound.
constexpr long NoLimit = -1;

long NextPause(long pause) {
  return pause < LongestPauseNanoseconds ? pause * 2 : pause;
}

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
  *pause = NextPause(*pause);
  return true;
}

// Settles the calling thread's road at its first locking: the first thread
// to ask claims the plain stores, once, for the life of the process; without
// the barrier nobody gets them.
bool OnFastThread() {
  if (ThreadLockRoad == LockRoad::Unknown) {
    bool first = !PlainStoreRoadClaimed.exchange(true);
    if (first && EnableProcessBarrier()) {
      // A full fence, once: an owner word claimed by a thread that did not
      // see the road open yet is seen by this thread's first look.
      PlainStoreRoadOpen.store(true, std::memory_order_seq_cst);
      ThreadLockRoad = LockRoad::PlainStores;
    } else {
      ThreadLockRoad = LockRoad::OwnerWord;
    }
  }
  return ThreadLockRoad == LockRoad::PlainStores;
}

}  // namespace

thread_local constinit LockRoad ThreadLockRoad = LockRoad::Unknown;
std::atomic<bool> PlainStoreRoadClaimed{false};
std::atomic<bool> PlainStoreRoadOpen{false};

// Sequentially consistent, so that a claim made before the fast road opened
// is ordered against that opening, which the fast thread makes with a full
// fence before its first look at the owner word.
bool UnitLock::ClaimOwnerWord(long self) {
  long expected = 0;
  return owner_.compare_exchange_strong(
      expected, self, std::memory_order_seq_cst, std::memory_order_relaxed);
}

// After the owner word is claimed: every thread passes a barrier, so the fast
// thread's mark is seen from here on, or its next look sees the claim. Then
// waits for a mark seen to go.
bool UnitLock::WaitForFastThread(long* nanoseconds_left) {
  if (!PlainStoreRoadOpen.load()) return true;
  ProcessBarrier();
  long pause = FirstPauseNanoseconds;
  while (fast_held_.load(std::memory_order_acquire)) {
    if (!Pause(&pause, nanoseconds_left)) return false;
  }
  return true;
}

// Takes the lock on the calling thread's road, waiting at most left
// nanoseconds in all (NoLimit: as long as it takes). False once the time is
// spent, with nothing claimed.
bool UnitLock::Acquire(long left) {
  long pause = FirstPauseNanoseconds;
  if (OnFastThread()) {
    while (!TryLockOnFastThread()) {
      if (!Pause(&pause, &left)) return false;
    }
    return true;
  }
  long self = CurrentThreadId();
  while (!ClaimOwnerWord(self)) {
    if (!Pause(&pause, &left)) return false;
  }
  if (WaitForFastThread(&left)) return true;
  owner_.store(0, std::memory_order_release);
  return false;
}

void UnitLock::LockSlowly() { Acquire(NoLimit); }

bool UnitLock::HeldByCallingThread() {
  return OnFastThread()
             ? fast_held_.load(std::memory_order_relaxed)
             : owner_.load(std::memory_order_relaxed) == CurrentThreadId();
}

bool UnitLock::TryLockFor(int milliseconds) {
  // Waiting for oneself would only waste the time: the statement this thread
  // interrupted cannot finish.
  if (HeldByCallingThread()) return false;
  // The sleeps are counted rather than a clock read: a clock is one more
  // call to trust inside a fault handler, and the bound only has to hold
  // roughly.
  return Acquire(static_cast<long>(milliseconds) * 1000000L);
}
