// recio/unit_table_test.cc
// The table of units: a unit outside the direct slots is connected, found,
// read and disconnected like one inside them.
#include "recio/unit_table.h"

#include <gtest/gtest.h>

#include <string>

#include "recio/unit_close.h"
#include "tests/helpers/unit_files.h"

namespace {

TEST_F(UnitFiles, UnitsOutsideTheDirectSlotsWorkAlike) {
  WriteFile("f", "a\nb\n");
  const int32_t units[] = {-6, 100, 1000000, -2000000000};
  for (int32_t unit : units) ASSERT_EQ(Connect(unit, Path("f")), 0);
  for (int32_t unit : units) {
    SCOPED_TRACE(unit);
    UnitConnection* c = Connection(unit);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->unit, unit);
    EXPECT_EQ(NextRecord(*c), "a");
  }
  EXPECT_EQ(DisconnectUnit(100), 0);
  EXPECT_EQ(Connection(100), nullptr);
  EXPECT_NE(Connection(-6), nullptr);
  for (int32_t unit : units) EXPECT_EQ(DisconnectUnit(unit), 0);
  for (int32_t unit : units) EXPECT_EQ(Connection(unit), nullptr);
}

}  // namespace
