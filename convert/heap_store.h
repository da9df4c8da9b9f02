// convert/heap_store.h
// A growing array on the heap for the entity reader's kept data (block
// definitions, one mesh's vertices): std::realloc by doubling, never a
// container that throws; a failure is report 41 naming the drawing line
// that needed the room. The arrays are statics of their users' files, kept
// until the process ends; trivially destructible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "convert/drawing_fault.h"
#include "diag/message_numbers.h"

template <typename T>
struct HeapStore {
  T* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

// Makes store n elements longer and returns the first new one (not
// initialised). No memory for them: report 41 with the detail "line N:
// memory for <what> expected", ending the run.
template <typename T>
T* GrowStore(HeapStore<T>& store, size_t n, uint64_t line,
             std::string_view what) {
  if (store.capacity - store.size < n) {
    constexpr size_t Largest = SIZE_MAX / sizeof(T);
    size_t wanted = store.capacity < 64 ? 64 : store.capacity;
    while (wanted - store.size < n && wanted <= Largest / 2) wanted *= 2;
    void* grown = wanted - store.size < n
                      ? nullptr
                      : std::realloc(store.data, wanted * sizeof(T));
    if (grown == nullptr) {
      FaultDetail(line)
          .Put("memory for ")
          .Put(what)
          .Put(" expected")
          .Report(MsgInsufficientMemory);
    }
    store.data = static_cast<T*>(grown);
    store.capacity = wanted;
  }
  T* at = store.data + store.size;
  store.size += n;
  return at;
}
