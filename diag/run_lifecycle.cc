// diag/run_lifecycle.cc
// The start-up and the finish of the run. Its statics (run_lifecycle.h): the
// claim on the end of the process and the "finish done" flag, written by
// whichever thread ends the run (the conversion's, the console-event thread,
// a fault handler), and the unit closer, written once by the record layer on
// the conversion's thread.
#include "diag/run_lifecycle.h"

#include "diag/console_events.h"
#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "diag/processor_exceptions.h"
#include "diag/system_error_line.h"
#include "platform/platform.h"

std::atomic<long> ProcessEndOwner{0};
std::atomic<bool> CleanupStarted{false};
std::atomic<void (*)()> UnitCloser{nullptr};

namespace {

// Read at start-up and deliberately without effect: this system shows no
// error dialog boxes of its own (critical errors, faults, files that cannot
// be opened all come back as errors or signals), so there is nothing to turn
// off.
void ReadErrorDialogSwitch() {
  static_cast<void>(EnvSwitch("TSL_NOERROR_DIALOGS"));
}

// A start-up step that failed with error: the system's text, then a warning
// that names the step; the run goes on without it.
void ReportStartUpStep(int error, const char* step) {
  if (error == 0) return;
  ReportSystemError(error);
  IssueDiagnostic(MsgStartUpStepFailed, {step});
}

}  // namespace

void StartUp() {
  // Both come before anything else: a file opened while a standard stream is
  // closed would take its number and receive the reports, and an event sent
  // before the block would end the run without them.
  int streams = OpenStandardDescriptors();
  int events = BlockConsoleEventsAtStartUp();
  int faults = InstallProcessorExceptionHandling();
  int thread = StartConsoleEventThread();
  ReportStartUpStep(streams,
                    "open the null device on a closed standard stream");
  ReportStartUpStep(events, "block the console events");
  ReportStartUpStep(faults, "install the processor-exception handlers");
  ReportStartUpStep(thread, "start the console-event thread");
  ReadErrorDialogSwitch();
  MaskFloatingPointExceptions();
  // A write to a pipe whose reader has gone, or past a batch job's file-size
  // limit, must fail and be reported (38 with the system's text), not kill
  // the process without a word.
  IgnoreWriteFailureSignals();
}

void ClaimProcessEnd() {
  long self = CurrentThreadId();
  long owner = 0;
  if (ProcessEndOwner.compare_exchange_strong(owner, self) || owner == self) {
    return;
  }
  // Another exit path came first and will end the process with its status.
  WaitForever();
}

bool EndingOnThisThread() {
  return ProcessEndOwner.load() == CurrentThreadId();
}

int ExitCleanup() {
  ClaimProcessEnd();
  // A failure reported while the units close comes back here on the same
  // thread: the finish is not started twice.
  if (CleanupStarted.exchange(true)) return 0;
  ReleaseExceptionRecord();
  void (*close_all_units)() = UnitCloser.load();
  if (close_all_units != nullptr) close_all_units();
  return 0;
}

void InstallUnitCloser(void (*close_all_units)()) {
  UnitCloser.store(close_all_units);
}
