// platform/posix_environment.cc
// Reads of the process environment. The environment is not changed by the
// program, so a read from any thread, and from a signal handler, is safe.
// [signal-safe]
#include <cstdlib>

#include "platform/platform.h"

const char* EnvValue(const char* name) { return std::getenv(name); }

bool SwitchValue(const char* value) {
  if (value == nullptr || value[0] == '\0') return false;
  char first = value[0];
  if (first == 't' || first == 'T' || first == 'y' || first == 'Y') return true;
  bool nonzero = false;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (*p != '0') nonzero = true;
  }
  return nonzero;
}

bool EnvSwitch(const char* name) { return SwitchValue(EnvValue(name)); }
