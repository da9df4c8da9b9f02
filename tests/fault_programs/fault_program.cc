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
#include "recio/records.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"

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

__attribute__((noinline)) void WriteThroughNull() { *null_target = 1; }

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

}  // namespace

int main(int argc, char** argv) {
  StartUp();
  const char* mode = argc > 1 ? argv[1] : "";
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
  return ExitCleanup() + 99;
}
