// tests/fault_programs/fault_program.cc
// A program that starts up as the converter does and then faults in the way
// its one argument names, so that the end-to-end tests can watch the fault
// handler from outside: its report, its exit status, and that it ends.
#include <fcntl.h>
#include <fenv.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "diag/run_lifecycle.h"
#include "platform/platform.h"
#include "recio/io_settings.h"
#include "recio/records.h"
#include "recio/unformatted_write.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"

namespace {

// Set on the thread that is about to fault, right before the fault, when the
// run was asked to watch for allocations; never cleared. Other threads (the
// console-event thread starting up) allocate as they please.
thread_local bool allocations_forbidden = false;

void RefuseAllocation(const char* call) {
  if (!allocations_forbidden) return;
  static constexpr char Text[] =
      "fault_program: allocation in the fault path: ";
  ssize_t ignored = write(2, Text, sizeof Text - 1);
  ignored = write(2, call, std::strlen(call));
  ignored = write(2, "\n", 1);
  static_cast<void>(ignored);
  _exit(97);
}

bool watch_allocations = false;

// Called right before each mode's fault.
void WatchAllocationsFromHere() {
  if (watch_allocations) allocations_forbidden = true;
}

}  // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);

void* __wrap_malloc(size_t size) {
  RefuseAllocation("malloc");
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  RefuseAllocation("calloc");
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  RefuseAllocation("realloc");
  return __real_realloc(block, size);
}
void __wrap_free(void* block) {
  RefuseAllocation("free");
  __real_free(block);
}
}

namespace {

volatile int sink = 0;
// Read at run time, so the compiler cannot see the write through it coming.
int* volatile null_target = nullptr;

// Ends only in the stack overflow; the depth limit that a compiler wants to
// see is never reached.
__attribute__((noinline)) int Recurse(long depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == 0x7FFFFFFF) return frame[0];
  // Used after the call, so that every level keeps its frame.
  return Recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void WriteThroughNull() {
  WatchAllocationsFromHere();
  *null_target = 1;
}

// stderr's write function for the allocator case: it runs while the
// allocator's statistics routine holds the main arena's lock.
ssize_t FaultingWrite(void*, const char*, size_t) {
  WriteThroughNull();
  return 0;
}

// The same, but it asks the allocator for memory instead: with the arena's
// lock already held by this thread, that never returns. Shows that the
// faulting case really faults with the lock held.
ssize_t AllocatingWrite(void*, const char*, size_t size) {
  // Too large for the per-thread cache, which would not take the lock.
  void* block = std::malloc(size_t{64} * 1024 + size);
  sink = block != nullptr;
  return static_cast<ssize_t>(size);
}

void PrintAllocatorStatisticsThrough(cookie_write_function_t* write) {
  // The statistics routine locks each arena, then prints to stderr before it
  // unlocks it: a stderr of our own makes the print run our write function.
  cookie_io_functions_t functions = {};
  functions.write = write;
  FILE* stream = fopencookie(nullptr, "w", functions);
  if (stream == nullptr) _exit(90);
  setvbuf(stream, nullptr, _IONBF, 0);
  stderr = stream;
  malloc_stats();
}

__attribute__((noinline)) void FaultHoldingUnitLock() {
  static constexpr char Name[] = "held.txt";
  if (ConnectUnit(20, Name, sizeof Name - 1) != 0) _exit(91);
  UnitHold unit(20);
  if (unit.connection() == nullptr) _exit(92);
  WriteThroughNull();
}

// Unit 20 with one record written, its descriptor closed behind its back:
// the close at the end of the run fails.
void PrepareFailingClose() {
  static constexpr char Name[] = "kept.txt";
  static constexpr char Record[] = "kept record";
  if (ConnectUnit(20, Name, sizeof Name - 1, UnitUse::Writing) != 0) _exit(95);
  UnitHold unit(20);
  UnitConnection* c = unit.connection();
  if (c == nullptr || WriteRecord(*c, Record, sizeof Record - 1) != 0) {
    _exit(96);
  }
  close(c->handle);
}

// Writes "record NNNN" through unit 20, as the converter writes a line.
void WriteNumberedRecord(int number) {
  char record[16];
  int length = snprintf(record, sizeof record, "record %04d", number);
  UnitHold unit(20);
  if (unit.connection() == nullptr) _exit(92);
  if (WriteRecord(*unit.connection(), record, static_cast<size_t>(length)) !=
      0) {
    _exit(96);
  }
}

void ConnectOutput() {
  // The record settings (VELT_BUFFERED) as the converter reads them.
  ReadIoSettings();
  static constexpr char Name[] = "output.stl";
  if (ConnectUnit(20, Name, sizeof Name - 1, UnitUse::Writing) != 0) {
    _exit(95);
  }
}

// 500 records, then a fault in the middle of the next one's statement.
__attribute__((noinline)) void FaultInAHeldRecord() {
  ConnectOutput();
  for (int i = 1; i <= 500; ++i) WriteNumberedRecord(i);
  UnitHold unit(20);
  UnitConnection* c = unit.connection();
  if (c == nullptr) _exit(92);
  // A statement's first field, behind the held records.
  std::memcpy(c->buffer + c->pending_count, "recor", 5);
  WriteThroughNull();
}

// The real platform, except that one of its writes raises SIGSEGV, before
// or after the system takes the bytes: a fault inside the hand-over (a
// whole write) or inside a counted file's count (a write at an offset),
// after `skip` such writes went through.
class WriteThatFaults final : public Platform {
 public:
  WriteThatFaults(bool at_offset, bool after, int skip)
      : at_offset_(at_offset), after_(after), skip_(skip) {}
  int OpenOrCreate(const char* path, FileAccess access, FileSharing sharing,
                   PipeEnd pipe_end, int* fd) override {
    return SystemPlatform->OpenOrCreate(path, access, sharing, pipe_end, fd);
  }
  int StandardDescriptor(StandardStream which) override {
    return SystemPlatform->StandardDescriptor(which);
  }
  HandleKind KindOf(int fd) override { return SystemPlatform->KindOf(fd); }
  int ReadSome(int fd, char* buffer, size_t n, size_t* got) override {
    return SystemPlatform->ReadSome(fd, buffer, n, got);
  }
  int WriteAll(int fd, const char* data, size_t n, size_t max_piece) override {
    bool fault = !at_offset_ && skip_-- == 0;
    if (fault && !after_) raise(SIGSEGV);
    int result = SystemPlatform->WriteAll(fd, data, n, max_piece);
    if (fault) raise(SIGSEGV);
    return result;
  }
  int CutAtPosition(int fd) override {
    return SystemPlatform->CutAtPosition(fd);
  }
  int MoveBack(int fd, size_t n) override {
    return SystemPlatform->MoveBack(fd, n);
  }
  int Position(int fd, uint64_t* position) override {
    return SystemPlatform->Position(fd, position);
  }
  int WriteAllAt(int fd, uint64_t offset, const char* data, size_t n) override {
    bool fault = at_offset_ && skip_-- == 0;
    if (fault && !after_) raise(SIGSEGV);
    int result = SystemPlatform->WriteAllAt(fd, offset, data, n);
    if (fault) raise(SIGSEGV);
    return result;
  }
  int CutAtLength(int fd, uint64_t length) override {
    return SystemPlatform->CutAtLength(fd, length);
  }
  int Close(int fd) override { return SystemPlatform->Close(fd); }
  int CurrentDirectory(char* out, size_t size) override {
    return SystemPlatform->CurrentDirectory(out, size);
  }

 private:
  bool at_offset_;
  bool after_;
  int skip_;
};

// Records until the first whole write, which faults.
__attribute__((noinline)) void FaultInAHandOver(bool after) {
  static WriteThatFaults platform(false, after, 0);
  UsePlatform(&platform);
  ConnectOutput();
  for (int i = 1; i <= 9999; ++i) WriteNumberedRecord(i);
}

// A counted file as binary STL makes one (a header of 84 bytes, the count at
// 80, items of 50 bytes "item NNNN" and dots), written until the write named
// faults: the fourth item's hand-over, or the count after the third item.
__attribute__((noinline)) void FaultInACountedFile(bool at_offset, bool after) {
  static WriteThatFaults platform(at_offset, after, at_offset ? 2 : 4);
  UsePlatform(&platform);
  ConnectOutput();
  if (StartCountedOutput(20, 84, 80, 50) != 0) _exit(94);
  char header[84];
  std::memset(header, ' ', sizeof header);
  std::memset(header + 80, 0, 4);
  if (WriteUnformatted(20, header, sizeof header) != 0) _exit(96);
  for (int i = 1; i <= 9999; ++i) {
    char item[51];
    std::memset(item, '.', 50);
    int length = snprintf(item, sizeof item, "item %04d", i);
    item[length] = '.';
    if (WriteUnformatted(20, item, 50) != 0) _exit(96);
  }
}

__attribute__((noinline)) void DivideByZero() {
  volatile int zero = 0;
  sink = 7 / zero;
}

__attribute__((noinline)) void FloatDivideByZero() {
  // Start-up masks every floating-point exception; unmask one to make it
  // trap.
  feenableexcept(FE_DIVBYZERO);
  volatile float zero = 0.0f;
  volatile float one = 1.0f;
  volatile float result = one / zero;
  sink = static_cast<int>(result);
}

__attribute__((noinline)) void SingleStep() {
  // The trap flag stops the processor after the next instruction.
  __asm__ volatile("pushf\n\torq $0x100, (%%rsp)\n\tpopf\n\tnop" ::: "memory");
}

__attribute__((noinline)) void ReadPastMappedFile() {
  // A page of a mapped file that the file no longer reaches.
  int fd = open("mapped.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, 4096) != 0) _exit(93);
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(94);
  sink = *static_cast<volatile unsigned char*>(map);
}

__attribute__((noinline)) void WaitForInput() {
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
}

// Shows that the watch sees an allocation made inside the C library.
__attribute__((noinline)) void AllocateInTheLibrary() {
  WatchAllocationsFromHere();
  char* copy = strdup("copy");
  sink = copy != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  StartUp();
  const char* mode = argc > 1 ? argv[1] : "";
  watch_allocations = argc > 2 && std::strcmp(argv[2], "no-allocation") == 0;
  if (std::strcmp(mode, "stack-overflow") == 0) return Recurse(0);
  if (std::strcmp(mode, "null-write") == 0) WriteThroughNull();
  if (std::strcmp(mode, "unit-lock") == 0) FaultHoldingUnitLock();
  if (std::strcmp(mode, "allocator-lock") == 0) {
    PrintAllocatorStatisticsThrough(FaultingWrite);
  }
  if (std::strcmp(mode, "close-fails-after-fault") == 0) {
    PrepareFailingClose();
    PrintAllocatorStatisticsThrough(FaultingWrite);
  }
  if (std::strcmp(mode, "allocator-lock-probe") == 0) {
    PrintAllocatorStatisticsThrough(AllocatingWrite);
  }
  if (std::strcmp(mode, "illegal-instruction") == 0) __asm__ volatile("ud2");
  if (std::strcmp(mode, "breakpoint") == 0) __asm__ volatile("int3");
  if (std::strcmp(mode, "integer-divide") == 0) DivideByZero();
  if (std::strcmp(mode, "float-divide") == 0) FloatDivideByZero();
  if (std::strcmp(mode, "single-step") == 0) SingleStep();
  if (std::strcmp(mode, "in-page") == 0) ReadPastMappedFile();
  if (std::strcmp(mode, "wait") == 0) WaitForInput();
  if (std::strcmp(mode, "library-allocation") == 0) AllocateInTheLibrary();
  if (std::strcmp(mode, "fault-in-held-record") == 0) FaultInAHeldRecord();
  if (std::strcmp(mode, "fault-before-hand-over") == 0) FaultInAHandOver(false);
  if (std::strcmp(mode, "fault-after-hand-over") == 0) FaultInAHandOver(true);
  if (std::strcmp(mode, "counted-fault-before-hand-over") == 0) {
    FaultInACountedFile(false, false);
  }
  if (std::strcmp(mode, "counted-fault-after-hand-over") == 0) {
    FaultInACountedFile(false, true);
  }
  if (std::strcmp(mode, "counted-fault-before-count") == 0) {
    FaultInACountedFile(true, false);
  }
  if (std::strcmp(mode, "counted-fault-after-count") == 0) {
    FaultInACountedFile(true, true);
  }
  return ExitCleanup() + 99;
}
