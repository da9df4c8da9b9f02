// bench/fixed_format_write_bench.cc
// How fast numbers become E12.3 fields: the field alone over a spread of
// values, and whole facet pairs built in the output unit's record buffer and
// handed to the record layer (connected to the null device, so no disk time
// is counted). Figures are fields per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/drawing_data.h"
#include "convert/facet_writer.h"
#include "numbers/e_field_value.h"
#include "recio/fixed_format_write.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_table.h"

namespace {

// Finite values of every size and sign, from a fixed pseudo-random walk over
// the bit patterns.
std::vector<float> SpreadOfValues() {
  std::vector<float> values;
  uint32_t bits = 0x3f800000u;
  while (values.size() < 4096) {
    bits = bits * 1664525u + 1013904223u;
    float value = std::bit_cast<float>(bits);
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

// Fields made one after another from values, round and round.
void MakeFields(benchmark::State& state, const std::vector<float>& values) {
  char field[EFieldWidth];
  size_t next = 0;
  for (auto _ : state) {
    FormatEField(values[next], field);
    benchmark::DoNotOptimize(field);
    next = (next + 1) & (values.size() - 1);
  }
  state.counters["fields/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void EFieldAlone(benchmark::State& state) {
  MakeFields(state, SpreadOfValues());
}
BENCHMARK(EFieldAlone);

// Values as a drawing holds them: a few decimals, both signs, magnitudes
// from thousandths to thousands.
std::vector<float> DrawingValues() {
  std::vector<float> values;
  uint32_t state = 12345;
  static const double scale[4] = {1, 10, 100, 1000};
  while (values.size() < 4096) {
    state = state * 1664525u + 1013904223u;
    long whole = static_cast<long>(state >> 8) % 2000000 - 1000000;
    int decimals = static_cast<int>((state >> 4) % 4);
    // Thousandths of a unit, kept to the chosen number of decimals.
    double value =
        std::round(static_cast<double>(whole) / 1000.0 * scale[decimals]) /
        scale[decimals];
    values.push_back(static_cast<float>(value));
  }
  return values;
}

void EFieldDrawingValues(benchmark::State& state) {
  MakeFields(state, DrawingValues());
}
BENCHMARK(EFieldDrawingValues);

// Drawing values as a point line takes them: the field's digits, its text,
// and the double read back from the digits for the facet normal.
void EFieldWithValue(benchmark::State& state) {
  const std::vector<float> values = DrawingValues();
  char field[EFieldWidth];
  size_t next = 0;
  double sum = 0;
  for (auto _ : state) {
    EFieldDigits digits;
    RoundToEField(values[next], &digits);
    WriteEField(digits, field);
    benchmark::DoNotOptimize(field);
    sum += EFieldValue(digits);
    next = (next + 1) & (values.size() - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["fields/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EFieldWithValue);

void FacetPairs(benchmark::State& state) {
  constexpr char Sink[] = "/dev/null";
  if (ConnectUnit(OutputUnit, Sink, sizeof Sink - 1) != 0) {
    state.SkipWithError("the output unit could not be connected");
    return;
  }
  const std::vector<float> values = SpreadOfValues();
  size_t next = 0;
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      FaceCorners.x[k] = values[next++ & 4095];
      FaceCorners.y[k] = values[next++ & 4095];
      FaceCorners.z[k] = values[next++ & 4095];
    }
    WriteFacetPair();
  }
  DisconnectUnit(OutputUnit);
  // Eight point lines of three numbers each per face.
  state.counters["fields/s"] =
      benchmark::Counter(24.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["faces/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FacetPairs);

}  // namespace

BENCHMARK_MAIN();
