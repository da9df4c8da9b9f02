// diag/broken_rule.cc
// Message 8 for a broken internal rule. No state of its own.
#include "diag/broken_rule.h"

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "platform/platform.h"

int ReportBrokenRule(std::source_location where) {
  IssueDiagnostic(MsgInternalCheck, {FileNamePart(where.file_name()),
                                     static_cast<int>(where.line())});
  return MsgInternalCheck;
}
