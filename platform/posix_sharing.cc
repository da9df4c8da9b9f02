// platform/posix_sharing.cc
// The sharing rule between openers of a regular file. Its one static is the
// lock call (posix_sharing.h), which only tests replace; the rule's state
// lives in the kernel's lock table, attached to the open file description,
// so it holds between two opens in one process and between processes, and it
// disappears when the last descriptor of the description is closed.
#include "platform/posix_sharing.h"

#include <fcntl.h>

#include <cerrno>

// The lock protocol.
//
// Four bytes far past any real data of a file stand for the four facts of an
// open: byte Base+1 "holds read access", Base+2 "holds write access", Base+3
// "lets nobody else read", Base+4 "lets nobody else write". An open marks
// each fact that is true of it with a shared (read) lock on its byte, taken
// with F_OFD_SETLK so the lock belongs to this open file description and not
// to the process: two units of one process then see each other, and closing
// an unrelated descriptor never drops them. Only read locks are taken, since
// a write lock needs a descriptor open for writing and read-only opens must
// be able to mark themselves too.
//
// After marking, the open looks for marks of other descriptions with
// F_OFD_GETLK (a probe for a write lock, which any foreign read lock blocks):
//   wanting read  -> someone who lets nobody else read   (Base+3)
//   wanting write -> someone who lets nobody else write  (Base+4)
//   denying read  -> someone holding read access         (Base+1)
//   denying write -> someone holding write access        (Base+2)
// Any mark found is a sharing violation: the caller closes the descriptor,
// which removes this open's own marks.
//
// Marking and looking happen under a guard byte, Base+16 (apart from the
// marks, so that a shared lock on it never merges with them): an open that
// writes holds it exclusively, one that only reads holds it shared. Two
// claims that could conflict (one of them writes) so never cross: the second
// sees the first one's marks whole, and of two openers for writing at the
// same instant exactly one gets the file; the other falls back as if it had
// come later. Without the guard both would see each other's marks and both
// be refused. Reading claims may cross each other: no two of them conflict.
// A claim holds the guard for a few calls only; a lock wider than the guard
// byte is a foreign one over the reserved bytes and counts as a conflict.
//
// The marks are advisory: a program that takes no locks is neither seen nor
// stopped. A foreign lock covering the reserved bytes (a whole-file lock)
// looks like a conflict. Descriptors are opened close-on-exec so that a
// child process never keeps a unit's marks alive.
namespace {

int SystemLockCall(int fd, int command, struct flock* lock) {
  return fcntl(fd, command, lock);
}

}  // namespace

SharingLockCall SharingLock = SystemLockCall;

namespace {

constexpr off_t Base = 0x7FFFFFFFFFFFFF00;
constexpr off_t HasRead = Base + 1;
constexpr off_t HasWrite = Base + 2;
constexpr off_t DeniesRead = Base + 3;
constexpr off_t DeniesWrite = Base + 4;
constexpr off_t Guard = Base + 16;

// How long an open waits in all for other claims to leave the guard: far
// longer than a claim takes, short enough that a claimant stopped in the
// middle (a debugger) cannot hold another run for long.
constexpr long GuardWaitNanoseconds = 1000000000;
constexpr long FirstGuardPause = 1000;
constexpr long LongestGuardPause = 1000000;

// A result of the steps below: the file system keeps no locks at all.
constexpr int NoLocks = -1;

int CallFailure() { return errno == ENOLCK ? NoLocks : errno; }

struct flock OneByte(short type, off_t offset) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// 0, ETXTBSY when a foreign write lock holds the byte, NoLocks, or the
// errno value of the failed call.
int Mark(int fd, off_t offset) {
  struct flock lock = OneByte(F_RDLCK, offset);
  if (SharingLock(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return ETXTBSY;
  return CallFailure();
}

// 0 when no other open file description holds a lock on the byte, ETXTBSY
// when one does, NoLocks, or the errno value of the failed call.
int LookForOthers(int fd, off_t offset) {
  struct flock lock = OneByte(F_WRLCK, offset);
  if (SharingLock(fd, F_OFD_GETLK, &lock) != 0) return CallFailure();
  return lock.l_type != F_UNLCK ? ETXTBSY : 0;
}

// Takes the guard: exclusively for an open that writes, shared for one that
// only reads. 0, ETXTBSY when a foreign lock covers it or the wait ran out,
// NoLocks, or the errno value of the failed call.
int TakeGuard(int fd, bool writes) {
  short type = writes ? F_WRLCK : F_RDLCK;
  long waited = 0;
  long pause = FirstGuardPause;
  for (;;) {
    struct flock lock = OneByte(type, Guard);
    if (SharingLock(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return CallFailure();
    struct flock holder = OneByte(type, Guard);
    if (SharingLock(fd, F_OFD_GETLK, &holder) != 0) return CallFailure();
    // Given back between the two calls: try again at once.
    if (holder.l_type == F_UNLCK) continue;
    if (holder.l_start != Guard || holder.l_len != 1) return ETXTBSY;
    if (waited >= GuardWaitNanoseconds) return ETXTBSY;
    SleepBriefly(pause);
    waited += pause;
    pause = pause < LongestGuardPause ? pause * 2 : pause;
  }
}

void ReleaseGuard(int fd) {
  struct flock lock = OneByte(F_UNLCK, Guard);
  SharingLock(fd, F_OFD_SETLK, &lock);
}

// Marks this open's facts, then looks for other holders whose rule ours
// breaks or whose facts our rule forbids. Under the guard.
int MarkAndLook(int fd, bool writes, bool denies_write) {
  off_t marks[3];
  int count = 0;
  marks[count++] = HasRead;
  if (writes) marks[count++] = HasWrite;
  if (denies_write) marks[count++] = DeniesWrite;
  for (int i = 0; i < count; ++i) {
    int result = Mark(fd, marks[i]);
    if (result != 0) return result;
  }

  struct Look {
    bool wanted;
    off_t byte;
  };
  const Look looks[] = {
      {true, DeniesRead},
      {writes, DeniesWrite},
      {denies_write, HasWrite},
  };
  for (const Look& look : looks) {
    if (!look.wanted) continue;
    int result = LookForOthers(fd, look.byte);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace

void UseSharingLockCall(SharingLockCall call) {
  SharingLock = call != nullptr ? call : SystemLockCall;
}

int ClaimSharing(int fd, FileAccess access, FileSharing sharing) {
  // Every open of ours can read; only the read-write one can write. Others
  // are always let read; the shared retry lets them write too.
  bool writes = access == FileAccess::ReadWrite;
  bool denies_write = sharing == FileSharing::OthersRead;

  int result = TakeGuard(fd, writes);
  if (result == 0) {
    result = MarkAndLook(fd, writes, denies_write);
    // The descriptor stays open only when the result is 0 in the end; a
    // refused open's close drops the guard with its marks.
    if (result == 0 || result == NoLocks) ReleaseGuard(fd);
  }
  // A file system without lock support cannot carry the rule: the file is
  // used without it rather than refused. Any other failure of a call is the
  // open's failure: the rule cannot be known to hold.
  return result == NoLocks ? 0 : result;
}
