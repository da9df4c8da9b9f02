// diag/error_stream_redirect.cc
// The one reopening of the standard error stream on VELT0's file, claimed by
// the first thread to report. Reached from the fault handler. [signal-safe]
#include "diag/error_stream_redirect.h"

#include "platform/platform.h"

std::atomic<long> ErrorStreamRedirect{0};

namespace {

const char* RedirectFileName() { return EnvValue("VELT0"); }

}  // namespace

void RedirectStandardErrorOnce() {
  if (ErrorStreamRedirect.load() == ErrorStreamRedirected) return;
  long self = CurrentThreadId();
  long state = 0;
  if (ErrorStreamRedirect.compare_exchange_strong(state, self)) {
    const char* path = RedirectFileName();
    if (path != nullptr && path[0] != '\0') {
      ReopenStandardErrorForAppending(path);
    }
    ErrorStreamRedirect.store(ErrorStreamRedirected);
    return;
  }
  while (state != ErrorStreamRedirected && state != self) {
    YieldThread();
    state = ErrorStreamRedirect.load();
  }
}
