// recio/record_buffer.cc
// A unit's buffer grown, and its read-ahead given back to the file.
#include "recio/record_buffer.h"

#include <cstdlib>

#include "platform/platform.h"

bool ResizeBuffer(UnitConnection& c, size_t capacity) {
  char* bigger = static_cast<char*>(std::realloc(c.buffer, capacity));
  if (bigger == nullptr) return false;
  c.buffer = bigger;
  c.capacity = capacity;
  return true;
}

int GiveBackReadAhead(UnitConnection& c) {
  if (c.read_ahead_count == 0) return 0;
  int error = CurrentPlatform().MoveBack(c.handle, c.read_ahead_count);
  if (error != 0) return error;
  c.read_ahead_count = 0;
  c.read_ahead_start = 0;
  return 0;
}
