// recio/file_names.cc
// From a unit's name value to the name that is opened and printed: trimming,
// the reserved device names, and the absolute form of every other name.
// Constant data and pure functions apart from reading the current directory.
#include "recio/file_names.h"

#include <cstring>

#include "platform/platform.h"
#include "recio/unit_table.h"

// The console names open the controlling terminal when the process has no
// such standard stream. The printer, serial and auxiliary names open nothing:
// a batch job must never wait on or write to hardware, so they fail as a
// missing device does.
const DeviceName DeviceNameTable[17] = {
    {"CON", DeviceTarget::StandardOutput, true, "/dev/tty"},
    {"USER", DeviceTarget::StandardOutput, false, "/dev/tty"},
    {"CONOUT$", DeviceTarget::StandardOutput, false, "/dev/tty"},
    {"CONIN$", DeviceTarget::StandardInput, false, "/dev/tty"},
    {"ERR", DeviceTarget::StandardError, false, "/dev/tty"},
    {"PRN", DeviceTarget::Device, true, nullptr},
    {"COM1", DeviceTarget::Device, true, nullptr},
    {"COM2", DeviceTarget::Device, true, nullptr},
    {"COM3", DeviceTarget::Device, true, nullptr},
    {"COM4", DeviceTarget::Device, true, nullptr},
    {"LPT1", DeviceTarget::Device, false, nullptr},
    {"LPT2", DeviceTarget::Device, false, nullptr},
    {"LPT3", DeviceTarget::Device, false, nullptr},
    {"LPT4", DeviceTarget::Device, false, nullptr},
    {"NUL", DeviceTarget::Device, true, "/dev/null"},
    {"AUX", DeviceTarget::Device, true, nullptr},
    {"LINE", DeviceTarget::Device, false, nullptr},
};

namespace {

// Room for the longest current directory the system gives, a slash and the
// longest name value.
constexpr size_t CurrentDirectoryLimit = 4096;
constexpr size_t WorkLimit = CurrentDirectoryLimit + 1 + FileNameLimit + 1;

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The device entry that name (n bytes) selects, or nullptr. *base_length
// receives the length of the part before the last ".".
const DeviceName* FindDevice(const char* name, size_t n, size_t* base_length) {
  size_t base = n;
  bool has_extension = false;
  for (size_t i = n; i > 0; --i) {
    if (name[i - 1] == '.') {
      base = i - 1;
      has_extension = i < n;
      break;
    }
  }
  *base_length = base;
  if (base != 3 && base != 4 && base != 6 && base != 7) return nullptr;
  for (const DeviceName& entry : DeviceNameTable) {
    if (std::strlen(entry.name) != base) continue;
    if (!EqualIgnoringCase(name, entry.name, base)) continue;
    if (has_extension && !entry.with_extension) return nullptr;
    return &entry;
  }
  return nullptr;
}

// Folds "." and ".." out of the absolute path in (n bytes), without looking
// at the file system, into out (room for n + 2 bytes). Returns its length.
size_t FoldPath(const char* in, size_t n, char* out) {
  size_t length = 0;
  size_t i = 0;
  while (i < n) {
    while (i < n && in[i] == '/') ++i;
    size_t start = i;
    while (i < n && in[i] != '/') ++i;
    size_t part = i - start;
    if (part == 0 || (part == 1 && in[start] == '.')) continue;
    if (part == 2 && in[start] == '.' && in[start + 1] == '.') {
      while (length > 0 && out[length - 1] != '/') --length;
      if (length > 0) --length;
      continue;
    }
    out[length++] = '/';
    std::memcpy(out + length, in + start, part);
    length += part;
  }
  if (length == 0) out[length++] = '/';
  // "dir/" must still name a directory, not a file called dir.
  if (n > 0 && in[n - 1] == '/' && out[length - 1] != '/') out[length++] = '/';
  return length;
}

void SetText(ResolvedName* out, const char* text, size_t n) {
  std::memcpy(out->text, text, n);
  out->text[n] = '\0';
  out->length = n;
}

}  // namespace

void ResolveFileName(const char* name, size_t length, ResolvedName* out) {
  out->device = nullptr;
  if (length > FileNameLimit) length = FileNameLimit;
  size_t begin = 0;
  while (begin < length && name[begin] == ' ') ++begin;
  // The system sees the name only up to its first NUL; what follows never
  // reaches the open, so it is not shown in reports either.
  size_t end = begin;
  while (end < length && name[end] != '\0') ++end;
  while (end > begin && name[end - 1] == ' ') --end;
  const char* given = name + begin;
  size_t n = end - begin;

  size_t base_length = 0;
  if (const DeviceName* device = FindDevice(given, n, &base_length)) {
    out->device = device;
    SetText(out, given, base_length);
    return;
  }
  // An empty name goes to the open as it is, which refuses it.
  if (n == 0) {
    SetText(out, given, 0);
    return;
  }

  char work[WorkLimit];
  size_t work_length = 0;
  if (given[0] != '/') {
    if (CurrentPlatform().CurrentDirectory(work, CurrentDirectoryLimit + 1) !=
        0) {
      SetText(out, given, n);
      return;
    }
    work_length = std::strlen(work);
    work[work_length++] = '/';
  }
  std::memcpy(work + work_length, given, n);
  work_length += n;

  char folded[WorkLimit + 2];
  size_t folded_length = FoldPath(work, work_length, folded);
  if (folded_length > FileNameLimit) {
    SetText(out, given, n);
    return;
  }
  SetText(out, folded, folded_length);
}
