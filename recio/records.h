// recio/records.h
// Records cut out of a unit's input and appended to its output. All three
// work on a connection whose lock the calling statement holds.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/unit_table.h"

// ReadRecord for any state of the unit: held output to write first, a
// read-ahead to give back, a record not yet whole in the buffer.
int ReadRecordSlowly(UnitConnection& c, bool StripAllCarriageReturns,
                     const char** record, size_t* length);

namespace record_cut {

inline constexpr char EndOfFileMark = 0x1A;

inline char TerminatorByte(RecordFraming framing) {
  return framing == RecordFraming::Cr ? '\r' : '\n';
}

// The first byte b in [p, p + n), or nullptr. Records are mostly short: their
// first sixteen bytes are looked at eight at a time in a register (the
// lowest flagged byte of a word is exact: a borrow only runs upwards from a
// match), anything longer goes to memchr.
inline const char* FindByte(const char* p, size_t n, char b) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Highs = 0x8080808080808080u;
  const uint64_t pattern = Ones * static_cast<unsigned char>(b);
  size_t i = 0;
  for (; i < 16 && n - i >= sizeof(uint64_t); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    uint64_t x = word ^ pattern;
    uint64_t flags = (x - Ones) & ~x & Highs;
    if (flags != 0) {
      return p + i + (static_cast<unsigned>(std::countr_zero(flags)) >> 3);
    }
  }
  return static_cast<const char*>(std::memchr(p + i, b, n - i));
}

// Takes the next whole record out of c's read-ahead: moves the read-ahead
// past its terminator and returns the terminator's place, or nullptr, with
// nothing taken, when the read-ahead holds no whole record.
inline const char* TakeWholeRecord(UnitConnection& c) {
  const char* start = c.buffer + c.read_ahead_start;
  const char* end =
      FindByte(start, c.read_ahead_count, TerminatorByte(c.framing));
  if (end != nullptr) {
    size_t used = static_cast<size_t>(end - start) + 1;
    c.read_ahead_count -= used;
    c.read_ahead_start += used;
  }
  return end;
}

// The record [first, last) after the carriage-return rule, or 24 for the
// end-of-file mark standing alone.
inline int Deliver(const UnitConnection& c, bool StripAllCarriageReturns,
                   const char* first, const char* last, const char** record,
                   size_t* length) {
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

}  // namespace record_cut

// Delivers the next record of c as a byte range inside c's buffer, without
// its terminator; valid until the next operation on the unit. With
// StripAllCarriageReturns every carriage return at the record's end goes,
// otherwise at most one. Returns 0, 24 (end of file or the 0x1A mark), 39
// (read refused, or standard input's read-ahead could not be given back to
// its file; system code kept) or 98 (buffer could not grow). Nearly every
// record is already whole in the read-ahead and is cut out right here.
[[gnu::always_inline]] inline int ReadRecord(UnitConnection& c,
                                             bool StripAllCarriageReturns,
                                             const char** record,
                                             size_t* length) {
  if (c.read_ahead_count > 0 && c.pending_count == 0 &&
      !c.give_back_read_ahead) {
    const char* start = c.buffer + c.read_ahead_start;
    if (const char* end = record_cut::TakeWholeRecord(c)) {
      return record_cut::Deliver(c, StripAllCarriageReturns, start, end, record,
                                 length);
    }
  }
  return ReadRecordSlowly(c, StripAllCarriageReturns, record, length);
}

// Drops the read-ahead not yet delivered before output overwrites the
// buffer, giving it back to a disk file first so that the record lands right
// after the last one read.
void DropReadAhead(UnitConnection& c);

// Starts an empty output record in c's buffer: output_start = output_end
// after any held output, area_end record_length bytes further (or less, at
// the buffer's end). Read-ahead not yet delivered is given back to a disk file
// (so the record follows the last one read) and dropped elsewhere.
inline void StartOutputRecord(UnitConnection& c) {
  if (c.read_ahead_count > 0) DropReadAhead(c);
  c.output_start = c.pending_count;
  c.output_end = c.output_start;
  // Held records may leave less than a record length before the buffer's
  // end; GrowRecordArea makes room when a field needs it. Every field fills
  // its whole width, so the area needs no blanks in advance.
  size_t area = c.output_start + c.record_length;
  size_t room = c.capacity - TerminatorRoom;
  c.area_end = area < room ? area : room;
}

// Makes the output record area n bytes longer; grows the buffer to its
// capacity plus n when the area would pass its end. 0, or 41 when the record
// would pass a fixed record length or memory cannot be had.
int GrowRecordArea(UnitConnection& c, size_t n);

// Appends one record and the unit's terminator to the file in one system
// write (data may be the record built in c's own buffer), or, with buffered
// output, holds it until the buffer is nearly full and then writes all held
// records at once. The first bytes handed to a disk file cut the file after
// them. 0, 38 with the system code kept, 47 on a read-only connection
// (nothing written), or 41 when a record from outside the buffer does not fit
// and the buffer cannot grow.
int WriteRecord(UnitConnection& c, const char* data, size_t length);

// Hands bytes of c's output to the system in one write (pieces of at most
// the transfer limit). 0, or 38 with the system code kept. An existing longer
// file keeps none of its old bytes past the new output: the first bytes
// handed over cut it, and only then, so a run whose first write fails leaves
// the file as it was. Made part of the statement: by default it runs once
// per record, and each function it returns through after the system call
// costs time.
inline int HandOver(UnitConnection& c, const char* data, size_t n) {
  // From here until the end a fault handler finds these bytes in flight and
  // asks the file position how many of them the system took.
  c.hand_over_count = n;
  c.hand_over_position = c.position;
  std::atomic_signal_fence(std::memory_order_release);
  c.hand_over_data.store(data, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Platform& platform = CurrentPlatform();
  int error = WriteAllOn(platform, c.handle, data, n, c.transfer_limit);
  if (error != 0) {
    c.last_system_error = error;
    // Part may have gone in: where the file stands is not known any more.
    c.position_known = false;
  } else {
    c.position += n;
    if (c.TruncatePending) {
      error = platform.CutAtPosition(c.handle);
      // Cleared only now: a fault before the cut still finds it to do.
      c.TruncatePending = false;
      if (error != 0) c.last_system_error = error;
    }
  }
  // The records held went out with these bytes, or are given up with them.
  c.complete_held.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  c.hand_over_data.store(nullptr, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return error != 0 ? MsgWriteError : 0;
}

// For a fault handler on the thread whose statement on c it cut short (the
// statement never goes on): hands the system what that statement left
// complete and unwritten: the rest of a hand-over in flight, or else every
// complete held record; never the record being built. A disk file not cut
// yet is cut after them. 0, or 38 with the system code kept. [signal-safe]
int WriteHeldAfterFault(UnitConnection& c);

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

// Hands the records held in buffered mode to the system in one write. 0, or
// 38 with the system code kept; the held records are given up either way.
int FlushHeldRecords(UnitConnection& c);

// Ends the record at [offset, offset + length) of c's buffer, which has room
// for the terminator behind it: puts the terminator there, then holds the
// record with buffered output while a record of twice the record length
// still fits behind its start (otherwise everything held goes out with it),
// or hands it to the system at once.
[[gnu::always_inline]] inline int EndRecordInBuffer(UnitConnection& c,
                                                    size_t offset,
                                                    size_t length) {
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
// the fields after it, [output_start, output_end): it is already where it
// ends, right here in the statement.
[[gnu::always_inline]] inline int WriteBuiltRecord(UnitConnection& c) {
  if (c.read_only || c.output_start != c.pending_count) {
    return WriteRecord(c, c.buffer + c.output_start,
                       c.output_end - c.output_start);
  }
  return EndRecordInBuffer(c, c.output_start, c.output_end - c.output_start);
}
