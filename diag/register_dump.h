// diag/register_dump.h
// The verbose stack report's dump of a signal's saved registers, group by
// group. No state.
#pragma once

#include "diag/stack_text.h"

// Adds the dump's title and the registers of context (a signal's saved
// context) to text. [signal-safe]
void AddRegisterDump(const void* context, StackText& text);
