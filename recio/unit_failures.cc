// recio/unit_failures.cc
// Reports of a failed statement or connection, with the unit's resolved name
// and the system's code kept for it.
#include "recio/unit_failures.h"

#include <cstring>

#include "diag/error_report.h"
#include "diag/system_error_line.h"
#include "recio/unit_connections.h"
#include "recio/unit_table.h"

// Keeps the name and system code of the latest remembered failure, so a unit without a table entry
// can still be reported by name. A report looks in the table first, then here, and otherwise gives
// an empty name.
FailedConnection LastFailedConnection;

void RememberFailure(int32_t unit, const char* name, int system_error) {
  LastFailedConnection.valid = true;
  LastFailedConnection.unit = unit;
  LastFailedConnection.system_error = system_error;
  // A name of FileNameLimit characters or more is cut there and gets no terminator from strncpy,
  // so the next line stores one.
  std::strncpy(LastFailedConnection.file_name, name, FileNameLimit);
  LastFailedConnection.file_name[FileNameLimit] = '\0';
}

void ReportNamedFailure(int message, int32_t unit, const char* name,
                        int* system_error, const char* detail) {
  if (*system_error != 0) {
    // Cleared before anything is reported, so a later report cannot print this code again.
    int code = *system_error;
    *system_error = 0;
    ReportSystemError(code);
  }
  IssueDiagnostic(message, {unit, name}, detail);
}

void ReportUnitFailure(int message, int32_t unit, const char* detail) {
  if (UnitConnection* c = FindConnection(unit)) {
    ReportNamedFailure(message, unit, c->file_name, &c->last_system_error,
                       detail);
    return;
  }
  if (LastFailedConnection.valid && LastFailedConnection.unit == unit) {
    ReportNamedFailure(message, unit, LastFailedConnection.file_name,
                       &LastFailedConnection.system_error, detail);
    return;
  }
  int none = 0;
  ReportNamedFailure(message, unit, "", &none, detail);
}
