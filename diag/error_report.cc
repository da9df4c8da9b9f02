// PLACEHOLDER until the reports land: prints nothing, ends with the number.
#include "diag/error_report.h"

#include <unistd.h>

#include "diag/run_lifecycle.h"

void IssueDiagnostic(int message, std::initializer_list<ReportArgument>) {
  ExitCleanup();
  _exit(message);
}

void ReportSystemError(int) {}

void IssueExceptionDiagnostic(int message, const void*, std::initializer_list<ReportArgument>) {
  ExitCleanup();
  _exit(message);
}
