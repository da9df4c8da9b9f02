// diag/console_events.h
// Console events: interrupt, quit and hang-up, taken on a thread of their own.
// The thread reports message 200, runs ExitCleanup and ends the process with
// the event's status (0, 1 or 2). Nothing runs inside a signal handler.
#pragma once

// The name the console-event thread carries where the system lists threads;
// its presence tells a watcher that start-up has installed its handlers.
inline constexpr char ConsoleEventThreadName[] = "console-events";

// How many events are blocked and so left to the thread. Written once by
// BlockConsoleEventsAtStartUp, on the main thread before the thread starts.
extern int BlockedConsoleEvents;

// Blocks the three events in the calling thread (the main thread, before any
// other thread exists, so every later thread inherits the block), leaving out
// any the parent set to be ignored: from here on an event stays pending until
// the thread takes it. 0 or an errno value. Called once by StartUp, right after
// the standard descriptors are made sure to be open.
int BlockConsoleEventsAtStartUp();

// Starts the console-event thread, whose first act is to wait for an event.
// Without it the blocked events are given back to the system's defaults.
// 0 or an errno value. Called once by StartUp, after the block.
int StartConsoleEventThread();
