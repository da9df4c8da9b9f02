// main.cc
// The program: start-up, the conversion, the finish. Arguments are ignored.
#include "convert/conversion_run.h"
#include "diag/run_lifecycle.h"
#include "recio/io_settings.h"

int main() {
  StartUp();
  ReadIoSettings();
  ConvertDrawing();
  return ExitCleanup();
}
