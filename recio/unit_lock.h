// recio/unit_lock.h
// The lock every statement holds on its unit, which a closing thread or a
// fault handler may try too with a bounded wait.
#pragma once

#include <atomic>
#include <cstdint>

// How the calling thread takes unit locks, settled at its first locking: with
// plain stores (one thread of the process at most) or through the owner word.
enum class LockRoad : uint8_t { Unknown, PlainStores, OwnerWord };
extern thread_local constinit LockRoad ThreadLockRoad;
// Set by the first thread to settle its road, whatever it gets.
extern std::atomic<bool> PlainStoreRoadClaimed;
// Set by the thread that gets the plain stores, once the process-wide
// barrier is available: from then on the other threads pass it after their
// claim.
extern std::atomic<bool> PlainStoreRoadOpen;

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
  void Lock() {
    if (ThreadLockRoad != LockRoad::PlainStores || !TryLockOnFastThread()) {
      LockSlowly();
    }
  }
  // Takes the lock, waiting at most about milliseconds in all. False when
  // another thread still holds it then, and at once when the calling thread
  // holds it (a fault in the middle of its own statement). [signal-safe]
  bool TryLockFor(int milliseconds);
  // True when the calling thread holds the lock: a fault handler or a
  // report found it in the middle of its own statement. [signal-safe]
  bool HeldByCallingThread();
  // Gives the lock back; only its holder calls this. [signal-safe]
  void Unlock() {
    if (ThreadLockRoad == LockRoad::PlainStores) {
      fast_held_.store(false, std::memory_order_release);
    } else {
      owner_.store(0, std::memory_order_release);
    }
  }

 private:
  // The plain-store road: marks the lock held, then looks at the owner word;
  // another thread's claim makes it step back. The other side's barrier
  // orders the store before the load; the compiler must not move them
  // either.
  bool TryLockOnFastThread() {
    fast_held_.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (owner_.load(std::memory_order_acquire) == 0) return true;
    fast_held_.store(false, std::memory_order_release);
    return false;
  }
  void LockSlowly();
  bool Acquire(long left);
  bool ClaimOwnerWord(long self);
  bool WaitForFastThread(long* nanoseconds_left);

  // The holder's thread id when another thread than the fast one holds it.
  std::atomic<long> owner_{0};
  // Set while the fast thread holds the lock.
  std::atomic<bool> fast_held_{false};
};
