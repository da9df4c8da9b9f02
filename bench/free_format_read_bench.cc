// bench/free_format_read_bench.cc
// Values per second for coordinate reads: whole statements on a file of
// coordinate lines as a drawing holds them, the scanner over lines in memory,
// and the bare conversion of a number's text.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "numbers/number_text.h"
#include "numbers/value_scan.h"
#include "numbers/value_store.h"
#include "recio/free_format_read.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_table.h"

namespace {

constexpr int32_t BenchUnit = 41;

// Coordinate lines in the forms drawings use: plain decimals of various
// lengths, exponents, integers, zeros, leading blanks.
std::vector<std::string> CoordinateLines(size_t count) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-5000.0, 5000.0);
  std::vector<std::string> lines;
  lines.reserve(count);
  char text[64];
  for (size_t k = 0; k < count; ++k) {
    double x = spread(random);
    switch (k % 5) {
      case 0:
        std::snprintf(text, sizeof text, "%.16g", x);
        break;
      case 1:
        std::snprintf(text, sizeof text, "%.6f", x);
        break;
      case 2:
        std::snprintf(text, sizeof text, "%.10E", x / 1000);
        break;
      case 3:
        std::snprintf(text, sizeof text, "  %d", static_cast<int>(x));
        break;
      default:
        std::snprintf(text, sizeof text, "0.0");
        break;
    }
    lines.emplace_back(text);
  }
  return lines;
}

// ReadFreeReal statements on a file of coordinate lines, reconnected
// (outside the timing) whenever all its lines are read.
void BM_ReadFreeRealFromFile(benchmark::State& state) {
  const size_t line_count = 100000;
  std::string dir =
      (std::filesystem::temp_directory_path() / "tessel_bench_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string path = dir + "/coordinates.dxf";
  {
    std::ofstream file(path, std::ios::binary);
    for (const std::string& line : CoordinateLines(line_count)) {
      file << line << "\r\n";
    }
  }
  if (ConnectUnit(BenchUnit, path.data(), path.size()) != 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  size_t read = 0;
  float value = 0;
  for (auto _ : state) {
    if (read == line_count) {
      state.PauseTiming();
      DisconnectUnit(BenchUnit);
      ConnectUnit(BenchUnit, path.data(), path.size());
      read = 0;
      state.ResumeTiming();
    }
    ReadFreeReal(BenchUnit, &value);
    benchmark::DoNotOptimize(value);
    ++read;
  }
  DisconnectUnit(BenchUnit);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadFreeRealFromFile);

struct MemoryLines {
  const std::vector<std::string>* lines;
  size_t next;
  static int Next(void* context, const char** record, size_t* length) {
    MemoryLines* self = static_cast<MemoryLines*>(context);
    const std::string& line = (*self->lines)[self->next];
    self->next = (self->next + 1) % self->lines->size();
    *record = line.data();
    *length = line.size();
    return 0;
  }
};

// The scanner and the store alone: no file, no lock.
void BM_ScanCoordinateLines(benchmark::State& state) {
  const std::vector<std::string> lines = CoordinateLines(4096);
  MemoryLines source{&lines, 0};
  char area[TokenAreaSize];
  float value = 0;
  for (auto _ : state) {
    ValueToken token;
    int result = ScanValue({MemoryLines::Next, &source}, ValueTarget::Number,
                           area, &token);
    if (result == 0) result = StoreNumber(token, &value);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ScanCoordinateLines);

// The number conversion alone, on the trimmed texts.
void BM_ConvertNumberText(benchmark::State& state) {
  std::vector<std::string> texts = CoordinateLines(4096);
  for (std::string& text : texts) text.erase(0, text.find_first_not_of(' '));
  size_t k = 0;
  float value = 0;
  for (auto _ : state) {
    const std::string& text = texts[k];
    k = (k + 1) % texts.size();
    benchmark::DoNotOptimize(
        ConvertNumberText(text.data(), text.size(), &value));
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConvertNumberText);

}  // namespace

BENCHMARK_MAIN();
