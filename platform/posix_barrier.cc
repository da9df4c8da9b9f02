// platform/posix_barrier.cc
// The process-wide memory barrier that lets one thread take a lock with
// plain stores: the rare other side pays for the ordering with one system
// call that makes every thread of the process pass a full barrier.
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/platform.h"

bool EnableProcessBarrier() {
  return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0,
                 0) == 0;
}

void ProcessBarrier() {
  syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}
