// recio/unit_hold.h
// A unit taken by the calling thread for one statement or a run of them: the
// unit's lock is held from the hold's start to its release, and statements
// made through the hold take it no more. A face's lines go through one hold,
// so the lock is taken once a face rather than once a line; another thread
// that closes the units waits for the hold's end, a bounded time.
#pragma once

#include <cstdint>

#include "recio/unit_table.h"

class UnitHold {
 public:
  // Takes unit's lock, waiting as long as another thread holds it. Once the
  // run is ending on another thread it never returns: that thread owns the
  // units until the exit. A unit that is not connected gives a hold without
  // a connection.
  explicit UnitHold(int32_t unit);
  // Gives the lock back, unless Release did.
  ~UnitHold() { Release(); }
  UnitHold(const UnitHold&) = delete;
  UnitHold& operator=(const UnitHold&) = delete;

  int32_t unit() const { return unit_; }
  // The unit's connection while the hold has it; nullptr for a unit that is
  // not connected, or after Release.
  UnitConnection* connection() const { return connection_; }
  // Gives the lock back now; later calls do nothing. A failure on the unit
  // is reported only after this, since the report closes every unit.
  void Release();

 private:
  int32_t unit_;
  UnitConnection* connection_;
};
