// tests/helpers/thread_waits.h
// Positive signals for checks that something does not happen: instead of
// sleeping and then looking, a test waits until the other thread or process
// sits blocked in the system call where it would stay if it behaves, and
// only then checks that it has not acted.
#pragma once

#include <sys/types.h>

#include <initializer_list>

// The kernel's thread id of the calling thread.
pid_t ThisThreadId();

// Waits (at most 10 s) until thread tid of process pid (0: this process) is
// blocked in one of the system calls (numbers from <sys/syscall.h>), as
// /proc shows it. False when it did not happen in time.
bool WaitUntilBlockedIn(pid_t pid, pid_t tid,
                        std::initializer_list<long> system_calls);

// True when process pid ignores the signal and none of its threads has it
// pending: one sent to it has been dropped at its sending and can do
// nothing later.
bool SignalDropped(pid_t pid, int signal);
