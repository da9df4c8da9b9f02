// tests/e_field_sweep.cc
// Checks the E12.3 field of every binary32 bit pattern against the reference
// built from the C library's conversion, on two threads, and prints the
// number of mismatches (the first few in full) and the time taken. Exit
// status 0 only when there is none.
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "recio/fixed_format_write.h"
#include "tests/helpers/e_field_oracle.h"

namespace {

constexpr int ThreadCount = 2;
constexpr uint64_t PrintedMismatches = 20;

std::mutex print_lock;

// Checks the patterns first, first + ThreadCount, ... and returns how many
// disagree with the reference.
uint64_t SweepShare(uint32_t first) {
  uint64_t mismatches = 0;
  for (uint64_t bits = first; bits <= 0xffffffffu; bits += ThreadCount) {
    float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
    char field[EFieldWidth];
    FormatEField(value, field);
    std::string expected = ReferenceEField(value);
    if (std::memcmp(field, expected.data(), EFieldWidth) == 0) continue;
    if (++mismatches <= PrintedMismatches) {
      std::lock_guard<std::mutex> hold(print_lock);
      std::printf("mismatch %08" PRIx64 ": [%.*s] expected [%s]\n", bits,
                  static_cast<int>(EFieldWidth), field, expected.c_str());
    }
  }
  return mismatches;
}

}  // namespace

int main() {
  auto start = std::chrono::steady_clock::now();
  uint64_t counts[ThreadCount] = {};
  std::thread workers[ThreadCount];
  for (int t = 0; t < ThreadCount; ++t) {
    workers[t] = std::thread(
        [t, &counts] { counts[t] = SweepShare(static_cast<uint32_t>(t)); });
  }
  uint64_t mismatches = 0;
  for (int t = 0; t < ThreadCount; ++t) {
    workers[t].join();
    mismatches += counts[t];
  }
  std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("E12.3 field: 4294967296 bit patterns, %" PRIu64
              " mismatches, %.1f s on %d threads\n",
              mismatches, elapsed.count(), ThreadCount);
  return mismatches == 0 ? 0 : 1;
}
