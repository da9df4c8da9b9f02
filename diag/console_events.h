// diag/console_events.h
// Console events: interrupt, quit and hang-up, taken on a thread of their own.
// The thread reports message 200, runs ExitCleanup and ends the process.
#pragma once

// Starts the console-event thread. Called once by StartUp on the main thread
// before any other thread exists.
void StartConsoleEventHandling();
