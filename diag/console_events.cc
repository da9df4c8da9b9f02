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
  // The report goes where the conversion's reports go, a standard error
  // stream reopened on a file included; the units are taken over one by one
  // as they close.
  static_cast<void>(AdoptDescriptor(
      CurrentPlatform().StandardDescriptor(StandardStream::Error)));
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
  if (result != 0) {
    UnblockConsoleEvents();
    return result;
  }
  // The conversion's writes then skip the locking that a table shared with
  // this thread costs each of them; where the system cannot hand the files
  // over later, the table stays shared and nothing else changes.
  static_cast<void>(KeepDescriptorTablePrivate());
  return 0;
}
