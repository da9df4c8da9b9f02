// diag/broken_rule.h
// The report of a broken internal rule: message 8, naming the source file
// and line of the code that found the rule broken. Any layer above this one
// reports such a fault through here, from any thread.
#pragma once

#include <source_location>

// Issues message 8 (severe) with the file name of where (no folder: a source
// module name, the same whichever folder the build ran in) and its line. The
// default is the caller's own position. Returns only when a severe report
// does (a fault in hand, resumed under a debugger), with MsgInternalCheck for
// the caller to pass on.
int ReportBrokenRule(
    std::source_location where = std::source_location::current());
