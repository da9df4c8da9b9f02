// platform/posix_files.cc
// The real file operations: open-or-create with the sharing rule, standard
// descriptors, reads, whole writes (at the position or at an offset), cuts,
// move back, close, current directory, and the file name part of a path.
// Stateless apart from the pointer to the platform in use (platform.h),
// which only tests change, before any other thread exists.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"
#include "platform/posix_sharing.h"

namespace {

int OpenFlags(FileAccess access) {
  return (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CREAT |
         O_CLOEXEC;
}

int PipeFlags(PipeEnd end) {
  return (end == PipeEnd::Reading ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
}

bool IsNamedPipe(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

class PosixPlatform final : public Platform {
 public:
  int OpenOrCreate(const char* path, FileAccess access, FileSharing sharing,
                   PipeEnd pipe_end, int* fd) override {
    // The flags depend on what the name is, known only by looking first; a
    // name that turns into a pipe between the look and the open is opened
    // once more with the right ones.
    bool pipe = IsNamedPipe(path);
    int opened = -1;
    struct stat st;
    for (int attempt = 0; attempt < 2; ++attempt) {
      int flags = pipe ? PipeFlags(pipe_end) : OpenFlags(access);
      do {
        opened = open(path, flags, 0666);
      } while (opened < 0 && errno == EINTR);
      if (opened < 0) return errno;
      if (fstat(opened, &st) != 0) {
        int error = errno;
        close(opened);
        return error;
      }
      if (S_ISFIFO(st.st_mode) == pipe) break;
      close(opened);
      opened = -1;
      pipe = !pipe;
    }
    if (opened < 0) return EAGAIN;
    // O_CREAT already refuses a directory; this guards a name that became
    // one between the calls.
    if (S_ISDIR(st.st_mode)) {
      close(opened);
      return EISDIR;
    }
    if (S_ISREG(st.st_mode)) {
      int error = ClaimSharing(opened, access, sharing);
      if (error != 0) {
        close(opened);
        return error;
      }
    }
    *fd = opened;
    return 0;
  }

  int StandardDescriptor(StandardStream which) override {
    int fd = which == StandardStream::Input    ? 0
             : which == StandardStream::Output ? 1
                                               : 2;
    return fcntl(fd, F_GETFD) == -1 ? -1 : fd;
  }

  HandleKind KindOf(int fd) override {
    struct stat st;
    if (fstat(fd, &st) != 0) return HandleKind::CharacterDevice;
    if (S_ISREG(st.st_mode)) return HandleKind::DiskFile;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return HandleKind::Pipe;
    return HandleKind::CharacterDevice;
  }

  int ReadSome(int fd, char* buffer, size_t n, size_t* got) override {
    ssize_t r;
    do {
      r = read(fd, buffer, n);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    *got = static_cast<size_t>(r);
    return 0;
  }

  int WriteAll(int fd, const char* data, size_t n, size_t max_piece) override {
    if (max_piece == 0) max_piece = DefaultTransferLimit;
    while (n > 0) {
      size_t piece = n < max_piece ? n : max_piece;
      // The system call itself, not the C library's write, which in a
      // process with a second thread also makes each call a point where the
      // thread may be cancelled; no thread here ever is.
      long r = syscall(SYS_write, fd, data, piece);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // A write that takes nothing would be tried for ever.
      if (r == 0) return EIO;
      // A pipe may take part of the bytes: the rest goes in the next call.
      data += r;
      n -= static_cast<size_t>(r);
    }
    return 0;
  }

  int CutAtPosition(int fd) override {
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) return errno;
    int r;
    do {
      r = ftruncate(fd, here);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
  }

  int MoveBack(int fd, size_t n) override {
    if (lseek(fd, -static_cast<off_t>(n), SEEK_CUR) < 0) return errno;
    return 0;
  }

  int WriteAllAt(int fd, uint64_t offset, const char* data, size_t n) override {
    while (n > 0) {
      ssize_t r = pwrite(fd, data, n, static_cast<off_t>(offset));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // A write that takes nothing would loop for ever.
      if (r == 0) return EIO;
      data += r;
      n -= static_cast<size_t>(r);
      offset += static_cast<uint64_t>(r);
    }
    return 0;
  }

  int CutAtLength(int fd, uint64_t length) override {
    int r;
    do {
      r = ftruncate(fd, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
  }

  int Position(int fd, uint64_t* position) override {
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) return errno;
    *position = static_cast<uint64_t>(here);
    return 0;
  }

  int Close(int fd) override { return close(fd) == 0 ? 0 : errno; }

  int CurrentDirectory(char* out, size_t size) override {
    return getcwd(out, size) != nullptr ? 0 : errno;
  }
};

PosixPlatform posix_platform;

static_assert(std::is_trivially_destructible_v<PosixPlatform>,
              "the process may exit from any thread");

}  // namespace

Platform* PlatformInUse = &posix_platform;
Platform* const SystemPlatform = &posix_platform;

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void UsePlatform(Platform* platform) {
  PlatformInUse = platform != nullptr ? platform : &posix_platform;
}
