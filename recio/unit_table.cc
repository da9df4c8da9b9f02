// recio/unit_table.cc
// The table of connected units and a connection's allocation. Slots are
// written on the conversion's thread and emptied by CloseAllUnits on
// whichever thread ends the run.
#include "recio/unit_table.h"

#include <cstdlib>
#include <new>
#include <type_traits>

#include "platform/platform.h"
#include "recio/unit_connections.h"

// Maps unit numbers to connections through atomic slots for -5 to 99 and a locked linked list for
// other numbers. DirectSlot makes that choice for lookup, entry and removal alike. Removal only
// unlinks a connection; DestroyConnection frees it separately.
UnitTable ConnectedUnits;
std::atomic<bool> UnitsEnding{false};
void* (*UnitAllocate)(size_t) = std::malloc;

static_assert(std::is_trivially_destructible_v<UnitTable>,
              "the process may exit from any thread");

std::atomic<UnitConnection*>* DirectSlot(int32_t unit) {
  if (unit < UnitTable::FirstDirect || unit > UnitTable::LastDirect) {
    return nullptr;
  }
  // Unit -5 gives index 0, unit 99 index 104, the last slot.
  return &ConnectedUnits.direct[unit - UnitTable::FirstDirect];
}

UnitConnection* FindConnection(int32_t unit) {
  if (std::atomic<UnitConnection*>* slot = DirectSlot(unit)) {
    return slot->load();
  }
  ConnectedUnits.others_lock.Lock();
  UnitConnection* found = ConnectedUnits.others.load();
  while (found != nullptr && found->unit != unit) found = found->next;
  ConnectedUnits.others_lock.Unlock();
  return found;
}

void EnterConnection(UnitConnection* c) {
  if (std::atomic<UnitConnection*>* slot = DirectSlot(c->unit)) {
    slot->store(c);
    return;
  }
  ConnectedUnits.others_lock.Lock();
  c->next = ConnectedUnits.others.load();
  ConnectedUnits.others.store(c);
  ConnectedUnits.others_lock.Unlock();
}

// True only for the call that took c out, so when two threads remove the same connection just one
// succeeds.
bool RemoveConnection(UnitConnection* c) {
  if (std::atomic<UnitConnection*>* slot = DirectSlot(c->unit)) {
    UnitConnection* expected = c;
    // Empties the slot only while it still holds c, never another connection entered since.
    return slot->compare_exchange_strong(expected, nullptr);
  }
  ConnectedUnits.others_lock.Lock();
  UnitConnection* previous = nullptr;
  UnitConnection* p = ConnectedUnits.others.load();
  while (p != nullptr && p != c) {
    previous = p;
    p = p->next;
  }
  if (p != nullptr) {
    // No previous entry means c was the head, so the head itself moves on.
    if (previous == nullptr) {
      ConnectedUnits.others.store(p->next);
    } else {
      previous->next = p->next;
    }
  }
  ConnectedUnits.others_lock.Unlock();
  return p != nullptr;
}

bool IsStandardStream(const UnitConnection& c) {
  return c.kind == UnitKind::StandardInput ||
         c.kind == UnitKind::StandardOutput ||
         c.kind == UnitKind::StandardError;
}

UnitConnection* NewConnection() {
  // A replacement allocator may return null, which is passed on; its memory must suit the
  // std::free in DestroyConnection.
  void* memory = UnitAllocate(sizeof(UnitConnection));
  return memory != nullptr ? new (memory) UnitConnection : nullptr;
}

void DestroyConnection(UnitConnection* c) {
  // The buffer goes first because its pointer lives inside the connection; a null buffer is
  // harmless to free.
  std::free(c->buffer);
  c->~UnitConnection();
  std::free(c);
}
