// recio/record_buffer.cc
// A unit's buffer grown, and its read-ahead given back to the file.
#include "recio/record_buffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool ResizeBuffer(UnitConnection& c, size_t capacity) {
  // Not realloc, which may free the old block before the new one is
  // published: a fault handler writing the held records reads c.buffer at
  // any instruction, and finds either block whole.
  char* bigger = static_cast<char*>(std::malloc(capacity));
  if (bigger == nullptr) return false;
  char* old = c.buffer;
  if (old != nullptr) {
    std::memcpy(bigger, old, c.capacity < capacity ? c.capacity : capacity);
  }
  std::atomic_signal_fence(std::memory_order_release);
  c.buffer = bigger;
  c.capacity = capacity;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::free(old);
  return true;
}

int GiveBackReadAhead(UnitConnection& c) {
  if (c.read_ahead_count == 0) return 0;
  int error = CurrentPlatform().MoveBack(c.handle, c.read_ahead_count);
  if (error != 0) return error;
  c.position -= c.read_ahead_count;
  c.read_ahead_count = 0;
  c.read_ahead_start = 0;
  return 0;
}
