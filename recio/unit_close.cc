// recio/unit_close.cc
// Disconnecting one unit on the conversion's thread, and closing every unit
// at the end of the run on whichever thread ends it.
#include "recio/unit_close.h"

#include <atomic>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/unformatted_write.h"
#include "recio/unit_connections.h"
#include "recio/unit_table.h"

namespace {

// CloseAllUnits' treatment of one unit whose slot it has emptied: 0 or the
// failure to report. The lock is never given back and the memory never
// freed: a statement that reaches the unit afterwards waits on it until the
// process ends, and a failed unit stays readable for its report.
int CloseEndingUnit(UnitConnection* c) {
  if (c->lock.HeldByCaller()) {
    // This thread's own statement on the unit was cut short (a fault in its
    // middle) and never goes on: what it left complete is written, the
    // record it was building is not, and a counted file's count is set to
    // its whole items. The handle stays with the statement;
    // the system closes it when the process ends.
    return KeepItemCountAfterFault(*c, WriteHeldAfterFault(*c));
  }
  if (!c->lock.TryLockFor(UnitLockWaitMilliseconds)) {
    // Another thread's statement still holds the unit, most likely blocked
    // on input: the system closes it when the process ends.
    return 0;
  }
  // The file may be in the conversion thread's descriptor table alone; a
  // closing thread that cannot take it over must not write through whatever
  // its own table holds under that number, and leaves the unit to the
  // system like a held one.
  if (AdoptDescriptor(c->handle) != 0) return 0;
  return ReleaseConnection(*c);
}

// Closes c at the end of the run and keeps the first failure, so that a
// failing unit does not stop the others' held records from being written.
void CloseEndingUnit(UnitConnection* c, UnitConnection** first_failed,
                     int* first_result) {
  int result = CloseEndingUnit(c);
  if (result != 0 && *first_failed == nullptr) {
    *first_failed = c;
    *first_result = result;
  }
}

}  // namespace

// Hands held output to the system and closes the handle (a standard stream
// stays open). 0, 38 or 28, with the system code kept.
int ReleaseConnection(UnitConnection& c) {
  Platform& platform = CurrentPlatform();
  int result = FlushHeldRecords(c);
  if (!IsStandardStream(c)) {
    int error = platform.Close(c.handle);
    c.handle = -1;
    if (error != 0 && result == 0) {
      c.last_system_error = error;
      result = MsgCloseError;
    }
  }
  return result;
}

int DisconnectUnit(int32_t unit) {
  UnitConnection* c = BeginStatement(unit);
  if (c == nullptr) return 0;
  if (!RemoveConnection(c)) {
    EndStatement(c);
    return 0;
  }
  int result = ReleaseConnection(*c);
  if (result != 0) {
    RememberFailure(unit, c->file_name, c->last_system_error);
  }
  c->lock.Unlock();
  DestroyConnection(c);
  return result;
}

void CloseAllUnits() {
  UnitsEnding.store(true);
  UnitConnection* failed = nullptr;
  int result = 0;
  for (std::atomic<UnitConnection*>& slot : ConnectedUnits.direct) {
    if (UnitConnection* c = slot.exchange(nullptr)) {
      CloseEndingUnit(c, &failed, &result);
    }
  }
  // The list lock is only ever held for a few pointer moves; a thread stopped
  // while holding it leaves the listed units to the system.
  if (ConnectedUnits.others_lock.TryLockFor(UnitLockWaitMilliseconds)) {
    UnitConnection* listed = ConnectedUnits.others.exchange(nullptr);
    ConnectedUnits.others_lock.Unlock();
    while (listed != nullptr) {
      UnitConnection* next = listed->next;
      CloseEndingUnit(listed, &failed, &result);
      listed = next;
    }
  }
  // Reported once every unit has had its held records written: the report
  // is severe and ends the process.
  if (failed != nullptr) {
    ReportNamedFailure(result, failed->unit, failed->file_name,
                       &failed->last_system_error);
  }
}
