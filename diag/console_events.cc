// diag/console_events.cc
// The console-event thread. It waits for the first event, claims the end of
// the process (a run already ending on another path keeps its own status and
// this thread blocks), reports, closes the units and exits. It handles one
// event only: a second event stays blocked and pending until the exit.
#include "diag/console_events.h"

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "diag/run_lifecycle.h"
#include "diag/stack_report.h"
#include "platform/platform.h"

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
  // The thread is idle until an event comes: it reads the symbols for a
  // later stack report meanwhile. An event that comes first waits for it.
  WarmStackReport();
  ConsoleEvent event = WaitForConsoleEvent();
  ClaimProcessEnd();
  IssueDiagnostic(MsgAbortEvent, {EventName(event)});
  ExitCleanup();
  EndProcess(static_cast<int>(event));
}

}  // namespace

void StartConsoleEventHandling() {
  int blocked = 0;
  if (BlockConsoleEvents(&blocked) != 0 || blocked == 0) return;
  // Without the thread nobody would take the blocked events: leave them to
  // the system's defaults rather than swallow them.
  if (StartDetachedThread(HandleConsoleEvents) != 0) UnblockConsoleEvents();
}
