// recio/file_names.h
// Names of units resolved into what is opened and reported: device names
// recognised, other names made absolute. Pure apart from the current
// directory's look-up.
#pragma once

#include <cstddef>

#include "recio/unit_table.h"

// Device names and what a connection to them becomes.
enum class DeviceTarget {
  StandardInput,
  StandardOutput,
  StandardError,
  Device
};
struct DeviceName {
  const char* name;
  DeviceTarget target;
  // Still a device name when the name has an extension.
  bool with_extension;
  // What the name opens on this system when it is not a standard stream
  // (the console names: the controlling terminal); nullptr for the names
  // that open nothing and fail as a missing device (42).
  const char* system_path;
};
extern const DeviceName DeviceNameTable[17];

// The outcome of name resolution: the name to open and print, and the device
// entry when it is a device name (nullptr otherwise).
struct ResolvedName {
  char text[FileNameLimit + 1];
  size_t length;
  const DeviceName* device;
};

// Resolves a unit's name value (its first 256 bytes): leading blanks
// skipped, the name ended at its first NUL, trailing blanks dropped; device
// names recognised and cut to their base part; any other non-empty name made
// absolute from the current directory (lexically: "." and ".." folded, links
// not followed) unless that would be 257 characters or longer.
void ResolveFileName(const char* name, size_t length, ResolvedName* out);
