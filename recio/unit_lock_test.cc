// recio/unit_lock_test.cc
// Mutual exclusion between two threads that take one unit lock over and over,
// and the bounded try of a closing thread: it gives up on another thread's
// hold, and at once on its own.
#include "recio/unit_lock.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/types.h>

#include <atomic>
#include <thread>

#include "recio/unit_table.h"
#include "tests/helpers/thread_waits.h"

namespace {

// A critical section long enough that two holders at once would lose
// updates: read, wait a little, write back one more.
void AddOne(volatile long* counter) {
  long seen = *counter;
  // The fence keeps the compiler from folding the wait away.
  for (int spin = 0; spin < 500; ++spin) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  *counter = seen + 1;
}

TEST(UnitLock, TwoThreadsLockingOverAndOverNeverHoldItTogether) {
  UnitLock lock;
  // This thread goes on locking for as long as the other one runs, so that
  // the two really overlap whichever starts first.
  constexpr long OtherRounds = 5000;
  volatile long counter = 0;
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::thread other([&] {
    started = true;
    for (long i = 0; i < OtherRounds; ++i) {
      lock.Lock();
      AddOne(&counter);
      lock.Unlock();
    }
    done = true;
  });
  while (!started.load()) std::this_thread::yield();
  long rounds = 0;
  while (!done.load()) {
    lock.Lock();
    AddOne(&counter);
    lock.Unlock();
    ++rounds;
  }
  other.join();
  EXPECT_EQ(counter, OtherRounds + rounds);
}

TEST(UnitLock, AHolderOnAnotherThreadKeepsABoundedTryWaitingInVain) {
  UnitLock lock;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    lock.Lock();
    held = true;
    while (!release.load()) std::this_thread::yield();
    lock.Unlock();
  });
  while (!held.load()) std::this_thread::yield();
  // The other thread holds it: a bounded try from here gives up, and the
  // holder's claim stays.
  EXPECT_FALSE(lock.TryLockFor(20));
  release = true;
  lock.Lock();
  lock.Unlock();
  holder.join();
  EXPECT_TRUE(lock.TryLockFor(20));
  lock.Unlock();
}

TEST(UnitLock, ABoundedTryByTheHolderItselfGivesUpAtOnce) {
  UnitLock lock;
  lock.Lock();
  EXPECT_TRUE(lock.HeldByCaller());
  // A fault handler on the thread that holds the lock: its statement cannot
  // finish, so the try fails without spending the bound (a bound of an hour
  // would hang the test).
  EXPECT_FALSE(lock.TryLockFor(3600 * 1000));
  lock.Unlock();
  EXPECT_FALSE(lock.HeldByCaller());
  EXPECT_TRUE(lock.TryLockFor(0));
  lock.Unlock();
}

TEST(UnitLock, IsHeldByOneThreadAtATimeAndNeverWaitsForItsOwner) {
  UnitLock lock;
  lock.Lock();
  // The owner trying again is a fault in the middle of its own statement:
  // refused, however long it may wait.
  EXPECT_FALSE(lock.TryLockFor(UnitLockWaitMilliseconds));
  std::atomic<int> taken{-1};
  std::thread([&] { taken = lock.TryLockFor(20); }).join();
  EXPECT_EQ(taken, 0);
  std::atomic<bool> waiter_has_it{false};
  std::atomic<pid_t> waiter_id{0};
  std::thread waiter([&] {
    waiter_id = ThisThreadId();
    lock.Lock();
    waiter_has_it = true;
    lock.Unlock();
  });
  while (waiter_id == 0) std::this_thread::yield();
  // The waiter sleeps between its tries only once it has found the lock
  // taken.
  EXPECT_TRUE(
      WaitUntilBlockedIn(0, waiter_id, {SYS_nanosleep, SYS_clock_nanosleep}));
  EXPECT_FALSE(waiter_has_it);
  lock.Unlock();
  waiter.join();
  EXPECT_TRUE(waiter_has_it);
  std::thread([&] {
    taken = lock.TryLockFor(20);
    lock.Unlock();
  }).join();
  EXPECT_EQ(taken, 1);
}

}  // namespace
