// recio/unit_connections.h
// What the unit files share: the slots that find a connection, the life of
// one connection, and the last failure kept for a report. Used by the record
// layer's unit files only; callers go through unit_table.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "recio/unit_table.h"

// The slot of unit among the direct ones, or nullptr for a listed unit.
std::atomic<UnitConnection*>* DirectSlot(int32_t unit);
// The connection of unit, or nullptr.
UnitConnection* FindConnection(int32_t unit);
// Makes c findable by its unit number.
void EnterConnection(UnitConnection* c);
// Empties c's slot. False when CloseAllUnits emptied it first: c is then
// that thread's to close.
bool RemoveConnection(UnitConnection* c);

// A blank connection from the unit allocator, or nullptr.
UnitConnection* NewConnection();
// Frees c and its buffer; the handle must be closed already.
void DestroyConnection(UnitConnection* c);
// True for a connection to standard input, output or error, which closing
// leaves open.
bool IsStandardStream(const UnitConnection& c);
// Hands held output to the system and closes the handle (a standard stream
// stays open). 0, 38 or 28, with the system code kept. [signal-safe]
int ReleaseConnection(UnitConnection& c);

// Set once the run's end knows how to close the units: written by the
// first ConnectUnit, on the conversion's thread.
extern bool UnitCloserInstalled;

// Who allocates connections and record buffers: std::malloc, or a test's
// allocator. Written by UseUnitAllocator (tests only), read by ConnectUnit.
extern void* (*UnitAllocate)(size_t);

// The name and kept code of the last connection that failed to connect or to
// close, so that its report can still name the file. Written by ConnectUnit
// and DisconnectUnit, read by ReportUnitFailure; the conversion's thread only.
struct FailedConnection {
  bool valid;
  int32_t unit;
  int system_error;
  char file_name[FileNameLimit + 1];
};
extern FailedConnection LastFailedConnection;
// Keeps unit's name and system code (0 for none) as the last failure.
void RememberFailure(int32_t unit, const char* name, int system_error);

// The report of a failure on unit named name: the system's text line first
// when *system_error holds a code (then cleared), then the numbered report
// with detail, when not nullptr, after its text. Returns only for a message
// that does not end the run.
void ReportNamedFailure(int message, int32_t unit, const char* name,
                        int* system_error, const char* detail = nullptr);
