// platform/posix_faults.h
// What the fault signal handler reads: the main thread's stack limit, the
// page size and the processor-exception handler. Written once by
// InstallFaultHandler on the main thread before any fault can arrive, and
// only read by the signal handler afterwards. Used by the fault signals only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The lowest address the main thread's stack may grow to, as far as start-up
// could tell (0 when it could not), and how far above it the true one may
// lie.
extern uintptr_t MainStackLimit;
extern uintptr_t MainStackLimitSlack;
extern uintptr_t PageSize;
// The handler the fault signals are passed to, nullptr before the install.
extern FaultHandler InstalledFaultHandler;
