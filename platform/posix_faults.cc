// platform/posix_faults.cc
// Fault signals turned into FaultEvents for the processor-exception handler.
// The main thread's stack bounds, the page size, the handler pointer and
// the alternate signal stack are written once by InstallFaultHandler on the
// main thread before any fault can arrive, and only read by the signal
// handler afterwards.
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

// The C library's record of the stack pointer the program's entry received.
extern "C" void* __libc_stack_end;

namespace {

// The lowest address the main thread's stack may grow to, as far as start-up
// could tell (0 when it could not), and how far above it the true one may
// lie.
uintptr_t MainStackLimit = 0;
uintptr_t MainStackLimitSlack = 0;
uintptr_t PageSize = 4096;
// The handler the fault signals are passed to, nullptr before the install.
FaultHandler InstalledFaultHandler = nullptr;

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The handler walks the stack and reads debug information on this stack,
// after an overflow too: far more than the system's minimum. It is mapped
// with an inaccessible page below it, so that a handler overrunning it
// faults at once instead of writing over whatever lies below.
constexpr size_t AlternateStackSize = size_t{256} * 1024;

// The gap below the main thread's stack limit that the system keeps
// unmapped: a fault there is a stack overflow.
constexpr uintptr_t StackGuardGap = uintptr_t{1024} * 1024;

// [signal-safe]
bool IsStackOverflow(uintptr_t address) {
  if (MainStackLimit == 0) return false;
  uintptr_t bottom =
      MainStackLimit > StackGuardGap ? MainStackLimit - StackGuardGap : 0;
  // Above the true limit the stack grows on demand and never faults, so the
  // slack cannot take an ordinary fault for an overflow.
  return address >= bottom &&
         address < MainStackLimit + MainStackLimitSlack + PageSize;
}

// The signal handler itself. [signal-safe]
void OnFault(int signal, siginfo_t* info, void* context) {
  int saved_errno = errno;
  FaultEvent event = {};
  event.signal = signal;
  // A signal sent by a process carries the sender in place of an address.
  event.sent = info->si_code <= 0;
  event.address = event.sent ? 0 : reinterpret_cast<uintptr_t>(info->si_addr);
  event.kind = ClassifyFault(signal, info->si_code, event.address);
  event.context = context;
  if (InstalledFaultHandler != nullptr) InstalledFaultHandler(event);
  errno = saved_errno;
}

int TakeMainStackLimit() {
  // The system keeps the main thread's stack within RLIMIT_STACK below the
  // top of its mapping. The top lies a little above the stack pointer the
  // program's entry received (the arguments, the environment and a random
  // offset are in between: at most a quarter of the limit and a few pages),
  // so the limit taken from there is low by at most that much. Asking for
  // the exact mapping means reading /proc/self/maps, which costs as much as
  // a tenth of a whole run that converts nothing.
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return errno;
  // Without a limit there is no overflow to tell from another fault.
  if (limit.rlim_cur == RLIM_INFINITY) return 0;
  uintptr_t top = reinterpret_cast<uintptr_t>(__libc_stack_end);
  top = (top + PageSize - 1) & ~(PageSize - 1);
  uintptr_t size = static_cast<uintptr_t>(limit.rlim_cur);
  if (size >= top) return 0;
  MainStackLimit = top - size;
  MainStackLimitSlack = size / 4 + uintptr_t{64} * 1024;
  return 0;
}

}  // namespace

namespace {

// A signal sent by a process: nothing but the signal says what it is.
// [signal-safe]
FaultKind KindOfSentSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
      return FaultKind::AccessViolation;
    case SIGBUS:
      return FaultKind::Misalignment;
    case SIGILL:
      return FaultKind::IllegalInstruction;
    case SIGFPE:
      return FaultKind::IntegerDivideByZero;
    case SIGTRAP:
      return FaultKind::Breakpoint;
    default:
      return FaultKind::Other;
  }
}

// The arithmetic fault that a SIGFPE code stands for. [signal-safe]
FaultKind KindOfArithmeticFault(int code) {
  switch (code) {
    case FPE_INTDIV:
      return FaultKind::IntegerDivideByZero;
    case FPE_INTOVF:
      return FaultKind::IntegerOverflow;
    case FPE_FLTDIV:
      return FaultKind::FloatDivideByZero;
    case FPE_FLTOVF:
      return FaultKind::FloatOverflow;
    case FPE_FLTUND:
      return FaultKind::FloatUnderflow;
    case FPE_FLTRES:
      return FaultKind::FloatInexact;
    case FPE_FLTINV:
      return FaultKind::FloatInvalid;
    case FPE_FLTSUB:
      return FaultKind::FloatSubscriptRange;
    default:
      return FaultKind::Other;
  }
}

}  // namespace

FaultKind ClassifyFault(int signal, int code, uintptr_t fault_address) {
  if (code <= 0) return KindOfSentSignal(signal);
  switch (signal) {
    case SIGSEGV:
      return IsStackOverflow(fault_address) ? FaultKind::StackOverflow
                                            : FaultKind::AccessViolation;
    case SIGBUS:
      if (code == BUS_ADRALN) return FaultKind::Misalignment;
      if (code == BUS_ADRERR || code == BUS_OBJERR) {
        return FaultKind::InPageError;
      }
      return FaultKind::Other;
    case SIGILL:
      if (code == ILL_PRVOPC || code == ILL_PRVREG) {
        return FaultKind::PrivilegedInstruction;
      }
      return FaultKind::IllegalInstruction;
    case SIGFPE:
      return KindOfArithmeticFault(code);
    case SIGTRAP:
      // The breakpoint instruction comes with the kernel's own code, a
      // hardware breakpoint with TRAP_BRKPT: both are breakpoints.
      return code == TRAP_TRACE ? FaultKind::SingleStep : FaultKind::Breakpoint;
    default:
      return FaultKind::Other;
  }
}

namespace {

// Maps the alternate signal stack with its guard page and makes it the
// calling thread's. 0 or an errno value.
int InstallAlternateStack() {
  size_t guard = static_cast<size_t>(PageSize);
  void* mapped =
      mmap(nullptr, guard + AlternateStackSize, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return errno;
  // Stacks grow down: the guard is the lowest page.
  if (mprotect(mapped, guard, PROT_NONE) != 0) {
    int error = errno;
    munmap(mapped, guard + AlternateStackSize);
    return error;
  }
  stack_t stack = {};
  stack.ss_sp = static_cast<char*>(mapped) + guard;
  stack.ss_size = AlternateStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    int error = errno;
    munmap(mapped, guard + AlternateStackSize);
    return error;
  }
  return 0;
}

}  // namespace

int InstallFaultHandler(FaultHandler handler) {
  PageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  int result = TakeMainStackLimit();
  int stack_result = InstallAlternateStack();
  if (result == 0) result = stack_result;
  InstalledFaultHandler = handler;
  struct sigaction action = {};
  action.sa_sigaction = OnFault;
  // A fault inside the handler comes back to it instead of being held
  // blocked (which would let the system end the process silently).
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : FaultSignals) {
    if (sigaction(signal, &action, nullptr) != 0 && result == 0) {
      result = errno;
    }
  }
  return result;
}

void LeaveFaultToSystem(const FaultEvent& event) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(event.signal, &action, nullptr);
  // A fault raised by an instruction happens again when the handler returns;
  // a sent one, and a trap (reported after its instruction), would not.
  if (event.sent || event.signal == SIGTRAP) raise(event.signal);
}
