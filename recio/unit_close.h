// recio/unit_close.h
// Disconnecting one unit on the conversion's thread, and closing every unit
// at the end of the run on whichever thread ends it.
#pragma once

#include <cstdint>

// Writes held output, closes the file (not a standard stream) and empties the
// slot. 0, 38 when the held records could not be written, or 28 when the
// close failed (name and code remembered for the report). An unconnected
// unit gives 0.
int DisconnectUnit(int32_t unit);

// Disconnects every unit still connected, each slot emptied before its close
// so that a failure report cannot close it twice. A failure is reported and,
// being severe, ends the process. Called by ExitCleanup, possibly on the
// console-event thread or in a fault handler: it waits for each unit's lock a
// bounded time and leaves a unit whose statement never ends, or was
// interrupted by the fault, to the system. [signal-safe]
void CloseAllUnits();
