// recio/unit_lock.h
// The lock every statement holds on its unit, which a closing thread or a
// fault handler may try too with a bounded wait.
#pragma once

#include <atomic>

// One thread, the first to take a unit lock once the system offers a
// process-wide barrier (in the program: the conversion's thread, which makes
// nearly every locking), takes and gives back any lock with plain stores.
// Any other thread claims the owner word with a compare-and-swap, then makes
// every thread pass a full barrier before it looks at the first thread's
// mark, so that of two claims that cross, at least one side sees the other
// and steps back. Without the barrier every thread takes the compare-and-swap
// road. A waiter sleeps between attempts, 1 us at first, doubling up to 1 ms.
// Trivially destructible, like every static here.
class UnitLock {
 public:
  // Takes the lock, waiting as long as another thread holds it.
  void Lock();
  // Takes the lock, waiting at most about milliseconds in all. False when
  // another thread still holds it then, and at once when the calling thread
  // holds it (a fault in the middle of its own statement). [signal-safe]
  bool TryLockFor(int milliseconds);
  // Gives the lock back; only its holder calls this. [signal-safe]
  void Unlock();

 private:
  bool TryLockOnFastThread();
  bool ClaimOwnerWord(long self);
  bool WaitForFastThread(long* nanoseconds_left);

  // The holder's thread id when another thread than the fast one holds it.
  std::atomic<long> owner_{0};
  // Set while the fast thread holds the lock.
  std::atomic<bool> fast_held_{false};
};
