// diag/processor_exceptions.cc
// The fault handler: it leaves the fault to the system when asked to, and
// otherwise records it in the exception record block and issues its report.
// Everything here but the install runs inside the signal handler: no
// allocation and no lock the interrupted code may hold. The statics are
// declared in processor_exceptions.h.
#include "diag/processor_exceptions.h"

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "diag/run_lifecycle.h"
#include "diag/stack_report.h"

ExceptionRecordBlock ExceptionRecord = {};
std::atomic<int> ExceptionMessageInHand{0};
std::atomic<bool> ExceptionHandlingInstalled{false};

namespace {

struct ExceptionMessage {
  FaultKind kind;
  MessageNumber message;
};

constexpr ExceptionMessage ExceptionMessages[] = {
    {FaultKind::AccessViolation, MsgAccessViolation},
    {FaultKind::StackOverflow, MsgStackOverflow},
    {FaultKind::Misalignment, MsgMisalignment},
    {FaultKind::InPageError, MsgInPageError},
    {FaultKind::IllegalInstruction, MsgIllegalInstruction},
    {FaultKind::PrivilegedInstruction, MsgPrivilegedInstruction},
    {FaultKind::IntegerDivideByZero, MsgIntegerDivideByZero},
    {FaultKind::IntegerOverflow, MsgIntegerOverflow},
    {FaultKind::FloatDivideByZero, MsgFloatDivideByZero},
    {FaultKind::FloatOverflow, MsgFloatOverflow},
    {FaultKind::FloatUnderflow, MsgFloatUnderflow},
    {FaultKind::FloatInexact, MsgFloatInexact},
    {FaultKind::FloatInvalid, MsgFloatInvalid},
    {FaultKind::FloatSubscriptRange, MsgArrayBounds},
    {FaultKind::Breakpoint, MsgBreakpoint},
    {FaultKind::SingleStep, MsgSingleStep},
};

bool IgnoreExceptions() { return EnvSwitch("TSL_IGNORE_EXCEPTIONS"); }

void EmptyRecord() {
  ExceptionRecord.in_hand = false;
  ExceptionRecord.current = {};
  ExceptionRecord.resume = false;
}

void HandleProcessorException(const FaultEvent& event) {
  if (event.sent && EndingOnThisThread()) {
    // The run is already ending on this thread, with its own report and
    // status: a fault signal another process sends now changes neither, and
    // returning lets that end go on.
    return;
  }
  int earlier = ExceptionMessageInHand.load();
  if (earlier != 0) {
    // Faulted again while reporting: the first report may be half done and
    // cannot be trusted to finish; its number is still the right status.
    EndProcess(earlier);
  }
  if (IgnoreExceptions()) {
    LeaveFaultToSystem(event);
    return;
  }
  int message = ExceptionMessageFor(event.kind);
  // Only a debugger that is really there takes the exception over: the
  // variable that says one is (TSL__IS_DEBUGGER_PRESENT) must not turn a
  // numbered exit into death by a signal.
  bool pass_on = TracerAttached();
  if (pass_on && message == MsgBreakpoint) {
    LeaveFaultToSystem(event);
    return;
  }
  ExceptionMessageInHand.store(message);
  ExceptionRecord.current = event;
  ExceptionRecord.in_hand = true;
  ExceptionRecord.resume = pass_on;
  if (message == MsgOtherException) {
    long code = event.signal;
    IssueExceptionDiagnostic(message, event.context, {code, code});
  } else {
    IssueExceptionDiagnostic(message, event.context);
  }
  if (ExceptionRecord.resume) {
    // The report is out; the debugger gets the exception next.
    EmptyRecord();
    ExceptionMessageInHand.store(0);
    LeaveFaultToSystem(event);
    return;
  }
  // Only a message of lower severity comes back here (the floating-point
  // ones): returning would run the faulting instruction again, so the run
  // ends with the message's number all the same.
  ExitCleanup();
  EndProcess(message);
}

}  // namespace

int InstallProcessorExceptionHandling() {
  if (ExceptionHandlingInstalled.exchange(true)) return 0;
  EmptyRecord();
  PrepareStackReport();
  return InstallFaultHandler(HandleProcessorException);
}

bool FaultInHand() { return ExceptionMessageInHand.load() != 0; }

void ReleaseExceptionRecord() { EmptyRecord(); }

bool ResumeAfterReport() {
  return ExceptionRecord.in_hand && ExceptionRecord.resume;
}

int ExceptionMessageFor(FaultKind kind) {
  for (const ExceptionMessage& entry : ExceptionMessages) {
    if (entry.kind == kind) return entry.message;
  }
  return MsgOtherException;
}
