// PLACEHOLDER until records land.
#include "recio/records.h"

#include "diag/message_numbers.h"

int ReadRecord(UnitConnection&, bool, const char**, size_t*) { return MsgEndOfFile; }
void StartOutputRecord(UnitConnection&) {}
int GrowRecordArea(UnitConnection&, size_t) { return MsgInsufficientMemory; }
int WriteRecord(UnitConnection&, const char*, size_t) { return MsgWriteError; }
