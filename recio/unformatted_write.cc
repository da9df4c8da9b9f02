// recio/unformatted_write.cc
// Unformatted output and the item count kept in a file's header. The order
// that keeps a counted file whole at every moment: the items go out first,
// then the count is written back over the header, both under the statement's
// lock; bytes of a hand-over that failed half way are cut off again.
#include "recio/unformatted_write.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/unit_connections.h"

namespace {

// Cuts the file back to the header and the items its count states. Not
// when the first write failed: nothing of this run's output is in the file
// then, and an old file stays as the system left it, as for any output.
void CutBackToCount(UnitConnection& c) {
  const ItemCount& k = c.item_count;
  if (c.TruncatePending) return;
  uint64_t whole = static_cast<uint64_t>(k.header_length) +
                   static_cast<uint64_t>(k.count_in_file) * k.item_length;
  // The run ends with the failure already in hand; a cut that fails too
  // changes nothing of that.
  static_cast<void>(CurrentPlatform().CutAtLength(c.handle, whole));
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
    uint32_t n = static_cast<uint32_t>(items);
    const char word[4] = {static_cast<char>(n & 0xFF),
                          static_cast<char>((n >> 8) & 0xFF),
                          static_cast<char>((n >> 16) & 0xFF),
                          static_cast<char>((n >> 24) & 0xFF)};
    error = CurrentPlatform().WriteAllAt(c.handle, k.count_offset, word,
                                         sizeof word);
    if (error == 0) {
      k.count_in_file = n;
      return 0;
    }
  }
  c.last_system_error = error;
  CutBackToCount(c);
  k.bytes_in_file = static_cast<uint64_t>(k.header_length) +
                    static_cast<uint64_t>(k.count_in_file) * k.item_length;
  return MsgWriteError;
}
