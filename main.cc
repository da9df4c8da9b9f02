// main.cc
// The program: start-up, the answer to --help or --version, or the
// conversion; the finish. Any other arguments are ignored.
#include "convert/conversion_run.h"
#include "convert/information_request.h"
#include "convert/stl_form.h"
#include "diag/run_lifecycle.h"
#include "platform/platform.h"
#include "recio/io_settings.h"

int main(int argc, char** argv) {
  StartUp();
  AnswerInformationRequest(argc, argv);
  ReadIoSettings();
  ReadStlForm();
  ConvertDrawing();
  // Ends through the platform like every other exit path: the console-event
  // thread may still be running, and nothing needs static destruction.
  EndProcess(ExitCleanup());
}
