// recio/records_write.cc
// Appending records to a unit's output. The record is built in the unit's
// buffer and goes to the system with its terminator in one write, or, with
// buffered output, with the records held before it.
#include <atomic>
#include <cstring>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/record_buffer.h"
#include "recio/records.h"

void DropReadAhead(UnitConnection& c) {
  // The record is written wherever the position is; a failed give-back
  // only moves it further.
  if (c.is_disk_file) static_cast<void>(GiveBackReadAhead(c));
  c.read_ahead_count = 0;
  c.read_ahead_start = 0;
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

[[gnu::hot]] int FlushHeldRecords(UnitConnection& c) {
  size_t held = c.pending_count;
  if (held == 0) return 0;
  c.pending_count = 0;
  return HandOver(c, c.buffer, held);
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
    error = WriteAllOn(platform, c.handle, data + taken, n - taken,
                       c.transfer_limit);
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

[[gnu::hot]] int WriteRecord(UnitConnection& c, const char* data,
                             size_t length) {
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
