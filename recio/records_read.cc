// recio/records_read.cc
// Cutting records out of a unit's input. The unit's buffer holds the
// read-ahead; a record whole in it is cut out without a system call, and
// the file fills the buffer behind a record begun but not ended.
#include <cstring>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/record_buffer.h"
#include "recio/records.h"

namespace {

// Gives back what follows the record [start, end) of c's buffer where the
// unit asks for that, and delivers the record.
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
  return record_cut::Deliver(c, StripAllCarriageReturns, c.buffer + start,
                             c.buffer + end, record, length);
}

// Reads from the file behind the held start of a record (held bytes at the
// buffer's start) until a terminator or the end of the file comes, growing
// the buffer as the record needs.
int FillUntilRecordEnds(UnitConnection& c, bool StripAllCarriageReturns,
                        size_t held, const char** record, size_t* length) {
  const char terminator = record_cut::TerminatorByte(c.framing);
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

// ReadRecord once the read-ahead holds no whole record: a record begun but
// not ended moves to the start of the buffer, and the file fills the space
// after it.
[[gnu::noinline]] int ReadMore(UnitConnection& c, bool StripAllCarriageReturns,
                               const char** record, size_t* length) {
  size_t held = c.read_ahead_count;
  if (held > 0 && c.read_ahead_start > 0) {
    std::memmove(c.buffer, c.buffer + c.read_ahead_start, held);
  }
  c.read_ahead_start = 0;
  return FillUntilRecordEnds(c, StripAllCarriageReturns, held, record, length);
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
    if (const char* end = record_cut::TakeWholeRecord(c)) {
      return DeliverRecord(c, StripAllCarriageReturns, start,
                           static_cast<size_t>(end - c.buffer), record, length);
    }
  }
  return ReadMore(c, StripAllCarriageReturns, record, length);
}
