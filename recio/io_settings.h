// recio/io_settings.h
// Run-wide record settings, read once at start-up on the main thread and
// only read afterwards. Until the environment sets them, the defaults hold.
#pragma once

#include <cstddef>
#include <cstdint>

struct IoSettings {
  // 0: records grow without limit past the default length.
  uint32_t fixed_record_length = 0;
  // The block unit of a record buffer and how many blocks it holds.
  size_t block_unit = 8192;
  size_t buffer_count = 1;
  // The largest single system transfer.
  size_t transfer_limit = 131072;
};

// The settings in force; written by ReadIoSettings only.
extern IoSettings RunIoSettings;

// Reads the run-wide settings. Called once by main after StartUp.
void ReadIoSettings();
