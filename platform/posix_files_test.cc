// platform/posix_files_test.cc
// The real file operations: the sharing rule between opens in one process
// and across processes, what an open refuses, whole writes at the position
// and at an offset, cuts and move back, and the kinds of descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix_sharing.h"
#include "tests/helpers/program_run.h"

namespace {

class PosixFiles : public ProgramFolder {
 protected:
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
  // Opens name through the platform; -1 when refused, *error the code.
  int Open(const std::string& name, FileAccess access, FileSharing sharing,
           int* error, PipeEnd pipe_end = PipeEnd::Reading) {
    int fd = -1;
    *error = CurrentPlatform().OpenOrCreate(Path(name).c_str(), access, sharing,
                                            pipe_end, &fd);
    return *error == 0 ? fd : -1;
  }
};

struct Mode {
  FileAccess access;
  FileSharing sharing;
};
constexpr Mode ReadWriteLetRead{FileAccess::ReadWrite, FileSharing::OthersRead};
constexpr Mode ReadLetRead{FileAccess::ReadOnly, FileSharing::OthersRead};
constexpr Mode ReadLetAll{FileAccess::ReadOnly, FileSharing::OthersReadWrite};

struct SharingCase {
  Mode first;
  Mode second;
  bool admitted;
};
const SharingCase SharingCases[] = {
    {ReadWriteLetRead, ReadWriteLetRead, false},  // second wants to write
    {ReadWriteLetRead, ReadLetRead, false},       // second denies the writer
    {ReadWriteLetRead, ReadLetAll, true},         // the read-only shared retry
    {ReadLetRead, ReadWriteLetRead, false},
    {ReadLetRead, ReadLetRead, true},
    {ReadLetRead, ReadLetAll, true},
    {ReadLetAll, ReadWriteLetRead, true},
    {ReadLetAll, ReadLetRead, true},
    {ReadLetAll, ReadLetAll, true},
};

TEST_F(PosixFiles, SharingRuleHoldsBetweenTwoOpensOfOneProcess) {
  int i = 0;
  for (const SharingCase& k : SharingCases) {
    SCOPED_TRACE(i);
    std::string name = "f" + std::to_string(i++);
    int error;
    int first = Open(name, k.first.access, k.first.sharing, &error);
    ASSERT_GE(first, 0);
    int second = Open(name, k.second.access, k.second.sharing, &error);
    EXPECT_EQ(second >= 0, k.admitted);
    EXPECT_EQ(error, k.admitted ? 0 : ETXTBSY);
    if (second >= 0) close(second);
    // A refused open takes nothing of the first one's marks with it.
    int third = Open(name, k.second.access, k.second.sharing, &error);
    EXPECT_EQ(third >= 0, k.admitted);
    if (third >= 0) close(third);
    close(first);
    int after =
        Open(name, FileAccess::ReadWrite, FileSharing::OthersRead, &error);
    EXPECT_GE(after, 0) << "the marks outlived the descriptor";
    if (after >= 0) close(after);
  }
}

TEST_F(PosixFiles, SharingRuleHoldsAgainstAnotherProcess) {
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = -1;
    int error = CurrentPlatform().OpenOrCreate(
        Path("held").c_str(), FileAccess::ReadWrite, FileSharing::OthersRead,
        PipeEnd::Reading, &fd);
    char byte = error == 0 ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Hold the file until the parent has tried.
    if (read(done[0], &byte, 1) < 0) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  int error;
  EXPECT_EQ(
      Open("held", FileAccess::ReadWrite, FileSharing::OthersRead, &error), -1);
  EXPECT_EQ(error, ETXTBSY);
  int shared =
      Open("held", FileAccess::ReadOnly, FileSharing::OthersReadWrite, &error);
  EXPECT_GE(shared, 0);
  close(shared);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  int after =
      Open("held", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
  EXPECT_GE(after, 0);
  close(after);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// What one of two openers released together got: the file for writing, the
// read-only shared retry, or neither.
enum class Outcome : char { Writes = 'w', Reads = 'r', Refused = 'x' };

// In a child: waits for the release, opens path for reading and writing
// (others may read), falls back to the read-only shared open on a conflict,
// reports what it got and holds it until told to go.
[[noreturn]] void OpenWhenReleased(const std::string& path, int release,
                                   int report, int go) {
  char byte;
  if (read(release, &byte, 1) != 0) _exit(1);
  int fd = -1;
  Outcome got = Outcome::Writes;
  if (CurrentPlatform().OpenOrCreate(path.c_str(), FileAccess::ReadWrite,
                                     FileSharing::OthersRead, PipeEnd::Reading,
                                     &fd) != 0) {
    got = CurrentPlatform().OpenOrCreate(path.c_str(), FileAccess::ReadOnly,
                                         FileSharing::OthersReadWrite,
                                         PipeEnd::Reading, &fd) == 0
              ? Outcome::Reads
              : Outcome::Refused;
  }
  byte = static_cast<char>(got);
  if (write(report, &byte, 1) != 1) _exit(1);
  if (read(go, &byte, 1) < 0) _exit(1);
  _exit(0);
}

TEST_F(PosixFiles, OfTwoOpenersForWritingAtOneInstantExactlyOneWrites) {
  constexpr int Pairs = 200;
  int both_write = 0;
  int neither_writes = 0;
  int refused = 0;
  for (int i = 0; i < Pairs; ++i) {
    std::string path = Path("race" + std::to_string(i));
    int release[2];
    int report[2];
    int go[2];
    ASSERT_EQ(pipe(release), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      if (child == 0) {
        close(release[1]);
        close(go[1]);
        OpenWhenReleased(path, release[0], report[1], go[0]);
      }
    }
    // Both children block on the same pipe: its close releases them at once.
    close(release[1]);
    char got[2] = {};
    ASSERT_EQ(read(report[0], &got[0], 1), 1);
    ASSERT_EQ(read(report[0], &got[1], 1), 1);
    close(go[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    for (int fd : {release[0], report[0], report[1], go[0]}) close(fd);
    int writers = (got[0] == 'w') + (got[1] == 'w');
    both_write += writers == 2;
    neither_writes += writers == 0;
    refused += (got[0] == 'x') + (got[1] == 'x');
  }
  EXPECT_EQ(both_write, 0);
  EXPECT_EQ(neither_writes, 0);
  EXPECT_EQ(refused, 0);
}

TEST_F(PosixFiles, OpenCreatesKeepsAndRefusesByMeaning) {
  WriteFile("old", "old bytes");
  std::filesystem::create_directory(dir_ / "adir");
  int error;
  int fd = Open("old", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  EXPECT_EQ(ReadFile("old"), "old bytes");

  fd = Open("new", FileAccess::ReadOnly, FileSharing::OthersRead, &error);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(Exists("new"));
  close(fd);

  struct Case {
    const char* name;
    FileAccess access;
    int error;
  };
  const Case cases[] = {
      {"adir", FileAccess::ReadWrite, EISDIR},
      {"adir", FileAccess::ReadOnly, EISDIR},
      {"nodir/x", FileAccess::ReadWrite, ENOENT},
      {"old/x", FileAccess::ReadWrite, ENOTDIR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Open(k.name, k.access, FileSharing::OthersRead, &error), -1);
    EXPECT_EQ(error, k.error);
  }
}

TEST_F(PosixFiles, ANamedPipeOpensForTheEndAskedForAlone) {
  struct Case {
    PipeEnd end;
    int mode;          // the access the descriptor gets
    int partner_mode;  // the end a partner opens first, so the open won't wait
  };
  const Case cases[] = {
      // A writer without a reader cannot open without waiting; Linux lets
      // a partner hold both ends instead.
      {PipeEnd::Reading, O_RDONLY, O_RDWR},
      {PipeEnd::Writing, O_WRONLY, O_RDONLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove(dir_ / "fifo");
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    int partner =
        open(Path("fifo").c_str(), c.partner_mode | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(partner, 0);
    int error;
    // Asked for reading and writing, as every unit is: the end decides.
    int fd = Open("fifo", FileAccess::ReadWrite, FileSharing::OthersRead,
                  &error, c.end);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, c.mode);
    EXPECT_EQ(CurrentPlatform().KindOf(fd), HandleKind::Pipe);
    close(fd);
    close(partner);
  }
}

TEST_F(PosixFiles, WritesEverythingInPiecesThenCutsAndMovesBack) {
  int error;
  WriteFile("w", std::string(500000, 'o'));
  int fd = Open("w", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
  ASSERT_GE(fd, 0);
  Platform& platform = CurrentPlatform();
  EXPECT_EQ(platform.KindOf(fd), HandleKind::DiskFile);
  std::string data(300007, 'd');
  for (size_t i = 0; i < data.size(); i += 1000) data[i] = 'k';
  ASSERT_EQ(platform.WriteAll(fd, data.data(), data.size(), 4096), 0);
  ASSERT_EQ(platform.MoveBack(fd, 7), 0);
  ASSERT_EQ(platform.CutAtPosition(fd), 0);
  EXPECT_EQ(ReadFile("w"), data.substr(0, 300000));
  EXPECT_EQ(platform.Close(fd), 0);
  EXPECT_EQ(platform.Close(fd), EBADF);
}

TEST_F(PosixFiles, WritesAtAnOffsetWithoutMovingAndCutsToALength) {
  int error;
  int fd = Open("o", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
  ASSERT_GE(fd, 0);
  Platform& platform = CurrentPlatform();
  ASSERT_EQ(platform.WriteAll(fd, "0123456789", 10, 0), 0);
  ASSERT_EQ(platform.WriteAllAt(fd, 2, "ab", 2), 0);
  // The position stayed at the end: the next write appends.
  ASSERT_EQ(platform.WriteAll(fd, "Z", 1, 0), 0);
  EXPECT_EQ(ReadFile("o"), "01ab456789Z");
  ASSERT_EQ(platform.CutAtLength(fd, 4), 0);
  EXPECT_EQ(ReadFile("o"), "01ab");
  EXPECT_EQ(platform.Close(fd), 0);
  EXPECT_EQ(platform.WriteAllAt(fd, 0, "x", 1), EBADF);
  EXPECT_EQ(platform.CutAtLength(fd, 0), EBADF);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(platform.WriteAllAt(fds[1], 0, "x", 1), ESPIPE);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(PosixFiles, AWriteWithNoPieceLimitTakesTheDefaultOne) {
  // A limit of 0 means the default transfer limit, and a failed write gives
  // the system's code.
  int error;
  int fd = Open("p", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
  ASSERT_GE(fd, 0);
  Platform& platform = CurrentPlatform();
  std::string data(DefaultTransferLimit * 2 + 5, 'x');
  data[DefaultTransferLimit] = 'y';
  ASSERT_EQ(platform.WriteAll(fd, data.data(), data.size(), 0), 0);
  EXPECT_EQ(ReadFile("p"), data);
  EXPECT_EQ(platform.Close(fd), 0);
  EXPECT_EQ(platform.WriteAll(fd, data.data(), data.size(), 0), EBADF);
}

// Injected failures of the sharing rule's lock calls. A plain function, so
// its settings are statics.
int failing_lock_command = 0;  // F_OFD_SETLK (marking) or F_OFD_GETLK (looking)
int failing_lock_error = 0;

int FailingLockCall(int fd, int command, struct flock* lock) {
  if (command == failing_lock_command) {
    errno = failing_lock_error;
    return -1;
  }
  return fcntl(fd, command, lock);
}

TEST_F(PosixFiles, AFailedLockCallRefusesTheOpenWithItsCode) {
  struct Case {
    int command;
    int error;
  };
  const Case cases[] = {{F_OFD_SETLK, EIO}, {F_OFD_GETLK, EINVAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    failing_lock_command = c.command;
    failing_lock_error = c.error;
    UseSharingLockCall(FailingLockCall);
    int error = 0;
    int fd = Open("f", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
    UseSharingLockCall(nullptr);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, c.error);
    // The refused open left no marks: the file opens for writing again.
    fd = Open("f", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CurrentPlatform().Close(fd), 0);
  }
}

TEST_F(PosixFiles, AFileSystemWithoutLocksIsUsedWithoutTheSharingRule) {
  for (int command : {F_OFD_SETLK, F_OFD_GETLK}) {
    SCOPED_TRACE(command);
    failing_lock_command = command;
    failing_lock_error = ENOLCK;
    UseSharingLockCall(FailingLockCall);
    int error = 0;
    int first =
        Open("f", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
    // With the rule the second one would be refused writing.
    int second =
        Open("f", FileAccess::ReadWrite, FileSharing::OthersRead, &error);
    UseSharingLockCall(nullptr);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_EQ(CurrentPlatform().Close(first), 0);
    EXPECT_EQ(CurrentPlatform().Close(second), 0);
  }
}

TEST_F(PosixFiles, AShortReadIsNotTheEndOfAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Platform& platform = CurrentPlatform();
  EXPECT_EQ(platform.KindOf(fds[0]), HandleKind::Pipe);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  char buffer[100];
  size_t got = 99;
  ASSERT_EQ(platform.ReadSome(fds[0], buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 3u);
  close(fds[1]);
  ASSERT_EQ(platform.ReadSome(fds[0], buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);
  close(fds[0]);
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(platform.KindOf(null), HandleKind::CharacterDevice);
  close(null);
}

TEST(PosixPlatform, ReportsTheCurrentDirectoryAndTheStandardStreams) {
  Platform& platform = CurrentPlatform();
  char cwd[4097];
  ASSERT_EQ(platform.CurrentDirectory(cwd, sizeof cwd), 0);
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
  char tiny[2];
  EXPECT_EQ(platform.CurrentDirectory(tiny, sizeof tiny), ERANGE);
  EXPECT_EQ(platform.StandardDescriptor(StandardStream::Error), 2);
}

}  // namespace
