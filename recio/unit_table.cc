// PLACEHOLDER until units land.
#include "recio/unit_table.h"

#include "diag/error_report.h"
#include "diag/message_numbers.h"

const DeviceName DeviceNameTable[17] = {};
void ResolveFileName(const char*, size_t, ResolvedName* out) { out->length = 0; out->text[0] = 0; out->device = nullptr; }
int ConnectUnit(int32_t, const char*, size_t) { return MsgOpenFailure; }
int DisconnectUnit(int32_t) { return 0; }
void CloseAllUnits() {}
UnitConnection* BeginStatement(int32_t) { return nullptr; }
void EndStatement(UnitConnection*) {}
void ReportUnitFailure(int message, int32_t unit) { IssueDiagnostic(message, {unit, ""}); }
