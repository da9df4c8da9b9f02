// platform/posix_early_events.cc
// Blocks the console events before anything of the program runs: the
// function below stands in the executable's list of functions run before
// its constructors, which in a static program comes right after the C
// library's own set-up. A program takes it in by naming
// ConsoleEventsBlockedFirst to the linker (tessel_program_link); the test
// binaries, which handle these signals themselves, do not. No state: the
// start-up blocks the same signals again, to the same effect, and reports a
// failure then.
#include "platform/platform.h"

namespace {

void BlockBeforeConstructors(int, char**, char**) {
  int count = 0;
  static_cast<void>(BlockConsoleEvents(&count));
}

}  // namespace

// The entry itself, under the name the link asks for.
extern "C" {
[[gnu::used, gnu::section(".preinit_array")]] void (*ConsoleEventsBlockedFirst)(
    int, char**, char**) = BlockBeforeConstructors;
}
