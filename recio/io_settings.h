// recio/io_settings.h
// Record settings from the environment. The record length, block size and
// buffer count are read once at start-up on the main thread, with their
// syntax errors kept for every connection to report; the terminator choice is
// read at the first connection; the buffered-output switch at each one. Only
// the conversion's thread reads them afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "recio/unit_table.h"

// The longest list of units TSL_FMT_TERMINATOR may name.
inline constexpr size_t TerminatorListLimit = 64;

// What TSL_FMT_TERMINATOR selects: a terminator for every unit (when
// has_default), and one for the units in the listed ranges.
struct TerminatorChoice {
  bool has_default = false;
  RecordFraming default_framing = RecordFraming::CrLf;
  RecordFraming listed_framing = RecordFraming::Cr;
  struct Range {
    int32_t first;
    int32_t last;
  };
  Range listed[TerminatorListLimit] = {};
  size_t listed_count = 0;
};

struct IoSettings {
  // 0: records grow without limit past the default length.
  uint32_t fixed_record_length = 0;
  // The block unit of a record buffer and how many blocks it holds.
  size_t block_unit = DefaultBlockUnit;
  size_t buffer_count = 1;
  // The largest single system transfer.
  size_t transfer_limit = DefaultTransferLimit;
  // Syntax errors found at start-up; each connection reports them (99 before
  // its open, 107 and then 106 after it).
  bool record_length_malformed = false;
  bool block_size_malformed = false;
  bool buffer_count_malformed = false;
  // The terminator choice, read by the first TerminatorForUnit.
  bool terminator_read = false;
  TerminatorChoice terminator;
};

// The settings in force; written by ReadIoSettings at start-up and, for the
// terminator choice, by the first TerminatorForUnit.
extern IoSettings RunIoSettings;

// Reads VELT_FMT_RECL, VELT_BLOCKSIZE and VELT_BUFFERCOUNT into
// RunIoSettings. Called once by main after StartUp.
void ReadIoSettings();

// The three numeric settings from their values (nullptr when unset): decimal
// digits only, an empty value counts as unset. A malformed or out-of-range
// value sets its flag and leaves the default.
IoSettings SettingsFromValues(const char* record_length, const char* block_size,
                              const char* buffer_count);

// Parses a TSL_FMT_TERMINATOR value (nullptr when unset). Returns 0 with the
// choice, or 96 for a malformed value, which then selects nothing.
int ParseTerminatorChoice(const char* value, TerminatorChoice* choice);

// The terminator the choice selects for unit; false when it selects none.
bool FramingForUnit(const TerminatorChoice& choice, int32_t unit,
                    RecordFraming* framing);

// The framing a new connection of unit gets. The first call reads
// TSL_FMT_TERMINATOR and, when it is malformed, issues the warning 96 once;
// the run goes on with every unit at CrLf.
RecordFraming TerminatorForUnit(int32_t unit);

// True when VELT_BUFFERED asks for buffered output; read at every call.
bool BufferedOutputRequested();

// The capacity of a new connection's buffer: the larger of the buffer count
// times the block unit and the record length plus room for a terminator.
// False when it does not fit in a size_t.
bool BufferCapacity(const IoSettings& settings, uint32_t record_length,
                    size_t* capacity);
