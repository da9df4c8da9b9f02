// recio/unit_hold.cc
// Taking a unit for a statement: the lock, and the park of a statement that
// comes after the run began to end on another thread.
#include "recio/unit_hold.h"

#include "platform/platform.h"
#include "recio/unit_connections.h"

namespace {

// Once the run is ending on another thread, which will end the process,
// this thread must not touch a unit again: it waits for the end.
UnitConnection* BeginStatementSlowly(int32_t unit) {
  if (UnitsEnding.load()) WaitForever();
  UnitConnection* c = FindConnection(unit);
  if (c == nullptr) return nullptr;
  c->lock.Lock();
  if (UnitsEnding.load()) {
    // Let the ending thread have the unit: it writes held output and closes.
    c->lock.Unlock();
    WaitForever();
  }
  return c;
}

}  // namespace

UnitConnection* BeginStatement(int32_t unit) {
  // A connected unit of a direct slot, while the run goes on: a few loads and
  // the lock.
  if (unit >= UnitTable::FirstDirect && unit <= UnitTable::LastDirect &&
      !UnitsEnding.load()) {
    UnitConnection* c =
        ConnectedUnits.direct[unit - UnitTable::FirstDirect].load(
            std::memory_order_acquire);
    if (c != nullptr) {
      c->lock.Lock();
      if (!UnitsEnding.load()) return c;
      c->lock.Unlock();
    }
  }
  return BeginStatementSlowly(unit);
}

UnitHold::UnitHold(int32_t unit)
    : unit_(unit), connection_(BeginStatement(unit)) {}

void UnitHold::Release() {
  EndStatement(connection_);
  connection_ = nullptr;
}
