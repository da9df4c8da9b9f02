// PLACEHOLDER until console events land.
#include "diag/console_events.h"

void StartConsoleEventHandling() {}
