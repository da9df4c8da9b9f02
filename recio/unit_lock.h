// recio/unit_lock.h
// The lock every statement holds on its unit, which a closing thread or a
// fault handler may try too with a bounded wait. Trivially destructible, like
// every static here: the process may exit from any thread.
#pragma once

#include <atomic>

#include "platform/platform.h"

// An owner word: 0 when free, else the holder's thread id. Taken with one
// compare-and-swap (acquire) and given back with a release store, so what a
// holder wrote is seen by the next one. A waiter sleeps between attempts,
// 1 us at first, doubling up to 1 ms.
class UnitLock {
 public:
  // Takes the lock, waiting as long as another thread holds it.
  void Lock() {
    if (!TryClaim(CurrentThreadId())) LockSlowly();
  }
  // Takes the lock, waiting at most about milliseconds in all. False when
  // another thread still holds it then, and at once when the calling thread
  // holds it (a fault in the middle of its own statement). [signal-safe]
  bool TryLockFor(int milliseconds);
  // True when the calling thread holds the lock. [signal-safe]
  bool HeldByCaller() const {
    return owner_.load(std::memory_order_relaxed) == CurrentThreadId();
  }
  // Gives the lock back; only its holder calls this. [signal-safe]
  void Unlock() { owner_.store(0, std::memory_order_release); }

 private:
  bool TryClaim(long self) {
    long expected = 0;
    return owner_.compare_exchange_strong(
        expected, self, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void LockSlowly();
  // Claims the lock for self, waiting at most left nanoseconds (-1: without
  // bound). False once the time is spent, with nothing claimed.
  bool Acquire(long self, long left);

  std::atomic<long> owner_{0};
};
