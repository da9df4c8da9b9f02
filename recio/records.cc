// recio/records.cc
// Cutting records out of a unit's input and appending records to its output.
// The unit's buffer holds the read-ahead while reading and the record being
// built while writing; the calling statement holds the unit's lock.
#include "recio/records.h"

#include <cstdlib>
#include <cstring>

#include "diag/message_numbers.h"
#include "platform/platform.h"

namespace {

constexpr char EndOfFileMark = 0x1A;

char TerminatorByte(RecordFraming framing) {
  return framing == RecordFraming::Cr ? '\r' : '\n';
}

// The bytes appended to each output record.
struct Terminator {
  const char* bytes;
  size_t length;
};
Terminator OutputTerminator(RecordFraming framing) {
  switch (framing) {
    case RecordFraming::Lf:
      return {"\n", 1};
    case RecordFraming::Cr:
      return {"\r", 1};
    case RecordFraming::CrLf:
      break;
  }
  return {"\r\n", 2};
}

// Gives c's buffer the new capacity, keeping its content. False when the
// memory cannot be had; the old buffer then stays as it was.
bool ResizeBuffer(UnitConnection& c, size_t capacity) {
  char* bigger = static_cast<char*>(std::realloc(c.buffer, capacity));
  if (bigger == nullptr) return false;
  c.buffer = bigger;
  c.capacity = capacity;
  return true;
}

// Hands unread read-ahead back to the file, so that the next reader of the
// stream (or the next write) starts right after the last record delivered.
// 0 or the errno value of the move; where the position cannot move, the
// read-ahead stays as it is.
int GiveBackReadAhead(UnitConnection& c) {
  if (c.read_ahead_count == 0) return 0;
  int error = CurrentPlatform().MoveBack(c.handle, c.read_ahead_count);
  if (error != 0) return error;
  c.read_ahead_count = 0;
  c.read_ahead_start = 0;
  return 0;
}

// Delivers the record [first, last), after the carriage-return and
// end-of-file-mark rules.
inline int CutRecord(const UnitConnection& c, bool StripAllCarriageReturns,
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

// Takes the record [start, end) of c's buffer, gives back what follows it
// where the unit asks for that, and delivers the record.
int DeliverRecord(UnitConnection& c, bool StripAllCarriageReturns, size_t start,
                  size_t end, const char** record, size_t* length) {
  if (c.give_back_read_ahead) {
    // Bytes kept from the standard input would be missed by whoever reads
    // it after the run: the read fails rather than take them silently.
    int error = GiveBackReadAhead(c);
    if (error != 0) {
      c.last_system_error = error;
      return MsgReadError;
    }
  }
  return CutRecord(c, StripAllCarriageReturns, c.buffer + start,
                   c.buffer + end, record, length);
}

// Hands bytes of c's output to the system in one write (pieces of at most the
// transfer limit). An existing longer file keeps none of its old bytes past
// the new output: the first bytes handed over cut it, and only then, so a
// run whose first write fails leaves the file as it was.
int HandOver(UnitConnection& c, const char* data, size_t n) {
  Platform& platform = CurrentPlatform();
  int error = platform.WriteAll(c.handle, data, n, c.transfer_limit);
  if (error != 0) {
    c.last_system_error = error;
    return MsgWriteError;
  }
  if (c.TruncatePending) {
    c.TruncatePending = false;
    error = platform.CutAtPosition(c.handle);
    if (error != 0) {
      c.last_system_error = error;
      return MsgWriteError;
    }
  }
  return 0;
}

// ReadRecord for a record that is not whole in the read-ahead, or a unit
// with held output or read-ahead to give back.
int ReadRecordSlowly(UnitConnection& c, bool StripAllCarriageReturns,
                     const char** record, size_t* length) {
  const char terminator = TerminatorByte(c.framing);
  // Held output shares the buffer with the read-ahead and must reach the
  // file before anything after it is read.
  if (int result = FlushHeldRecords(c); result != 0) return result;

  // A whole record already in the read-ahead needs no system call.
  if (c.read_ahead_count > 0) {
    char* from = c.buffer + c.read_ahead_start;
    if (const void* found = std::memchr(from, terminator, c.read_ahead_count)) {
      size_t start = c.read_ahead_start;
      size_t end =
          static_cast<size_t>(static_cast<const char*>(found) - c.buffer);
      c.read_ahead_count -= end + 1 - start;
      c.read_ahead_start = end + 1;
      return DeliverRecord(c, StripAllCarriageReturns, start, end, record,
                           length);
    }
  }

  // A record begun but not ended moves to the start of the buffer; the file
  // fills the space after it.
  size_t held = c.read_ahead_count;
  if (held > 0 && c.read_ahead_start > 0) {
    std::memmove(c.buffer, c.buffer + c.read_ahead_start, held);
  }
  c.read_ahead_start = 0;

  Platform& platform = CurrentPlatform();
  size_t limit =
      c.transfer_limit != 0 ? c.transfer_limit : DefaultTransferLimit;
  for (;;) {
    if (held == c.capacity) {
      if (c.capacity > static_cast<size_t>(-1) / 2 ||
          !ResizeBuffer(c, c.capacity * 2)) {
        c.read_ahead_count = held;
        return MsgBufferAllocation;
      }
    }
    size_t ask = c.capacity - held;
    if (ask > limit) ask = limit;
    if (c.read_bytewise) ask = 1;
    size_t got = 0;
    int error = platform.ReadSome(c.handle, c.buffer + held, ask, &got);
    if (error != 0) {
      c.read_ahead_count = held;
      c.last_system_error = error;
      return MsgReadError;
    }
    if (got == 0) {
      // Only an empty read is the end of the file; it also ends a last
      // record that has no terminator.
      c.read_ahead_count = 0;
      if (held == 0) return MsgEndOfFile;
      return DeliverRecord(c, StripAllCarriageReturns, 0, held, record, length);
    }
    // A short count is not the end: pipes and terminals give what they have.
    const void* found = std::memchr(c.buffer + held, terminator, got);
    held += got;
    if (found != nullptr) {
      size_t end =
          static_cast<size_t>(static_cast<const char*>(found) - c.buffer);
      c.read_ahead_start = end + 1;
      c.read_ahead_count = held - (end + 1);
      return DeliverRecord(c, StripAllCarriageReturns, 0, end, record, length);
    }
  }
}

}  // namespace

int ReadRecord(UnitConnection& c, bool StripAllCarriageReturns,
               const char** record, size_t* length) {
  // Nearly every record is already whole in the read-ahead: found there and
  // cut out without a system call.
  if (c.pending_count == 0 && c.read_ahead_count > 0 &&
      !c.give_back_read_ahead) {
    const char* from = c.buffer + c.read_ahead_start;
    const void* found =
        std::memchr(from, TerminatorByte(c.framing), c.read_ahead_count);
    if (found != nullptr) {
      const char* end = static_cast<const char*>(found);
      size_t taken = static_cast<size_t>(end - from) + 1;
      c.read_ahead_count -= taken;
      c.read_ahead_start += taken;
      return CutRecord(c, StripAllCarriageReturns, from, end, record, length);
    }
  }
  return ReadRecordSlowly(c, StripAllCarriageReturns, record, length);
}

void StartOutputRecord(UnitConnection& c) {
  // Output overwrites the buffer: bytes read but not delivered go back to
  // the file where they can, so the record lands right after the last one
  // read.
  if (c.read_ahead_count > 0) {
    // The record is written wherever the position is; a failed give-back
    // only moves it further.
    if (c.is_disk_file) static_cast<void>(GiveBackReadAhead(c));
    c.read_ahead_count = 0;
    c.read_ahead_start = 0;
  }
  c.output_start = c.pending_count;
  c.output_end = c.output_start;
  // Held records may leave less than a record length before the buffer's
  // end; GrowRecordArea makes room when a field needs it. Every field fills
  // its whole width, so the area needs no blanks in advance.
  size_t area = c.output_start + c.record_length;
  size_t room = c.capacity - TerminatorRoom;
  c.area_end = area < room ? area : room;
}

int GrowRecordArea(UnitConnection& c, size_t n) {
  if (n > static_cast<size_t>(-1) - c.area_end - TerminatorRoom) {
    return MsgInsufficientMemory;
  }
  size_t new_end = c.area_end + n;
  if (c.record_length_fixed && new_end - c.output_start > c.record_length) {
    return MsgInsufficientMemory;
  }
  if (new_end + TerminatorRoom > c.capacity) {
    size_t capacity = new_end + TerminatorRoom;
    if (c.capacity <= static_cast<size_t>(-1) - n &&
        c.capacity + n > capacity) {
      capacity = c.capacity + n;
    }
    if (!ResizeBuffer(c, capacity)) return MsgInsufficientMemory;
  }
  c.area_end = new_end;
  return 0;
}

int FlushHeldRecords(UnitConnection& c) {
  size_t held = c.pending_count;
  if (held == 0) return 0;
  c.pending_count = 0;
  return HandOver(c, c.buffer, held);
}

int WriteRecord(UnitConnection& c, const char* data, size_t length) {
  // Nothing of a refused statement may reach the file.
  if (c.read_only) return MsgWriteReadOnly;
  Terminator terminator = OutputTerminator(c.framing);

  // The record and its terminator go out in one write, so the terminator is
  // put right behind the record in the unit's buffer; a held record goes
  // right behind the records held before it.
  bool inside =
      c.buffer != nullptr && data >= c.buffer && data < c.buffer + c.capacity;
  size_t from = inside ? static_cast<size_t>(data - c.buffer) : 0;
  if (!inside && c.read_ahead_count > 0) StartOutputRecord(c);
  size_t offset = inside && !c.buffered_output ? from : c.pending_count;
  size_t needed = offset + length + terminator.length;
  if (needed > c.capacity && !ResizeBuffer(c, needed)) {
    return MsgInsufficientMemory;
  }
  if (!inside) {
    std::memmove(c.buffer + offset, data, length);
  } else if (from != offset) {
    std::memmove(c.buffer + offset, c.buffer + from, length);
  }
  // One or two bytes: stored by hand, not by a copy routine.
  char* after = c.buffer + offset + length;
  after[0] = terminator.bytes[0];
  if (terminator.length == 2) after[1] = terminator.bytes[1];
  size_t end = needed;

  if (c.buffered_output) {
    // Hold the record while a record of twice the record length still fits
    // behind its start; otherwise everything held goes out with it.
    if (c.capacity - offset > 2 * static_cast<size_t>(c.record_length)) {
      c.pending_count = end;
      c.output_start = c.output_end = end;
      return 0;
    }
    c.pending_count = end;
    c.output_start = c.output_end = 0;
    return FlushHeldRecords(c);
  }
  c.output_start = c.output_end = c.pending_count;
  return HandOver(c, c.buffer + offset, end - offset);
}
