// recio/unit_connections.h
// What the record layer's files share and nobody else sees: the slots that
// find a connection, the life of one connection, the last failure kept for a
// report, the statement's hold on its unit, and the record cut and hand-over
// that nearly every statement makes, inline where the statements are.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/records.h"
#include "recio/unit_table.h"

// The connected units. Written by ConnectUnit, DisconnectUnit (conversion's
// thread) and CloseAllUnits (the thread that ends the run).
extern UnitTable ConnectedUnits;

// Set once by CloseAllUnits and never cleared: from then on no statement
// starts. Statics are trivially destructible, so any thread may exit.
extern std::atomic<bool> UnitsEnding;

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

// ---------------------------------------------------------------------------
// Statements

// Takes unit's lock for a statement (or a hold's run of them) and returns its
// connection, or nullptr when it is not connected. Once the process is ending
// on another thread it never returns: that thread owns the units until the
// exit.
UnitConnection* BeginStatement(int32_t unit);
// Releases the lock taken by BeginStatement (nothing for nullptr).
inline void EndStatement(UnitConnection* connection) {
  if (connection != nullptr) connection->lock.Unlock();
}

// ---------------------------------------------------------------------------
// Records in, under the statement's lock

inline constexpr char EndOfFileMark = 0x1A;

inline char TerminatorByte(RecordFraming framing) {
  return framing == RecordFraming::Cr ? '\r' : '\n';
}

// The record [first, last) after the carriage-return rule: the last one
// goes, or with StripAllCarriageReturns every one at the end (not under Cr
// framing, where they end records). 24 for the end-of-file mark alone.
inline int DeliverRecord(const UnitConnection& c, bool StripAllCarriageReturns,
                         const char* first, const char* last,
                         const char** record, size_t* length) {
  if (c.framing != RecordFraming::Cr && last > first && last[-1] == '\r') {
    --last;
    if (StripAllCarriageReturns) {
      while (last > first && last[-1] == '\r') --last;
    }
  }
  size_t n = static_cast<size_t>(last - first);
  if (n == 1 && *first == EndOfFileMark) return MsgEndOfFile;
  *record = first;
  *length = n;
  return 0;
}

// ReadRecord for any state of the unit: held output to write first, a
// read-ahead to give back, a record not yet whole in the buffer.
int ReadRecordSlowly(UnitConnection& c, bool StripAllCarriageReturns,
                     const char** record, size_t* length);

// ReadRecord as the statements make it: nearly every record is whole in the
// read-ahead already and is cut out right here, without a call.
inline int TakeRecord(UnitConnection& c, bool StripAllCarriageReturns,
                      const char** record, size_t* length) {
  if (c.read_ahead_count > 0 && c.pending_count == 0 &&
      !c.give_back_read_ahead) {
    const char* start = c.buffer + c.read_ahead_start;
    // A plain loop: a drawing's lines are a few bytes long, shorter than a
    // call to the C library's search would be worth.
    const char terminator = TerminatorByte(c.framing);
    size_t used = 0;
    while (used < c.read_ahead_count && start[used] != terminator) ++used;
    if (used < c.read_ahead_count) {
      c.read_ahead_count -= used + 1;
      c.read_ahead_start += used + 1;
      return DeliverRecord(c, StripAllCarriageReturns, start, start + used,
                           record, length);
    }
  }
  return ReadRecordSlowly(c, StripAllCarriageReturns, record, length);
}

// ---------------------------------------------------------------------------
// Records out, under the statement's lock

// Starts an empty output record in c's buffer: output_start = output_end
// after any held output, area_end record_length bytes further (or less, at
// the buffer's end). Read-ahead not yet delivered is given back to a disk
// file (so the record follows the last one read) and dropped elsewhere.
void StartOutputRecord(UnitConnection& c);

// The unit's terminator put at at; its length.
inline size_t PutTerminator(char* at, RecordFraming framing) {
  switch (framing) {
    case RecordFraming::Lf:
      at[0] = '\n';
      return 1;
    case RecordFraming::Cr:
      at[0] = '\r';
      return 1;
    case RecordFraming::CrLf:
      break;
  }
  at[0] = '\r';
  at[1] = '\n';
  return 2;
}
inline size_t TerminatorLength(RecordFraming framing) {
  return framing == RecordFraming::CrLf ? 2 : 1;
}

// Hands n bytes of c's output to the system in one write (pieces of at most
// the transfer limit). 0, or 38 with the system code kept. An existing longer
// file keeps none of its old bytes past the new output: the first bytes
// handed over cut it, and only then, so a run whose first write fails leaves
// the file as it was. While it runs, a fault handler finds the bytes in
// flight (WriteHeldAfterFault).
int HandOver(UnitConnection& c, const char* data, size_t n);

// For a fault handler on the thread whose statement on c it cut short (the
// statement never goes on): hands the system what that statement left
// complete and unwritten: the rest of a hand-over in flight, or else every
// complete held record; never the record being built. A disk file not cut
// yet is cut after them. 0, or 38 with the system code kept. [signal-safe]
int WriteHeldAfterFault(UnitConnection& c);

// Hands the records held in buffered mode to the system in one write. 0, or
// 38 with the system code kept; the held records are given up either way.
int FlushHeldRecords(UnitConnection& c);

// Ends the record at [offset, offset + length) of c's buffer, which has room
// for the terminator behind it: puts the terminator there, then holds the
// record with buffered output while a record of twice the record length
// still fits behind its start (otherwise everything held goes out with it),
// or hands it to the system at once.
inline int EndRecordInBuffer(UnitConnection& c, size_t offset, size_t length) {
  size_t end =
      offset + length + PutTerminator(c.buffer + offset + length, c.framing);
  if (c.buffered_output) {
    c.pending_count = end;
    if (c.capacity - offset > 2 * static_cast<size_t>(c.record_length)) {
      c.output_start = c.output_end = end;
      // Counted complete only with its terminator in place.
      std::atomic_signal_fence(std::memory_order_release);
      c.complete_held.store(end, std::memory_order_relaxed);
      return 0;
    }
    c.output_start = c.output_end = 0;
    return FlushHeldRecords(c);
  }
  c.output_start = c.output_end = c.pending_count;
  return HandOver(c, c.buffer + offset, end - offset);
}

// WriteRecord for the record built in c's buffer by StartOutputRecord and
// the fields after it, [output_start, output_end), where it already ends.
inline int WriteBuiltRecord(UnitConnection& c) {
  if (c.read_only || c.output_start != c.pending_count) {
    return WriteRecord(c, c.buffer + c.output_start,
                       c.output_end - c.output_start);
  }
  return EndRecordInBuffer(c, c.output_start, c.output_end - c.output_start);
}
