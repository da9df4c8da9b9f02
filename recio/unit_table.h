// recio/unit_table.h
// The table of connected units and what is kept per connection. A unit's
// record buffer lives from ConnectUnit to DisconnectUnit. Every statement on a
// unit holds that unit's lock (BeginStatement to EndStatement); the
// CloseAllUnits of another thread or of a fault handler waits for it only a
// bounded time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "recio/unit_lock.h"

// The terminator that ends a record in the file.
enum class RecordFraming { CrLf, Lf, Cr };

enum class UnitKind {
  RegularFile,
  StandardInput,
  StandardOutput,
  StandardError,
  NamedDevice,
};

// The longest resolved file name kept for a unit.
inline constexpr size_t FileNameLimit = 256;
// The record length when nothing sets one; records may then grow past it.
inline constexpr uint32_t DefaultRecordLength = 132;
// The block unit of a record buffer unless the environment sets another.
inline constexpr size_t DefaultBlockUnit = 8192;
// Room kept after every output record for the longest terminator.
inline constexpr size_t TerminatorRoom = 2;

// The fields every statement uses come first, in as few cache lines as they
// take; the name, needed only by reports, comes last.
struct UnitConnection {
  int32_t unit = 0;
  int handle = -1;
  UnitKind kind = UnitKind::RegularFile;
  bool is_disk_file = false;
  // Set when the open fell back to reading only: writes are refused (47).
  bool read_only = false;
  // Set when the open was made letting others read and write.
  bool shared = false;
  // Standard input through a pipe: read one byte at a time so that no byte
  // past the current record is taken from the stream.
  bool read_bytewise = false;
  // Standard input redirected from a disk file: unused read-ahead is given
  // back after each record.
  bool give_back_read_ahead = false;
  RecordFraming framing = RecordFraming::CrLf;
  uint32_t record_length = DefaultRecordLength;
  // Set when the record length came from the environment: a hard limit.
  bool record_length_fixed = false;
  size_t transfer_limit = 0;
  // The record buffer (std::malloc), its capacity in bytes.
  char* buffer = nullptr;
  size_t capacity = 0;
  // Input: bytes already read that belong to the following records.
  size_t read_ahead_start = 0;
  size_t read_ahead_count = 0;
  // Output: the bytes of the records (terminators included) held back in
  // buffered mode, at the start of the buffer.
  size_t pending_count = 0;
  // Output: the record being built lies in [output_start, output_end); fields
  // may be written up to area_end (GrowRecordArea moves it).
  size_t output_start = 0;
  size_t output_end = 0;
  size_t area_end = 0;
  // Records are held in the buffer and handed to the system in blocks; set
  // only for a regular file that is not a device name.
  bool buffered_output = false;
  // Cut the file after the first record written, so stale bytes of a longer
  // old file never survive; cleared by that first record.
  bool TruncatePending = false;
  // The system's code of the last failed system call on this unit, 0 when
  // none is kept; the report prints its text and clears it.
  int last_system_error = 0;
  // Held by every statement on the unit for its whole duration.
  UnitLock lock;
  // Secondary list of units outside the direct slots.
  UnitConnection* next = nullptr;
  // The resolved name, NUL-terminated; used in every report about the unit.
  char file_name[FileNameLimit + 1] = {};
};

// Direct slots for units -5 to 99, then a list for any other number. Slots
// are written by ConnectUnit and DisconnectUnit on the conversion's thread and
// emptied by CloseAllUnits on whichever thread ends the run.
struct UnitTable {
  static constexpr int32_t FirstDirect = -5;
  static constexpr int32_t LastDirect = 99;
  std::atomic<UnitConnection*> direct[LastDirect - FirstDirect + 1];
  std::atomic<UnitConnection*> others;
  // Guards the links of the secondary list; held only for a lookup or a
  // change of links, never during a statement.
  UnitLock others_lock;
};

// The connected units. Written by ConnectUnit, DisconnectUnit (conversion's
// thread) and CloseAllUnits (the thread that ends the run).
extern UnitTable ConnectedUnits;

// Set once by CloseAllUnits and never cleared: from then on no statement
// starts. Statics are trivially destructible, so any thread may exit.
extern std::atomic<bool> UnitsEnding;

// How long CloseAllUnits waits for a unit whose statement is in progress
// before leaving that unit to the system.
inline constexpr int UnitLockWaitMilliseconds = 200;

// Device names and what a connection to them becomes.
enum class DeviceTarget {
  StandardInput,
  StandardOutput,
  StandardError,
  Device
};
struct DeviceName {
  const char* name;
  DeviceTarget target;
  // Still a device name when the name has an extension.
  bool with_extension;
  // What the name opens on this system when it is not a standard stream
  // (the console names: the controlling terminal); nullptr for the names
  // that open nothing and fail as a missing device (42).
  const char* system_path;
};
extern const DeviceName DeviceNameTable[17];

// The outcome of name resolution: the name to open and print, and the device
// entry when it is a device name (nullptr otherwise).
struct ResolvedName {
  char text[FileNameLimit + 1];
  size_t length;
  const DeviceName* device;
};

// Resolves a unit's name value (its first 256 bytes): leading blanks
// skipped, the name ended at its first NUL, trailing blanks dropped; device
// names recognised and cut to their base part; any other non-empty name made
// absolute from the current directory (lexically: "." and ".." folded, links
// not followed) unless that would be 257 characters or longer.
void ResolveFileName(const char* name, size_t length, ResolvedName* out);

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

// BeginStatement for any unit and any moment, the run's end included.
UnitConnection* BeginStatementSlowly(int32_t unit);

// Takes unit's lock for one statement and returns its connection, or nullptr
// when it is not connected. Once the process is ending on another thread, it
// never returns: that thread owns the units until the exit. A connected unit
// of a direct slot, while the run goes on, costs a few loads and stores.
inline UnitConnection* BeginStatement(int32_t unit) {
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
// Releases the lock taken by BeginStatement.
inline void EndStatement(UnitConnection* connection) {
  if (connection != nullptr) connection->lock.Unlock();
}

// Hands a failed statement on unit to the report: the system's text line
// first when a code was kept (then cleared), then the numbered report with
// the unit number and its resolved file name, and detail (where in the file
// and what was expected there) after them when the caller has one. Returns
// only for a message that does not end the run. The unit's lock must not be
// held.
void ReportUnitFailure(int message, int32_t unit, const char* detail = nullptr);
// A record operation's result on unit: 0 passes, anything else goes to
// ReportUnitFailure with detail.
inline void CheckUnitResult(int result, int32_t unit,
                            const char* detail = nullptr) {
  if (result != 0) ReportUnitFailure(result, unit, detail);
}
