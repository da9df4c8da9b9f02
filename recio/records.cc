// recio/records.cc
// Cutting records out of a unit's input and appending them to its output.
// The unit's buffer holds the read-ahead; a record whole in it is cut out
// without a system call, and the file fills the buffer behind a record begun
// but not ended. An output record is built in the buffer and goes to the
// system with its terminator in one write, or, with buffered output, with
// the records held before it.
#include "recio/records.h"

#include <atomic>
#include <cstring>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/record_buffer.h"
#include "recio/unformatted_write.h"
#include "recio/unit_connections.h"

namespace {

// Gives back what follows the record [start, end) of c's buffer where the
// unit asks for that, and delivers the record.
int GiveBackAndDeliver(UnitConnection& c, bool StripAllCarriageReturns,
                       size_t start, size_t end, const char** record,
                       size_t* length) {
  if (c.give_back_read_ahead) {
    // Bytes kept from the standard input would be missed by whoever reads
    // it after the run: the read fails rather than take them silently.
    int error = GiveBackReadAhead(c);
    if (error != 0) {
      c.last_system_error = error;
      return MsgReadError;
    }
  }
  return DeliverRecord(c, StripAllCarriageReturns, c.buffer + start,
                       c.buffer + end, record, length);
}

// Reads from the file behind the held start of a record (held bytes at the
// buffer's start) until a terminator or the end of the file comes, growing
// the buffer as the record needs.
int FillUntilRecordEnds(UnitConnection& c, bool StripAllCarriageReturns,
                        size_t held, const char** record, size_t* length) {
  const char terminator = TerminatorByte(c.framing);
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
    c.position += got;
    if (got == 0) {
      // Only an empty read is the end of the file; it also ends a last
      // record that has no terminator.
      c.read_ahead_count = 0;
      if (held == 0) return MsgEndOfFile;
      return GiveBackAndDeliver(c, StripAllCarriageReturns, 0, held, record,
                                length);
    }
    // A short count is not the end: pipes and terminals give what they have.
    const void* found = std::memchr(c.buffer + held, terminator, got);
    held += got;
    if (found != nullptr) {
      size_t end =
          static_cast<size_t>(static_cast<const char*>(found) - c.buffer);
      c.read_ahead_start = end + 1;
      c.read_ahead_count = held - (end + 1);
      return GiveBackAndDeliver(c, StripAllCarriageReturns, 0, end, record,
                                length);
    }
  }
}

// ReadRecord once the read-ahead holds no whole record: a record begun but
// not ended moves to the start of the buffer, and the file fills the space
// after it.
int ReadMore(UnitConnection& c, bool StripAllCarriageReturns,
             const char** record, size_t* length) {
  size_t held = c.read_ahead_count;
  if (held > 0 && c.read_ahead_start > 0) {
    std::memmove(c.buffer, c.buffer + c.read_ahead_start, held);
  }
  c.read_ahead_start = 0;
  return FillUntilRecordEnds(c, StripAllCarriageReturns, held, record, length);
}

// Drops the read-ahead not yet delivered before output overwrites the
// buffer, giving it back to a disk file first so that the record lands right
// after the last one read.
void DropReadAhead(UnitConnection& c) {
  // The record is written wherever the position is; a failed give-back
  // only moves it further.
  if (c.is_disk_file) static_cast<void>(GiveBackReadAhead(c));
  c.read_ahead_count = 0;
  c.read_ahead_start = 0;
}

}  // namespace

int ReadRecordSlowly(UnitConnection& c, bool StripAllCarriageReturns,
                     const char** record, size_t* length) {
  // Held output shares the buffer with the read-ahead and must reach the
  // file before anything after it is read.
  if (c.pending_count != 0) {
    if (int result = FlushHeldRecords(c); result != 0) return result;
  }
  // Nearly every record is already whole in the read-ahead: found there and
  // cut out without a system call.
  if (c.read_ahead_count > 0) {
    size_t start = c.read_ahead_start;
    const void* found = std::memchr(c.buffer + start, TerminatorByte(c.framing),
                                    c.read_ahead_count);
    if (found != nullptr) {
      size_t end =
          static_cast<size_t>(static_cast<const char*>(found) - c.buffer);
      c.read_ahead_count -= end + 1 - start;
      c.read_ahead_start = end + 1;
      return GiveBackAndDeliver(c, StripAllCarriageReturns, start, end, record,
                                length);
    }
  }
  return ReadMore(c, StripAllCarriageReturns, record, length);
}

int ReadRecord(UnitConnection& c, bool StripAllCarriageReturns,
               const char** record, size_t* length) {
  return TakeRecord(c, StripAllCarriageReturns, record, length);
}

void StartOutputRecord(UnitConnection& c) {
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

int HandOver(UnitConnection& c, const char* data, size_t n) {
  // From here until the end a fault handler finds these bytes in flight and
  // asks the file position how many of them the system took.
  c.hand_over_count = n;
  c.hand_over_position = c.position;
  std::atomic_signal_fence(std::memory_order_release);
  c.hand_over_data.store(data, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Platform& platform = CurrentPlatform();
  int error = platform.WriteAll(c.handle, data, n, c.transfer_limit);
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

int WriteHeldAfterFault(UnitConnection& c) {
  Platform& platform = CurrentPlatform();
  const char* data = c.hand_over_data.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_acquire);
  size_t n = 0;
  size_t taken = 0;
  if (data != nullptr) {
    // The system took what the file position moved past the hand-over's
    // start: the bytes before it were written, the rest were not.
    n = c.hand_over_count;
    uint64_t now = 0;
    if (!c.position_known || platform.Position(c.handle, &now) != 0 ||
        now < c.hand_over_position) {
      return 0;
    }
    taken = now - c.hand_over_position < n
                ? static_cast<size_t>(now - c.hand_over_position)
                : n;
  } else {
    n = c.complete_held.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    data = c.buffer;
  }
  if (n == 0) return 0;
  int error = 0;
  if (n > taken) {
    error =
        platform.WriteAll(c.handle, data + taken, n - taken, c.transfer_limit);
  }
  if (error == 0 && c.TruncatePending) {
    error = platform.CutAtPosition(c.handle);
  }
  if (error != 0) {
    c.last_system_error = error;
    return MsgWriteError;
  }
  return 0;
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
  int result = HandOver(c, c.buffer, held);
  // A file that keeps a count of its items gets it rewritten with every
  // hand-over, the last one at the unit's close too.
  if (c.item_count.item_length != 0) result = KeepItemCount(c, held, result);
  return result;
}

int WriteRecord(UnitConnection& c, const char* data, size_t length) {
  // Nothing of a refused statement may reach the file.
  if (c.read_only) return MsgWriteReadOnly;

  // The record and its terminator go out in one write, so the terminator is
  // put right behind the record in the unit's buffer; a held record goes
  // right behind the records held before it.
  bool inside =
      c.buffer != nullptr && data >= c.buffer && data < c.buffer + c.capacity;
  size_t from = inside ? static_cast<size_t>(data - c.buffer) : 0;
  if (!inside && c.read_ahead_count > 0) StartOutputRecord(c);
  size_t offset = inside && !c.buffered_output ? from : c.pending_count;
  size_t needed = offset + length + TerminatorLength(c.framing);
  if (needed > c.capacity && !ResizeBuffer(c, needed)) {
    return MsgInsufficientMemory;
  }
  if (!inside) {
    std::memmove(c.buffer + offset, data, length);
  } else if (from != offset) {
    std::memmove(c.buffer + offset, c.buffer + from, length);
  }
  return EndRecordInBuffer(c, offset, length);
}
