// diag/message_catalogue.cc
// The catalogue itself: one constant table sorted by number, searched by
// halves. Texts are the program's own and reach users byte for byte.
#include "diag/message_catalogue.h"

#include <cstddef>
#include <iterator>

#include "diag/message_numbers.h"

namespace {

// Keep the entries in ascending order of number, whatever their subject. Callers pass arguments by
// position, so the placeholders' order and types are part of the contract: {10, "/w/input.txt"}
// fills "unit %d, file %s". The severity steers control as well. MsgAbortEvent is Error so that
// IssueDiagnostic returns to the console-event thread, which then ends the process with the
// event's status; as Severe it would end with the message number instead.
constexpr MessageEntry MessageCatalogue[] = {
    {MsgInternalCheck, Severity::Severe,
     "internal consistency check failure, file %s, line %d"},
    {MsgPermissionDenied, Severity::Severe,
     "permission to access file denied, unit %d, file %s"},
    {MsgCannotOverwrite, Severity::Severe,
     "cannot overwrite existing file, unit %d, file %s"},
    {MsgEndOfFile, Severity::Severe,
     "end-of-file during read, unit %d, file %s"},
    {MsgCloseError, Severity::Severe, "CLOSE error, unit %d, file %s"},
    {MsgFileNotFound, Severity::Severe, "file not found, unit %d, file %s"},
    {MsgOpenFailure, Severity::Severe, "open failure, unit %d, file %s"},
    {MsgWriteError, Severity::Severe, "error during write, unit %d, file %s"},
    {MsgReadError, Severity::Severe, "error during read, unit %d, file %s"},
    {MsgInsufficientMemory, Severity::Severe, "insufficient virtual memory"},
    {MsgNoSuchDevice, Severity::Severe, "no such device, unit %d, file %s"},
    {MsgFileNameError, Severity::Severe,
     "file name specification error, unit %d, file %s"},
    {MsgWriteReadOnly, Severity::Severe,
     "write to READONLY file, unit %d, file %s"},
    {MsgListSyntax, Severity::Severe,
     "list-directed I/O syntax error, unit %d, file %s"},
    {MsgInputConversion, Severity::Severe,
     "input conversion error, unit %d, file %s"},
    {MsgFloatInvalid, Severity::Error, "floating invalid"},
    {MsgOutputOverflow, Severity::Severe,
     "output statement overflows record, unit %d, file %s"},
    {MsgFloatOverflow, Severity::Error, "floating overflow"},
    {MsgFloatDivideByZero, Severity::Error, "floating divide by zero"},
    {MsgFloatUnderflow, Severity::Error, "floating underflow"},
    {MsgTerminatorSyntax, Severity::Warning,
     "TSL_FMT_TERMINATOR environment variable has erroneous syntax and is "
     "ignored"},
    {MsgBufferAllocation, Severity::Severe,
     "cannot allocate memory for the file buffer - out of memory, unit %d, "
     "file %s"},
    {MsgRecordLengthSyntax, Severity::Severe,
     "VELT_FMT_RECL environment variable has erroneous syntax"},
    {MsgBlockSizeSyntax, Severity::Severe,
     "VELT_BLOCKSIZE environment variable has erroneous syntax"},
    {MsgBufferCountSyntax, Severity::Severe,
     "VELT_BUFFERCOUNT environment variable has erroneous syntax"},
    {MsgStlFormSyntax, Severity::Warning,
     "TESSEL_STL environment variable is not text, exact or binary and is "
     "ignored"},
    {MsgBinaryNeedsRegularFile, Severity::Severe,
     "binary output needs a regular file, not a pipe or device, unit %d, "
     "file %s"},
    {MsgStandardOutputWriteError, Severity::Severe,
     "error during write of the %s to standard output"},
    {MsgFloatInexact, Severity::Error, "floating inexact"},
    {MsgAccessViolation, Severity::Severe,
     "Program Exception - access violation"},
    {MsgMisalignment, Severity::Severe,
     "Program Exception - datatype misalignment"},
    {MsgBreakpoint, Severity::Severe, "Program Exception - breakpoint"},
    {MsgSingleStep, Severity::Severe, "Program Exception - single step"},
    {MsgArrayBounds, Severity::Severe,
     "Program Exception - array bounds exceeded"},
    {MsgDenormalOperand, Severity::Severe,
     "Program Exception - denormal floating-point operand"},
    {MsgFloatStackCheck, Severity::Severe,
     "Program Exception - floating stack check"},
    {MsgIntegerDivideByZero, Severity::Severe,
     "Program Exception - integer divide by zero"},
    {MsgIntegerOverflow, Severity::Severe,
     "Program Exception - integer overflow"},
    {MsgPrivilegedInstruction, Severity::Severe,
     "Program Exception - privileged instruction"},
    {MsgInPageError, Severity::Severe, "Program Exception - in page error"},
    {MsgIllegalInstruction, Severity::Severe,
     "Program Exception - illegal instruction"},
    {MsgNoncontinuable, Severity::Severe,
     "Program Exception - noncontinuable exception"},
    {MsgStackOverflow, Severity::Severe, "Program Exception - stack overflow"},
    {MsgInvalidDisposition, Severity::Severe,
     "Program Exception - invalid disposition"},
    {MsgOtherException, Severity::Severe,
     "Program Exception - exception code = 0x%lx (%ld)"},
    {MsgAbortEvent, Severity::Error, "program aborting due to %s event"},
    // A step of the start-up that failed; the run goes on without it.
    {MsgStartUpStepFailed, Severity::Warning, "start-up could not %s"},
    // Faults of a drawing read by its entities that no file message names.
    {MsgBlockInsertsItself, Severity::Severe,
     "block inserts itself, unit %d, file %s"},
    {MsgUndefinedBlock, Severity::Severe, "undefined block, unit %d, file %s"},
    {MsgBinaryDrawing, Severity::Severe,
     "binary DXF drawing not supported, unit %d, file %s"},
    {MsgPrefixNone, Severity::TextOnly, "tessel: "},
    {MsgPrefixInfo, Severity::TextOnly, "tessel: info (%i): "},
    {MsgPrefixWarning, Severity::TextOnly, "tessel: warning (%i): "},
    {MsgPrefixError, Severity::TextOnly, "tessel: error (%i): "},
    {MsgPrefixSevere, Severity::TextOnly, "tessel: severe (%i): "},
    {MsgPrefixWord, Severity::TextOnly, "tessel"},
    {MsgNotFound, Severity::TextOnly, "Message not found"},
    {MsgNoReportMemory, Severity::TextOnly,
     "no memory left for the text of message #%d"},
    {MsgNoSystemText, Severity::TextOnly,
     "FormatMessage failed for sysmem message number %i"},
};

// Compares each entry with its predecessor, starting at index 1 so that i - 1 stays inside the
// table. It is constexpr so that the compiler can run it over the table.
constexpr bool StrictlyAscending() {
  for (size_t i = 1; i < std::size(MessageCatalogue); ++i) {
    // Equal numbers fail as well as descending ones: with 24 entered twice, the halving alone
    // would decide which text is found, and the other could not be reached.
    if (MessageCatalogue[i - 1].number >= MessageCatalogue[i].number) {
      return false;
    }
  }
  return true;
}
// An entry put in the wrong place stops the build here. Without the check the search could walk
// past it at run time and report a message that exists as not found.
static_assert(StrictlyAscending(), "the search needs the numbers in order");

}  // namespace

// Searches the half-open range from low up to but not including high. Throughout, every entry
// before low has a smaller number than the one sought, and every entry from high on a larger one.
// It reads constant data only and neither allocates nor locks, which a report made from a fault
// handler relies on.
const MessageEntry* FindMessage(int number) {
  size_t low = 0;
  size_t high = std::size(MessageCatalogue);
  while (low < high) {
    // The division rounds down, so middle is below high and a valid index: low 4 and high 7 give
    // 5, low 6 and high 7 give 6. Taking half of the difference also keeps the sum from
    // overflowing.
    size_t middle = low + (high - low) / 2;
    const MessageEntry& entry = MessageCatalogue[middle];
    // The address is that of the table's own entry, so the caller has nothing to free and may keep
    // the pointer.
    if (entry.number == number) return &entry;
    if (entry.number < number) {
      // The entry at middle has been ruled out and must leave the range. With low = middle, a
      // range of one entry, low 3 and high 4, would give middle 3 again without end.
      low = middle + 1;
    } else {
      // No minus one here, since high is already outside the range. For a number below all entries
      // high sinks to 0 and the loop ends, with no index going below zero.
      high = middle;
    }
  }
  // The range is empty, so the number is not in the table. This is an expected result that callers
  // have to handle: a report of number 123, for instance, goes out as severe with "Message not
  // found".
  return nullptr;
}
