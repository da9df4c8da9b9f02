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
// Room kept after every output record area for the longest terminator.
constexpr size_t TerminatorRoom = 2;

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

// Takes the record [start, end) of c's buffer, applies the carriage-return
// and end-of-file-mark rules and delivers it.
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
  if (c.framing != RecordFraming::Cr) {
    if (StripAllCarriageReturns) {
      while (end > start && c.buffer[end - 1] == '\r') --end;
    } else if (end > start && c.buffer[end - 1] == '\r') {
      --end;
    }
  }
  if (end - start == 1 && c.buffer[start] == EndOfFileMark) {
    return MsgEndOfFile;
  }
  c.record_start = start;
  c.record_end = end;
  *record = c.buffer + start;
  *length = end - start;
  return 0;
}

}  // namespace

int ReadRecord(UnitConnection& c, bool StripAllCarriageReturns,
               const char** record, size_t* length) {
  const char terminator = TerminatorByte(c.framing);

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
  size_t area = c.output_start + c.record_length;
  size_t room = c.capacity - TerminatorRoom;
  c.area_end = area < room ? area : room;
  std::memset(c.buffer + c.output_start, ' ', c.area_end - c.output_start);
}

int GrowRecordArea(UnitConnection& c, size_t n) {
  if (c.record_length_fixed) return MsgInsufficientMemory;
  if (n > static_cast<size_t>(-1) - c.capacity - TerminatorRoom) {
    return MsgInsufficientMemory;
  }
  size_t new_end = c.area_end + n;
  if (new_end + TerminatorRoom > c.capacity) {
    size_t capacity = c.capacity + n;
    if (capacity < new_end + TerminatorRoom)
      capacity = new_end + TerminatorRoom;
    if (!ResizeBuffer(c, capacity)) return MsgInsufficientMemory;
  }
  std::memset(c.buffer + c.area_end, ' ', n);
  c.area_end = new_end;
  return 0;
}

int WriteRecord(UnitConnection& c, const char* data, size_t length) {
  // Nothing of a refused statement may reach the file.
  if (c.read_only) return MsgWriteReadOnly;
  Terminator terminator = OutputTerminator(c.framing);

  // The record and its terminator go out in one write, so the terminator is
  // put right behind the record in the unit's buffer.
  size_t offset;
  bool inside =
      c.buffer != nullptr && data >= c.buffer && data < c.buffer + c.capacity;
  if (inside) {
    offset = static_cast<size_t>(data - c.buffer);
  } else {
    if (c.read_ahead_count > 0) StartOutputRecord(c);
    offset = c.pending_count;
  }
  size_t needed = offset + length + terminator.length;
  if (needed > c.capacity && !ResizeBuffer(c, needed)) {
    return MsgInsufficientMemory;
  }
  if (!inside) std::memmove(c.buffer + offset, data, length);
  std::memcpy(c.buffer + offset + length, terminator.bytes, terminator.length);

  Platform& platform = CurrentPlatform();
  int error = platform.WriteAll(c.handle, c.buffer + offset,
                                length + terminator.length, c.transfer_limit);
  c.output_start = c.output_end = c.pending_count;
  if (error != 0) {
    c.last_system_error = error;
    return MsgWriteError;
  }
  // An existing longer file keeps none of its old bytes past the new
  // output; cut only once something was written, so a run whose first write
  // fails leaves the file as it was.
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
