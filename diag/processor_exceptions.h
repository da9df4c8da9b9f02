// diag/processor_exceptions.h
// Processor exceptions (faults delivered as signals) turned into severe
// reports, and the exception record block that holds the one in hand.
#pragma once

// Creates the exception record block and installs the fault handlers on an
// alternate signal stack. Called once by StartUp.
void InstallProcessorExceptionHandling();

// Releases the exception record block. Called by ExitCleanup.
void ReleaseExceptionRecord();

// True while an exception is being reported whose resume flag is set: a
// severe report then returns to the handler instead of ending the process.
// [signal-safe]
bool ResumeAfterReport();
