// recio/unformatted_write.cc
// Unformatted output and the item count kept in a file's header. The order
// that keeps a counted file whole at every moment: the items go out first,
// then the count is written back over the header, both under the statement's
// lock; bytes of a hand-over that failed half way are cut off again; and a
// fault that cuts a statement short has the count set from the whole items
// the file then holds.
#include "recio/unformatted_write.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/unit_connections.h"

namespace {

// Writes count into c's header. 0 or the system's code.
int WriteCount(UnitConnection& c, uint32_t count) {
  const char word[4] = {static_cast<char>(count & 0xFF),
                        static_cast<char>((count >> 8) & 0xFF),
                        static_cast<char>((count >> 16) & 0xFF),
                        static_cast<char>((count >> 24) & 0xFF)};
  return CurrentPlatform().WriteAllAt(c.handle, c.item_count.count_offset, word,
                                      sizeof word);
}

// Cuts the file back to the header and the items its count states. Not
// when the first write failed: nothing of this run's output is in the file
// then, and an old file stays as the system left it, as for any output.
void CutBackToCount(UnitConnection& c) {
  const ItemCount& k = c.item_count;
  if (c.TruncatePending) return;
  uint64_t whole = static_cast<uint64_t>(k.header_length) +
                   static_cast<uint64_t>(k.count_in_file) * k.item_length;
  // The run ends with the failure already in hand; a cut or a move that
  // fails too changes nothing of that.
  Platform& platform = CurrentPlatform();
  static_cast<void>(platform.CutAtLength(c.handle, whole));
  // The position goes back to the end, where the file's next bytes belong.
  uint64_t now = c.position;
  if (c.position_known || platform.Position(c.handle, &now) == 0) {
    if (now > whole &&
        platform.MoveBack(c.handle, static_cast<size_t>(now - whole)) != 0) {
      c.position_known = false;
      return;
    }
    c.position = whole;
    c.position_known = true;
  }
}

// Holds length bytes behind the held ones, handing the held ones over first
// when they would not fit; bytes larger than the whole buffer go straight
// out.
int HoldBytes(UnitConnection& c, const char* data, size_t length) {
  if (length > c.capacity - c.pending_count) {
    if (int result = FlushHeldRecords(c); result != 0) return result;
  }
  if (length > c.capacity) {
    return KeepItemCount(c, length, HandOver(c, data, length));
  }
  std::memcpy(c.buffer + c.pending_count, data, length);
  c.pending_count += length;
  // Complete once all its bytes are in place: a fault from here on still
  // writes them.
  std::atomic_signal_fence(std::memory_order_release);
  c.complete_held.store(c.pending_count, std::memory_order_relaxed);
  return 0;
}

}  // namespace

int StartCountedOutput(int32_t unit, uint32_t header_length,
                       uint32_t count_offset, uint32_t item_length) {
  UnitHold hold(unit);
  UnitConnection* c = hold.connection();
  if (c == nullptr) return MsgInternalCheck;
  if (!c->is_disk_file) return MsgBinaryNeedsRegularFile;
  if (item_length == 0 || count_offset > header_length ||
      header_length - count_offset < sizeof(uint32_t)) {
    return MsgInternalCheck;
  }
  c->item_count = ItemCount{item_length, header_length, count_offset, 0, 0};
  return 0;
}

int WriteUnformatted(UnitHold& unit, const char* data, size_t length) {
  UnitConnection* c = unit.connection();
  int result;
  if (c == nullptr) {
    result = MsgInternalCheck;
  } else if (c->read_only) {
    // Nothing of a refused statement may reach the file.
    result = MsgWriteReadOnly;
  } else {
    StartOutputRecord(*c);
    // A counted file's header goes out on its own, held output or not: once
    // it is in, a later hand-over that fails half way can always be cut back
    // to whole items.
    const ItemCount& k = c->item_count;
    bool header_out = k.item_length == 0 || k.bytes_in_file >= k.header_length;
    if (c->buffered_output && header_out) {
      result = HoldBytes(*c, data, length);
    } else {
      result = KeepItemCount(*c, length, HandOver(*c, data, length));
    }
  }
  if (result != 0) unit.Release();
  return result;
}

int WriteUnformatted(int32_t unit, const char* data, size_t length) {
  UnitHold hold(unit);
  return WriteUnformatted(hold, data, length);
}

int KeepItemCount(UnitConnection& c, size_t handed, int result) {
  ItemCount& k = c.item_count;
  if (k.item_length == 0) return result;
  if (result != 0) {
    CutBackToCount(c);
    return result;
  }
  k.bytes_in_file += handed;
  if (k.bytes_in_file < k.header_length) return 0;
  uint64_t items = (k.bytes_in_file - k.header_length) / k.item_length;
  if (items == k.count_in_file) return 0;
  int error = 0;
  if (items > std::numeric_limits<uint32_t>::max()) {
    // The count word cannot say more.
    error = EFBIG;
  } else {
    error = WriteCount(c, static_cast<uint32_t>(items));
    if (error == 0) {
      k.count_in_file = static_cast<uint32_t>(items);
      return 0;
    }
  }
  c.last_system_error = error;
  CutBackToCount(c);
  k.bytes_in_file = static_cast<uint64_t>(k.header_length) +
                    static_cast<uint64_t>(k.count_in_file) * k.item_length;
  return MsgWriteError;
}

int KeepItemCountAfterFault(UnitConnection& c, int result) {
  const ItemCount& k = c.item_count;
  if (k.item_length == 0) return result;
  // The file ends where the unit's writes left its position, those the
  // fault path completed included; before the header is whole, nothing of
  // this run's output is there to count.
  Platform& platform = CurrentPlatform();
  uint64_t end = 0;
  if (platform.Position(c.handle, &end) != 0 || end < k.header_length) {
    return result;
  }
  uint64_t items = (end - k.header_length) / k.item_length;
  if (items > std::numeric_limits<uint32_t>::max()) {
    items = std::numeric_limits<uint32_t>::max();
  }
  uint64_t whole =
      static_cast<uint64_t>(k.header_length) + items * k.item_length;
  int error = whole != end ? platform.CutAtLength(c.handle, whole) : 0;
  // Written whatever the count was: the statement may have been cut short
  // before, during or after its own write of it.
  if (error == 0) error = WriteCount(c, static_cast<uint32_t>(items));
  if (error != 0 && result == 0) {
    c.last_system_error = error;
    result = MsgWriteError;
  }
  return result;
}
