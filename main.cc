// main.cc
// The program: start-up, the conversion, the finish. Arguments are ignored.
#include "convert/conversion_run.h"
#include "convert/stl_form.h"
#include "diag/run_lifecycle.h"
#include "platform/platform.h"
#include "recio/io_settings.h"

int main() {
  StartUp();
  ReadIoSettings();
  ReadStlForm();
  ConvertDrawing();
  // Ends through the platform like every other exit path: the console-event
  // thread may still be running, and nothing needs static destruction.
  EndProcess(ExitCleanup());
}
