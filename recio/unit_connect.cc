// recio/unit_connect.cc
// Connecting a unit to a file: the name resolved, the settings taken, the
// open and its read-only fallbacks, the kind of handle settled, the record
// buffer allocated. Runs on the conversion's thread.
#include "recio/unit_connect.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diag/message_numbers.h"
#include "diag/run_lifecycle.h"
#include "platform/platform.h"
#include "recio/file_names.h"
#include "recio/io_settings.h"
#include "recio/unit_close.h"
#include "recio/unit_connections.h"
#include "recio/unit_table.h"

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

// The settings every connection takes from the environment before anything
// is opened. 0, or 99 for a malformed record length: then nothing is opened
// or created.
int TakeRecordSettings(const IoSettings& settings, UnitConnection& c) {
  if (settings.record_length_malformed) return MsgRecordLengthSyntax;
  if (settings.fixed_record_length != 0) {
    c.record_length = settings.fixed_record_length;
    c.record_length_fixed = true;
  }
  c.transfer_limit = settings.transfer_limit;
  return 0;
}

// Opens the resolved name, a device name through its own road. 0 or the
// message number, with the failure remembered for the report.
int OpenResolvedName(const ResolvedName& resolved, UnitUse use,
                     UnitConnection& c) {
  int error = 0;
  int result = 0;
  const char* path = resolved.text;
  if (resolved.device != nullptr) {
    result = OpenDevice(resolved, c, &error);
    path = resolved.device->system_path;
  }
  if (result == 0 && c.handle < 0) {
    result = OpenWithFallback(path, use, c, &error);
  }
  if (result != 0) {
    RememberFailure(c.unit, c.file_name,
                    FailureFor(error).keep_code ? error : 0);
  }
  return result;
}

// What the open handle is decides how the unit reads and writes.
void SettleHandleKind(UnitConnection& c, UnitUse use, bool buffered) {
  HandleKind handle_kind = CurrentPlatform().KindOf(c.handle);
  c.is_disk_file = handle_kind == HandleKind::DiskFile;
  c.TruncatePending = c.is_disk_file;
  // Opened here, at its start; an inherited stream may stand anywhere.
  c.position = 0;
  c.position_known = c.is_disk_file && !IsStandardStream(c);
  c.buffered_output = buffered && c.is_disk_file;
  if (c.kind == UnitKind::StandardInput) {
    // Take no byte of the stream past the current record: whoever reads the
    // standard input after us must find the rest.
    c.read_bytewise = handle_kind == HandleKind::Pipe;
    c.give_back_read_ahead = handle_kind == HandleKind::DiskFile;
  } else if (handle_kind == HandleKind::Pipe && !IsStandardStream(c)) {
    // A named pipe was opened for the one end its use needs.
    c.read_only = use == UnitUse::Reading;
  }
}

// The framing and the record buffer, after the open: malformed buffer
// settings fail here, and a file the open created stays. 0, 106, 107 or 41.
int PrepareBuffer(const IoSettings& settings, UnitConnection& c) {
  if (settings.buffer_count_malformed) return MsgBufferCountSyntax;
  if (settings.block_size_malformed) return MsgBlockSizeSyntax;
  c.framing = TerminatorForUnit(c.unit);
  if (!BufferCapacity(settings, c.record_length, &c.capacity)) {
    return MsgInsufficientMemory;
  }
  c.buffer = static_cast<char*>(UnitAllocate(c.capacity));
  if (c.buffer == nullptr) return MsgInsufficientMemory;
  c.area_end = c.record_length;
  return 0;
}

}  // namespace

bool UnitCloserInstalled = false;

int ConnectUnit(int32_t unit, const char* name, size_t length, UnitUse use) {
  if (!UnitCloserInstalled) {
    InstallUnitCloser(CloseAllUnits);
    UnitCloserInstalled = true;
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

  const IoSettings& settings = RunIoSettings;
  int result = TakeRecordSettings(settings, *c);
  if (result != 0) {
    RememberFailure(unit, c->file_name, 0);
    DestroyConnection(c);
    return result;
  }
  // Asked before the open, for a name that is not a device.
  bool buffered = BufferedOutputRequested() && resolved.device == nullptr;
  if (result = OpenResolvedName(resolved, use, *c); result != 0) {
    DestroyConnection(c);
    return result;
  }
  SettleHandleKind(*c, use, buffered);
  if (result = PrepareBuffer(settings, *c); result != 0) {
    RememberFailure(unit, c->file_name, 0);
    if (!IsStandardStream(*c)) CurrentPlatform().Close(c->handle);
    DestroyConnection(c);
    return result;
  }
  if (LastFailedConnection.unit == unit) LastFailedConnection.valid = false;
  EnterConnection(c);
  return 0;
}

void UseUnitAllocator(void* (*allocate)(size_t)) {
  UnitAllocate = allocate != nullptr ? allocate : std::malloc;
}
