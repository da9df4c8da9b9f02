// diag/console_events.cc
// The console-event thread. It waits for the first event, claims the end of
// the process (a run already ending on another path keeps its own status and
// this thread blocks), reports, closes the units and exits. It handles one
// event only: a second event stays blocked and pending until the exit. The
// count of blocked events (console_events.h) is its only static.
#include "diag/console_events.h"

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "diag/run_lifecycle.h"
#include "platform/platform.h"

int BlockedConsoleEvents = 0;

namespace {

const char* EventName(ConsoleEvent event) {
  switch (event) {
    case ConsoleEvent::ControlC:
      return "control-C";
    case ConsoleEvent::ControlBreak:
      return "control-BREAK";
    case ConsoleEvent::WindowClose:
      return "window-CLOSE";
  }
  return "";
}

void HandleConsoleEvents() {
  // Nothing comes before the wait: whatever the report needs (the stack
  // report's debug information) is read when the event is in hand.
  ConsoleEvent event = WaitForConsoleEvent();
  ClaimProcessEnd();
  IssueDiagnostic(MsgAbortEvent, {EventName(event)});
  ExitCleanup();
  EndProcess(static_cast<int>(event));
}

}  // namespace

int BlockConsoleEventsAtStartUp() {
  return BlockConsoleEvents(&BlockedConsoleEvents);
}

int StartConsoleEventThread() {
  if (BlockedConsoleEvents == 0) return 0;
  int result = StartDetachedThread(HandleConsoleEvents, ConsoleEventThreadName);
  // Without the thread nobody would take the blocked events: leave them to
  // the system's defaults rather than swallow them.
  if (result != 0) UnblockConsoleEvents();
  return result;
}
