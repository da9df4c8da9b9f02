// PLACEHOLDER until the start-up and finish land.
#include "diag/run_lifecycle.h"

namespace {
void (*unit_closer)() = nullptr;
bool finished = false;
}  // namespace

void StartUp() {}

int ExitCleanup() {
  if (finished) return 0;
  finished = true;
  if (unit_closer != nullptr) unit_closer();
  return 0;
}

void InstallUnitCloser(void (*close_all_units)()) { unit_closer = close_all_units; }
