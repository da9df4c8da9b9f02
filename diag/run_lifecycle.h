// diag/run_lifecycle.h
// The start-up and the finish of the run. StartUp runs once on the main
// thread before the conversion; ExitCleanup runs once per process, on
// whichever exit path comes first (normal end, severe report, console event).
#pragma once

#include <atomic>

// The thread id that claimed the end of the process, 0 while none did.
// Written by ClaimProcessEnd on whichever thread ends the run.
extern std::atomic<long> ProcessEndOwner;
// Set by the first ExitCleanup, on the thread that ends the run.
extern std::atomic<bool> CleanupStarted;
// Closes every unit; written once by InstallUnitCloser (the record layer, on
// the conversion's thread), nullptr until a unit was connected.
extern std::atomic<void (*)()> UnitCloser;

// Start-up in order: descriptors 0, 1 and 2 made sure to be open (before
// anything opens a file), the console events blocked (from here on none is
// lost), the exception record block and the processor-exception handlers
// (before anything that could fault), the console-event thread; then a
// warning for each of these four steps that failed (message 202, after the
// system's text for its code), and the run goes on without it; then the
// error-dialog switch, the floating-point status cleared and every
// floating-point exception masked, the signals that would kill a failing
// write ignored. The record layer's run-wide settings are read right after
// it (main).
void StartUp();

// The run-time finish: releases the exception record block and, when a unit
// was ever connected, disconnects every unit still connected through the
// closer the record layer installed. Runs at most once: a second call returns
// at once. It first claims the end of the process (ClaimProcessEnd), so a
// call from another thread than the one ending the process never returns.
// Returns the process status, 0. [signal-safe, with the installed closer]
int ExitCleanup();

// Claims the end of the process for the calling thread: the first exit path
// (normal end, severe report, console event) wins. Returns on the thread that
// holds the claim, at once when it already did; any other thread blocks for
// good, so that it never ends the process with its own status. [signal-safe]
void ClaimProcessEnd();

// True when the calling thread has claimed the end of the process: the run is
// ending on it. [signal-safe]
bool EndingOnThisThread();

// Installed by the record layer at its first connection: closes every unit.
// ExitCleanup calls it only when it was installed, from the fault handler
// too, so the closer must be signal-safe.
void InstallUnitCloser(void (*close_all_units)());
