// recio/unit_table.h
// The table of connected units and what is kept per connection. A unit's
// record buffer lives from ConnectUnit to DisconnectUnit. Every statement on a
// unit holds that unit's lock (a UnitHold); the CloseAllUnits of another
// thread or of a fault handler waits for it only a bounded time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "recio/unit_lock.h"

// The terminator that ends a record in the file.
enum class RecordFraming { CrLf, Lf, Cr };

enum class UnitKind {
  RegularFile,
  StandardInput,
  StandardOutput,
  StandardError,
  NamedDevice,
};

// The longest resolved file name kept for a unit.
inline constexpr size_t FileNameLimit = 256;
// The record length when nothing sets one; records may then grow past it.
inline constexpr uint32_t DefaultRecordLength = 132;
// The block unit of a record buffer unless the environment sets another.
inline constexpr size_t DefaultBlockUnit = 8192;
// Room kept after every output record for the longest terminator.
inline constexpr size_t TerminatorRoom = 2;

// Output whose file keeps the count of its items in its own header
// (unformatted_write.h): set before the first byte is written; from then on
// every hand-over of the unit's bytes leaves the count in the file equal to
// the whole items after the header. item_length 0: a unit without a count.
struct ItemCount {
  uint32_t item_length = 0;
  uint32_t header_length = 0;
  uint32_t count_offset = 0;
  // The count the file's header states.
  uint32_t count_in_file = 0;
  // The bytes this connection has handed to the file so far.
  uint64_t bytes_in_file = 0;
};

// The fields every statement uses come first, in as few cache lines as they
// take; the name, needed only by reports, comes last.
struct UnitConnection {
  int32_t unit = 0;
  int handle = -1;
  UnitKind kind = UnitKind::RegularFile;
  bool is_disk_file = false;
  // Set when the open fell back to reading only: writes are refused (47).
  bool read_only = false;
  // Set when the open was made letting others read and write.
  bool shared = false;
  // Standard input through a pipe: read one byte at a time so that no byte
  // past the current record is taken from the stream.
  bool read_bytewise = false;
  // Standard input redirected from a disk file: unused read-ahead is given
  // back after each record.
  bool give_back_read_ahead = false;
  RecordFraming framing = RecordFraming::CrLf;
  uint32_t record_length = DefaultRecordLength;
  // Set when the record length came from the environment: a hard limit.
  bool record_length_fixed = false;
  size_t transfer_limit = 0;
  // The record buffer (std::malloc), its capacity in bytes.
  char* buffer = nullptr;
  size_t capacity = 0;
  // Input: bytes already read that belong to the following records.
  size_t read_ahead_start = 0;
  size_t read_ahead_count = 0;
  // Output: the bytes of the records (terminators included) held back in
  // buffered mode, at the start of the buffer.
  size_t pending_count = 0;
  // What a fault handler on the statements' thread may still write when it
  // cuts a statement short (WriteHeldAfterFault): how far the held records
  // are complete (stored after the newest one's terminator; the record being
  // built lies beyond), and the hand-over in progress: its bytes, nullptr
  // when none is, their count and the file position they start at. Written
  // only by the statements, each after what it describes, so that a handler
  // arriving at any instruction finds them consistent.
  std::atomic<size_t> complete_held{0};
  std::atomic<const char*> hand_over_data{nullptr};
  size_t hand_over_count = 0;
  uint64_t hand_over_position = 0;
  // The file position as this unit's own reads, writes and moves left it;
  // known for a disk file the unit opened itself, from its start.
  uint64_t position = 0;
  bool position_known = false;
  // Output: the record being built lies in [output_start, output_end); fields
  // may be written up to area_end (GrowRecordArea moves it).
  size_t output_start = 0;
  size_t output_end = 0;
  size_t area_end = 0;
  // Records are held in the buffer and handed to the system in blocks; set
  // only for a regular file that is not a device name.
  bool buffered_output = false;
  // Cut the file after the first record written, so stale bytes of a longer
  // old file never survive; cleared by that first record.
  bool TruncatePending = false;
  // The system's code of the last failed system call on this unit, 0 when
  // none is kept; the report prints its text and clears it.
  int last_system_error = 0;
  ItemCount item_count;
  // Held by every statement on the unit for its whole duration.
  UnitLock lock;
  // Secondary list of units outside the direct slots.
  UnitConnection* next = nullptr;
  // The resolved name, NUL-terminated; used in every report about the unit.
  char file_name[FileNameLimit + 1] = {};
};

// Direct slots for units -5 to 99, then a list for any other number. Slots
// are written by ConnectUnit and DisconnectUnit on the conversion's thread and
// emptied by CloseAllUnits on whichever thread ends the run.
struct UnitTable {
  static constexpr int32_t FirstDirect = -5;
  static constexpr int32_t LastDirect = 99;
  std::atomic<UnitConnection*> direct[LastDirect - FirstDirect + 1];
  std::atomic<UnitConnection*> others;
  // Guards the links of the secondary list; held only for a lookup or a
  // change of links, never during a statement.
  UnitLock others_lock;
};

// How long CloseAllUnits waits for a unit whose statement is in progress
// before leaving that unit to the system.
inline constexpr int UnitLockWaitMilliseconds = 200;
