// diag/console_events.h
// Console events: interrupt, quit and hang-up, taken on a thread of their own.
// The thread reports message 200, runs ExitCleanup and ends the process with
// the event's status (0, 1 or 2). Nothing runs inside a signal handler.
#pragma once

// Blocks the three events in the calling thread (the main thread, before any
// other thread exists, so every later thread inherits the block), leaving out
// any the parent set to be ignored, and starts the console-event thread.
// Called once by StartUp.
void StartConsoleEventHandling();
