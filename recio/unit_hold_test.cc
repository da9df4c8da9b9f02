// recio/unit_hold_test.cc
// A hold keeps its unit's lock from its start to its release, across the
// statements made through it, so another thread's bounded try waits in
// vain; a unit that is not connected gives a hold without a connection.
#include "recio/unit_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recio/free_format_read.h"
#include "recio/unit_table.h"
#include "tests/helpers/unit_files.h"

namespace {

class UnitHolds : public UnitFiles {};

// Another thread's try for the unit's lock, bounded.
bool OtherThreadTakes(UnitLock& lock) {
  std::atomic<bool> taken{false};
  std::thread([&] {
    taken = lock.TryLockFor(20);
    if (taken) lock.Unlock();
  }).join();
  return taken;
}

TEST_F(UnitHolds, AHoldKeepsTheUnitAcrossItsStatementsUntilReleased) {
  WriteFile("lines", "1\n2\n3\n");
  ASSERT_EQ(Connect(UnitA, Path("lines")), 0);
  UnitHold hold(UnitA);
  ASSERT_NE(hold.connection(), nullptr);
  UnitLock& lock = hold.connection()->lock;
  float value = 0;
  ReadFreeReal(hold, &value);
  EXPECT_EQ(value, 1.0f);
  SkipRecord(hold);
  // Between two statements of the hold the unit is still held.
  EXPECT_FALSE(OtherThreadTakes(lock));
  ReadFreeReal(hold, &value);
  EXPECT_EQ(value, 3.0f);
  hold.Release();
  EXPECT_EQ(hold.connection(), nullptr);
  EXPECT_TRUE(OtherThreadTakes(lock));
  hold.Release();  // a second release does nothing
  EXPECT_TRUE(OtherThreadTakes(lock));
}

TEST_F(UnitHolds, AHoldOnAUnitNobodyConnectedHasNoConnection) {
  UnitHold hold(UnitB);
  EXPECT_EQ(hold.unit(), UnitB);
  EXPECT_EQ(hold.connection(), nullptr);
}

}  // namespace
