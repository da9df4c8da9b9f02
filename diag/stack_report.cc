// PLACEHOLDER until the stack report lands: appends nothing.
#include "diag/stack_report.h"

size_t AppendStackReport(char*, size_t, const void*) { return 0; }
