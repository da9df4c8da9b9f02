// recio/unit_connect.h
// Connecting a unit to a file: its name resolved, the open with its
// read-only fallbacks, the record settings, the record buffer. Runs on the
// conversion's thread.
#pragma once

#include <cstddef>
#include <cstdint>

// What the caller will do with a unit. Files and devices are opened for
// reading and writing whatever it says; a named pipe carries one direction,
// so it decides which end of the pipe the connection takes: read, the
// connection is read-only and meets the end of the data when the last writer
// closes; written, it is write-only and a reader that goes away fails the
// next write (38). Either open waits for a partner at the other end.
enum class UnitUse { Reading, Writing };

// Connects unit to the named file, opening it for reading and writing and
// creating it when missing, with the read-only fallbacks; use settles a named
// pipe. Returns 0 or a message number; on failure the unit stays unconnected
// and the resolved name and kept system code are remembered for
// ReportUnitFailure. A unit that is connected already is disconnected first.
int ConnectUnit(int32_t unit, const char* name, size_t length,
                UnitUse use = UnitUse::Reading);

// For tests: replaces std::malloc for a connection and its record buffer
// when ConnectUnit allocates them; nullptr restores std::malloc. The memory
// is freed with std::free. Not for use while statements run.
void UseUnitAllocator(void* (*allocate)(size_t));
