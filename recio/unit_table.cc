// recio/unit_table.cc
// Connecting and disconnecting units, the statements' hold on a unit, and the
// closing of every unit at the end of the run. ConnectUnit, DisconnectUnit
// and the statements run on the conversion's thread; CloseAllUnits may run on
// any thread, and once it has started no statement begins again.
#include "recio/unit_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "diag/run_lifecycle.h"
#include "platform/platform.h"
#include "recio/io_settings.h"
#include "recio/records.h"

UnitTable ConnectedUnits;
std::atomic<bool> UnitsEnding{false};

static_assert(std::is_trivially_destructible_v<UnitTable>,
              "the process may exit from any thread");

namespace {

// What an open that failed with a given errno does next.
enum class OpenRetry { None, ReadOnly, ReadOnlyShared };
struct OpenFailure {
  int error;
  OpenRetry retry;
  int message;
  bool keep_code;
};
constexpr OpenFailure OpenFailures[] = {
    {ENOENT, OpenRetry::None, MsgFileNotFound, false},
    {ENOTDIR, OpenRetry::None, MsgFileNotFound, false},
    {ENAMETOOLONG, OpenRetry::None, MsgFileNameError, false},
    {EEXIST, OpenRetry::None, MsgCannotOverwrite, false},
    {ENXIO, OpenRetry::None, MsgNoSuchDevice, false},
    {ENODEV, OpenRetry::None, MsgNoSuchDevice, false},
    // Access denied: a read-only open may still be allowed.
    {EACCES, OpenRetry::ReadOnly, MsgPermissionDenied, false},
    {EPERM, OpenRetry::ReadOnly, MsgPermissionDenied, false},
    {EISDIR, OpenRetry::ReadOnly, MsgPermissionDenied, false},
    // Write-protected medium.
    {EROFS, OpenRetry::ReadOnly, MsgPermissionDenied, false},
    // Sharing violation, from the kernel or from another holder's rule.
    {ETXTBSY, OpenRetry::ReadOnlyShared, MsgOpenFailure, true},
    {EMFILE, OpenRetry::None, MsgOpenFailure, false},
    {ENFILE, OpenRetry::None, MsgOpenFailure, false},
};
// Anything not listed: no retry, MsgOpenFailure, and the code is kept for the
// system's text line.
constexpr OpenFailure OtherOpenFailure = {0, OpenRetry::None, MsgOpenFailure,
                                          true};

const OpenFailure& FailureFor(int error) {
  for (const OpenFailure& f : OpenFailures) {
    if (f.error == error) return f;
  }
  return OtherOpenFailure;
}

// The name and kept code of the last connection that failed to connect or to
// close, so that its report can still name the file. Written and read on the
// conversion's thread only.
struct FailedConnection {
  bool valid;
  int32_t unit;
  int system_error;
  char file_name[FileNameLimit + 1];
};
FailedConnection last_failure;

void RememberFailure(int32_t unit, const char* name, int system_error) {
  last_failure.valid = true;
  last_failure.unit = unit;
  last_failure.system_error = system_error;
  std::strncpy(last_failure.file_name, name, FileNameLimit);
  last_failure.file_name[FileNameLimit] = '\0';
}

bool closer_installed = false;
// Written by UseUnitAllocator (tests only).
void* (*unit_allocate)(size_t) = std::malloc;

std::atomic<UnitConnection*>* DirectSlot(int32_t unit) {
  if (unit < UnitTable::FirstDirect || unit > UnitTable::LastDirect) {
    return nullptr;
  }
  return &ConnectedUnits.direct[unit - UnitTable::FirstDirect];
}

UnitConnection* FindConnection(int32_t unit) {
  if (std::atomic<UnitConnection*>* slot = DirectSlot(unit)) {
    return slot->load();
  }
  ConnectedUnits.others_lock.Lock();
  UnitConnection* found = ConnectedUnits.others.load();
  while (found != nullptr && found->unit != unit) found = found->next;
  ConnectedUnits.others_lock.Unlock();
  return found;
}

void EnterConnection(UnitConnection* c) {
  if (std::atomic<UnitConnection*>* slot = DirectSlot(c->unit)) {
    slot->store(c);
    return;
  }
  ConnectedUnits.others_lock.Lock();
  c->next = ConnectedUnits.others.load();
  ConnectedUnits.others.store(c);
  ConnectedUnits.others_lock.Unlock();
}

// Empties c's slot. False when CloseAllUnits emptied it first: c is then
// that thread's to close.
bool RemoveConnection(UnitConnection* c) {
  if (std::atomic<UnitConnection*>* slot = DirectSlot(c->unit)) {
    UnitConnection* expected = c;
    return slot->compare_exchange_strong(expected, nullptr);
  }
  ConnectedUnits.others_lock.Lock();
  UnitConnection* previous = nullptr;
  UnitConnection* p = ConnectedUnits.others.load();
  while (p != nullptr && p != c) {
    previous = p;
    p = p->next;
  }
  if (p != nullptr) {
    if (previous == nullptr) {
      ConnectedUnits.others.store(p->next);
    } else {
      previous->next = p->next;
    }
  }
  ConnectedUnits.others_lock.Unlock();
  return p != nullptr;
}

// The run is ending on another thread, which will end the process: this
// thread must not touch a unit again.
[[noreturn]] void Park() { WaitForever(); }

bool IsStandardStream(const UnitConnection& c) {
  return c.kind == UnitKind::StandardInput ||
         c.kind == UnitKind::StandardOutput ||
         c.kind == UnitKind::StandardError;
}

UnitConnection* NewConnection() {
  void* memory = unit_allocate(sizeof(UnitConnection));
  return memory != nullptr ? new (memory) UnitConnection : nullptr;
}

void DestroyConnection(UnitConnection* c) {
  std::free(c->buffer);
  c->~UnitConnection();
  std::free(c);
}

// Hands held output to the system and closes the handle (a standard stream
// stays open). 0, 38 or 28, with the system code kept.
int ReleaseConnection(UnitConnection& c) {
  Platform& platform = CurrentPlatform();
  int result = FlushHeldRecords(c);
  if (!IsStandardStream(c)) {
    int error = platform.Close(c.handle);
    c.handle = -1;
    if (error != 0 && result == 0) {
      c.last_system_error = error;
      result = MsgCloseError;
    }
  }
  return result;
}

void ReportNamedFailure(int message, int32_t unit, const char* name,
                        int* system_error) {
  if (*system_error != 0) {
    int code = *system_error;
    *system_error = 0;
    ReportSystemError(code);
  }
  IssueDiagnostic(message, {unit, name});
}

// CloseAllUnits' treatment of one unit whose slot it has emptied: 0 or the
// failure to report. The lock is never given back and the memory never
// freed: a statement that reaches the unit afterwards waits on it until the
// process ends, and a failed unit stays readable for its report.
int CloseEndingUnit(UnitConnection* c) {
  if (!c->lock.TryLockFor(UnitLockWaitMilliseconds)) {
    // A statement still holds the unit, most likely blocked on input, or a
    // fault interrupted it half done: the system closes it when the process
    // ends.
    return 0;
  }
  return ReleaseConnection(*c);
}

// Closes c at the end of the run and keeps the first failure, so that a
// failing unit does not stop the others' held records from being written.
void CloseEndingUnit(UnitConnection* c, UnitConnection** first_failed,
                     int* first_result) {
  int result = CloseEndingUnit(c);
  if (result != 0 && *first_failed == nullptr) {
    *first_failed = c;
    *first_result = result;
  }
}

int OpenDevice(const ResolvedName& name, UnitConnection& c, int* error) {
  Platform& platform = CurrentPlatform();
  const DeviceName& device = *name.device;
  if (device.target != DeviceTarget::Device) {
    StandardStream stream =
        device.target == DeviceTarget::StandardInput    ? StandardStream::Input
        : device.target == DeviceTarget::StandardOutput ? StandardStream::Output
                                                        : StandardStream::Error;
    int fd = platform.StandardDescriptor(stream);
    if (fd >= 0) {
      c.handle = fd;
      c.kind = device.target == DeviceTarget::StandardInput
                   ? UnitKind::StandardInput
               : device.target == DeviceTarget::StandardOutput
                   ? UnitKind::StandardOutput
                   : UnitKind::StandardError;
      return 0;
    }
  }
  c.kind = UnitKind::NamedDevice;
  if (device.system_path == nullptr) {
    *error = ENODEV;
    return FailureFor(ENODEV).message;
  }
  return 0;
}

// Opens path read-write, letting others read; on the failures that allow it,
// once more read-only. 0 or the message number, *error the last code.
int OpenWithFallback(const char* path, UnitUse use, UnitConnection& c,
                     int* error) {
  Platform& platform = CurrentPlatform();
  PipeEnd end = use == UnitUse::Writing ? PipeEnd::Writing : PipeEnd::Reading;
  *error = platform.OpenOrCreate(path, FileAccess::ReadWrite,
                                 FileSharing::OthersRead, end, &c.handle);
  if (*error == 0) return 0;
  OpenRetry retry = FailureFor(*error).retry;
  if (retry == OpenRetry::ReadOnly) {
    *error = platform.OpenOrCreate(path, FileAccess::ReadOnly,
                                   FileSharing::OthersRead, end, &c.handle);
  } else if (retry == OpenRetry::ReadOnlyShared) {
    *error =
        platform.OpenOrCreate(path, FileAccess::ReadOnly,
                              FileSharing::OthersReadWrite, end, &c.handle);
    c.shared = *error == 0;
  }
  if (*error == 0) {
    c.read_only = true;
    return 0;
  }
  c.handle = -1;
  return FailureFor(*error).message;
}

}  // namespace

int ConnectUnit(int32_t unit, const char* name, size_t length, UnitUse use) {
  if (!closer_installed) {
    InstallUnitCloser(CloseAllUnits);
    closer_installed = true;
  }
  // Connecting a connected unit closes its old file first.
  if (int result = DisconnectUnit(unit); result != 0) return result;

  ResolvedName resolved;
  ResolveFileName(name, length, &resolved);

  UnitConnection* c = NewConnection();
  if (c == nullptr) {
    RememberFailure(unit, resolved.text, 0);
    return MsgInsufficientMemory;
  }
  c->unit = unit;
  std::memcpy(c->file_name, resolved.text, resolved.length + 1);
  c->file_name_length = resolved.length;

  // A malformed record length fails before anything is opened or created.
  const IoSettings& settings = RunIoSettings;
  if (settings.record_length_malformed) {
    RememberFailure(unit, c->file_name, 0);
    DestroyConnection(c);
    return MsgRecordLengthSyntax;
  }
  if (settings.fixed_record_length != 0) {
    c->record_length = settings.fixed_record_length;
    c->record_length_fixed = true;
  }
  c->transfer_limit = settings.transfer_limit;
  bool buffered = BufferedOutputRequested() && resolved.device == nullptr;

  int error = 0;
  int result = 0;
  const char* path = resolved.text;
  if (resolved.device != nullptr) {
    result = OpenDevice(resolved, *c, &error);
    path = resolved.device->system_path;
  }
  if (result == 0 && c->handle < 0) {
    result = OpenWithFallback(path, use, *c, &error);
  }
  if (result != 0) {
    RememberFailure(unit, c->file_name,
                    FailureFor(error).keep_code ? error : 0);
    DestroyConnection(c);
    return result;
  }

  Platform& platform = CurrentPlatform();
  HandleKind handle_kind = platform.KindOf(c->handle);
  c->is_disk_file = handle_kind == HandleKind::DiskFile;
  c->TruncatePending = c->is_disk_file;
  c->buffered_output = buffered && c->is_disk_file;
  if (c->kind == UnitKind::StandardInput) {
    // Take no byte of the stream past the current record: whoever reads the
    // standard input after us must find the rest.
    c->read_bytewise = handle_kind == HandleKind::Pipe;
    c->give_back_read_ahead = handle_kind == HandleKind::DiskFile;
  } else if (handle_kind == HandleKind::Pipe && !IsStandardStream(*c)) {
    // A named pipe was opened for the one end its use needs.
    c->read_only = use == UnitUse::Reading;
  }

  // Malformed buffer settings fail after the open: a file it created stays.
  result = settings.buffer_count_malformed ? MsgBufferCountSyntax
           : settings.block_size_malformed ? MsgBlockSizeSyntax
                                           : 0;
  if (result == 0) {
    c->framing = TerminatorForUnit(unit);
    if (!BufferCapacity(settings, c->record_length, &c->capacity)) {
      result = MsgInsufficientMemory;
    } else {
      c->buffer = static_cast<char*>(unit_allocate(c->capacity));
      if (c->buffer == nullptr) result = MsgInsufficientMemory;
    }
  }
  if (result != 0) {
    RememberFailure(unit, c->file_name, 0);
    if (!IsStandardStream(*c)) platform.Close(c->handle);
    DestroyConnection(c);
    return result;
  }
  c->area_end = c->record_length;
  if (last_failure.unit == unit) last_failure.valid = false;
  EnterConnection(c);
  return 0;
}

int DisconnectUnit(int32_t unit) {
  UnitConnection* c = BeginStatement(unit);
  if (c == nullptr) return 0;
  if (!RemoveConnection(c)) {
    EndStatement(c);
    return 0;
  }
  int result = ReleaseConnection(*c);
  if (result != 0) {
    RememberFailure(unit, c->file_name, c->last_system_error);
  }
  c->lock.Unlock();
  DestroyConnection(c);
  return result;
}

void UseUnitAllocator(void* (*allocate)(size_t)) {
  unit_allocate = allocate != nullptr ? allocate : std::malloc;
}

void CloseAllUnits() {
  UnitsEnding.store(true);
  UnitConnection* failed = nullptr;
  int result = 0;
  for (std::atomic<UnitConnection*>& slot : ConnectedUnits.direct) {
    if (UnitConnection* c = slot.exchange(nullptr)) {
      CloseEndingUnit(c, &failed, &result);
    }
  }
  // The list lock is only ever held for a few pointer moves; a thread stopped
  // while holding it leaves the listed units to the system.
  if (ConnectedUnits.others_lock.TryLockFor(UnitLockWaitMilliseconds)) {
    UnitConnection* listed = ConnectedUnits.others.exchange(nullptr);
    ConnectedUnits.others_lock.Unlock();
    while (listed != nullptr) {
      UnitConnection* next = listed->next;
      CloseEndingUnit(listed, &failed, &result);
      listed = next;
    }
  }
  // Reported once every unit has had its held records written: the report
  // is severe and ends the process.
  if (failed != nullptr) {
    ReportNamedFailure(result, failed->unit, failed->file_name,
                       &failed->last_system_error);
  }
}

UnitConnection* BeginStatementSlowly(int32_t unit) {
  if (UnitsEnding.load()) Park();
  UnitConnection* c = FindConnection(unit);
  if (c == nullptr) return nullptr;
  c->lock.Lock();
  if (UnitsEnding.load()) {
    // Let the ending thread have the unit: it writes held output and closes.
    c->lock.Unlock();
    Park();
  }
  return c;
}

void ReportUnitFailure(int message, int32_t unit) {
  if (UnitConnection* c = FindConnection(unit)) {
    ReportNamedFailure(message, unit, c->file_name, &c->last_system_error);
    return;
  }
  if (last_failure.valid && last_failure.unit == unit) {
    ReportNamedFailure(message, unit, last_failure.file_name,
                       &last_failure.system_error);
    return;
  }
  int none = 0;
  ReportNamedFailure(message, unit, "", &none);
}
