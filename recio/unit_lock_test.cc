// recio/unit_lock_test.cc
// Mutual exclusion between the thread that takes unit locks with plain
// stores (the first to lock in this process) and any other, which claims the
// owner word and passes the process-wide barrier.
#include "recio/unit_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A critical section long enough that two holders at once would lose
// updates: read, wait a little, write back one more.
void AddOne(volatile long* counter) {
  long seen = *counter;
  for (int spin = 0; spin < 500; ++spin) asm volatile("" ::: "memory");
  *counter = seen + 1;
}

TEST(UnitLock, TwoThreadsLockingOverAndOverNeverHoldItTogether) {
  UnitLock lock;
  // This thread locks first, so it takes the plain-store road if any thread
  // of the process does.
  lock.Lock();
  lock.Unlock();
  // The other road is the slower one: this thread goes on locking for as
  // long as the other one runs, so that the two really overlap.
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

TEST(UnitLock, AHolderOnAnotherThreadKeepsTheFirstThreadWaiting) {
  UnitLock lock;
  lock.Lock();
  lock.Unlock();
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

}  // namespace
