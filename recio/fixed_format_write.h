// recio/fixed_format_write.h
// Formatted write statements: constant format descriptions, the items of one
// statement, and the E field. Each statement builds exactly one record in the
// unit's record buffer and hands it to WriteRecord.
#pragma once

#include <cstddef>
#include <cstdint>
