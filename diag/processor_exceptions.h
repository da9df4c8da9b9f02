// diag/processor_exceptions.h
// Processor exceptions (faults delivered as signals) turned into severe
// reports, and the exception record block that holds the one in hand. The
// block is static storage written only by the fault handler, on the thread
// that faulted; start-up creates it and ExitCleanup releases it.
#pragma once

#include <atomic>

#include "platform/platform.h"

// The exception record block. Written only by the fault handler on the
// thread that faulted, emptied by start-up and ExitCleanup.
struct ExceptionRecordBlock {
  // The exception in hand; its context lives on the signal stack, so the
  // record is emptied before the handler returns.
  bool in_hand;
  FaultEvent current;
  // Set while an exception is reported that goes on to a debugger.
  bool resume;
};
extern ExceptionRecordBlock ExceptionRecord;

// The message of the exception being reported, 0 when none is: a fault
// during that report must not start another one. Written by the fault
// handler.
extern std::atomic<int> ExceptionMessageInHand;

// Set by the first InstallProcessorExceptionHandling.
extern std::atomic<bool> ExceptionHandlingInstalled;

// Creates the exception record block, makes the stack walk ready and installs
// the fault handlers on an alternate signal stack. Called once by StartUp on
// the main thread; a second call does nothing and returns 0. 0, or the errno
// value of the first step that failed (the steps after it are still taken).
int InstallProcessorExceptionHandling();

// True while a processor exception is being reported or ends the run: every
// report then comes from static storage and allocates nothing, the report of
// a unit that fails to close on the way out included. [signal-safe]
bool FaultInHand();

// Releases the exception record block. Called by ExitCleanup. [signal-safe]
void ReleaseExceptionRecord();

// True while an exception is being reported whose resume flag is set (under
// a debugger): a severe report then returns to the handler, which passes the
// exception on, instead of ending the process. [signal-safe]
bool ResumeAfterReport();

// The message a fault of kind is reported with: 157 to 172, or a
// floating-point message (65, 72, 73, 74, 140). [signal-safe]
int ExceptionMessageFor(FaultKind kind);
