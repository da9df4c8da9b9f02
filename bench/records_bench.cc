// bench/records_bench.cc
// Bytes per second through the record layer: records cut out of a file of
// drawing-like lines (block reads), the same with one-byte reads as a pipe on
// standard input gets, and records written one system write each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recio/records.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"

namespace {

constexpr int32_t BenchUnit = 50;

// mkstemp replaces the X's in pattern with a unique name and creates the file, so its descriptor
// can be closed at once and the bytes written by name.
std::string TempFile(const std::string& bytes) {
  char pattern[] = "/tmp/tessel-records-bench-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  std::ofstream(pattern, std::ios::binary) << bytes;
  return pattern;
}

// Lines of a drawing: group codes and coordinates, CR LF ended.
std::string DrawingLines(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes += i % 2 == 0 ? " 10\r\n" : "1234.5678901234\r\n";
  }
  return bytes;
}

// Each iteration connects the file anew to read it from the start, so connecting and disconnecting
// are part of the time measured.
void ReadAll(benchmark::State& state, bool bytewise) {
  const std::string bytes = DrawingLines(static_cast<size_t>(state.range(0)));
  const std::string path = TempFile(bytes);
  for (auto _ : state) {
    ConnectUnit(BenchUnit, path.data(), path.size());
    UnitHold hold(BenchUnit);
    UnitConnection* c = hold.connection();
    // Set before the first record is read, so that the whole pass uses one way of reading.
    c->read_bytewise = bytewise;
    const char* record;
    size_t length;
    size_t records = 0;
    while (ReadRecord(*c, false, &record, &length) == 0) ++records;
    // The hold is given up before the unit is disconnected; c and record are not used after this.
    hold.Release();
    DisconnectUnit(BenchUnit);
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  std::filesystem::remove(path);
}

void BM_ReadRecordsInBlocks(benchmark::State& state) { ReadAll(state, false); }
BENCHMARK(BM_ReadRecordsInBlocks)->Arg(100000);

void BM_ReadRecordsByteByByte(benchmark::State& state) { ReadAll(state, true); }
// A tenth of the lines used for block reads; the rates still compare, being per byte.
BENCHMARK(BM_ReadRecordsByteByByte)->Arg(10000);

void BM_WriteRecordsOneWriteEach(benchmark::State& state) {
  const std::string path = TempFile("");
  const std::string line = "vertex    0.100E+01   0.200E+01   0.300E+01";
  const int64_t records = state.range(0);
  for (auto _ : state) {
    ConnectUnit(BenchUnit, path.data(), path.size());
    UnitHold hold(BenchUnit);
    UnitConnection* c = hold.connection();
    for (int64_t i = 0; i < records; ++i) {
      WriteRecord(*c, line.data(), line.size());
    }
    hold.Release();
    DisconnectUnit(BenchUnit);
  }
  // The 2 covers the CR LF of each record, which line lacks: 43 + 2 bytes, or 450000 for 10000
  // records.
  state.SetBytesProcessed(state.iterations() * records *
                          static_cast<int64_t>(line.size() + 2));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteRecordsOneWriteEach)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
