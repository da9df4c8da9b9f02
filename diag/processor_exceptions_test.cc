// diag/processor_exceptions_test.cc
// Which message a fault signal and its code choose.
#include "diag/processor_exceptions.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

TEST(ProcessorExceptions, SignalAndCodeChooseTheMessage) {
  struct Case {
    int signal;
    int code;
    int message;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 157},
      {SIGSEGV, SEGV_ACCERR, 157},
      {SIGSEGV, SI_KERNEL, 157},  // a general protection fault
      {SIGBUS, BUS_ADRALN, 158},
      {SIGBUS, BUS_ADRERR, 167},
      {SIGBUS, BUS_OBJERR, 167},
      {SIGILL, ILL_ILLOPC, 168},
      {SIGILL, ILL_PRVOPC, 166},
      {SIGILL, ILL_PRVREG, 166},
      {SIGFPE, FPE_INTDIV, 164},
      {SIGFPE, FPE_INTOVF, 165},
      {SIGFPE, FPE_FLTDIV, 73},
      {SIGFPE, FPE_FLTOVF, 72},
      {SIGFPE, FPE_FLTUND, 74},
      {SIGFPE, FPE_FLTRES, 140},
      {SIGFPE, FPE_FLTINV, 65},
      {SIGFPE, FPE_FLTSUB, 161},
      {SIGTRAP, SI_KERNEL, 159},  // the breakpoint instruction
      {SIGTRAP, TRAP_BRKPT, 159},
      {SIGTRAP, TRAP_TRACE, 160},
      // Sent by another process: the signal alone decides.
      {SIGSEGV, SI_USER, 157},
      {SIGBUS, SI_USER, 158},
      {SIGILL, SI_QUEUE, 168},
      {SIGFPE, SI_USER, 164},
      {SIGTRAP, SI_TKILL, 159},
      // Codes with no meaning of their own.
      {SIGBUS, BUS_MCEERR_AR, 172},
      {SIGFPE, 99, 172},
      {SIGUSR1, SI_USER, 172},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "signal " << c.signal << " code " << c.code);
    EXPECT_EQ(ExceptionMessageFor(ClassifyFault(c.signal, c.code, 0x1000)),
              c.message);
  }
}

}  // namespace
