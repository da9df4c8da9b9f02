// recio/unit_table_test.cc
// Name resolution, connections to real files and devices with their error
// mapping and read-only fallbacks, disconnection, and the closing of every
// unit at the end of the run (in child processes, since it ends the run's
// statements for good).
#include "recio/unit_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/posix_sharing.h"
#include "recio/records.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/program_run.h"
#include "tests/helpers/thread_waits.h"

namespace {

std::string CurrentDirectoryName() {
  char buffer[4097];
  EXPECT_NE(getcwd(buffer, sizeof buffer), nullptr);
  return buffer;
}

TEST(ResolveFileName, TrimsRecognisesDevicesAndMakesOtherNamesAbsolute) {
  const std::string cwd = CurrentDirectoryName();
  ASSERT_LT(cwd.size(), 200u);
  struct Case {
    std::string given;
    std::string text;    // "@" stands for the current directory
    const char* device;  // the table entry, or nullptr
  };
  const Case cases[] = {
      {"nul.txt", "nul", "NUL"},
      {"nul.tar.gz", "@/nul.tar.gz", nullptr},  // the last "." decides
      {"nul.", "nul", "NUL"},                   // a "." with nothing after
      {"con.txt", "con", "CON"},
      {"Con", "Con", "CON"},
      {"conIN$", "conIN$", "CONIN$"},
      {"conin$.txt", "@/conin$.txt", nullptr},
      {"CONOUT$.txt", "@/CONOUT$.txt", nullptr},
      {"LPT1", "LPT1", "LPT1"},
      {"LPT1.x", "@/LPT1.x", nullptr},
      {"err.log", "@/err.log", nullptr},
      {"user", "user", "USER"},
      {"line.txt", "@/line.txt", nullptr},
      {"com3.dat", "com3", "COM3"},
      {"prn.x", "prn", "PRN"},
      {"nuls", "@/nuls", nullptr},  // 4 characters, no such entry
      {"nu", "@/nu", nullptr},
      {"dir/nul", "@/dir/nul", nullptr},
      {"  nul  ", "nul", "NUL"},
      {"  a.txt  ", "@/a.txt", nullptr},
      {"a b.txt", "@/a b.txt", nullptr},
      {std::string("a.txt\0\0 \0", 9), "@/a.txt", nullptr},
      {std::string("a\0b", 3), "@/a", nullptr},
      {"./a/../b", "@/b", nullptr},
      {"/x/./y/../z/", "/x/z/", nullptr},
      {"/x//y/..", "/x", nullptr},
      {"/../..", "/", nullptr},
      {"", "", nullptr},
      {"     ", "", nullptr},
      {std::string(100, '\0'), "", nullptr},
      // 256 characters as an absolute name: still made absolute.
      {"@/" + std::string(255 - cwd.size(), 'n'),
       "@/" + std::string(255 - cwd.size(), 'n'), nullptr},
      // Absolute it would be 257 characters: kept as given.
      {std::string(256 - cwd.size(), 'k'), std::string(256 - cwd.size(), 'k'),
       nullptr},
      // Only the first 256 characters of a value count.
      {"/" + std::string(300, 'c'), "/" + std::string(255, 'c'), nullptr},
  };
  for (const Case& k : cases) {
    std::string given = k.given;
    if (given.rfind("@/", 0) == 0) given = cwd + given.substr(1);
    std::string expected = k.text;
    if (expected.rfind("@/", 0) == 0) expected = cwd + expected.substr(1);
    SCOPED_TRACE(testing::PrintToString(given));
    ResolvedName out;
    ResolveFileName(given.data(), given.size(), &out);
    EXPECT_EQ(std::string(out.text, out.length), expected);
    EXPECT_EQ(out.text[out.length], '\0');
    if (k.device == nullptr) {
      EXPECT_EQ(out.device, nullptr);
    } else {
      ASSERT_NE(out.device, nullptr);
      EXPECT_STREQ(out.device->name, k.device);
    }
  }
}

TEST(ResolveFileName, KeepsARelativeNameWhenTheCurrentDirectoryIsUnknown) {
  FakePlatform fake;
  fake.FailCurrentDirectory(ENOENT);
  ResolvedName out;
  ResolveFileName("a/../b", 6, &out);
  EXPECT_EQ(std::string(out.text, out.length), "a/../b");
}

TEST(UnitLock, IsHeldByOneThreadAtATimeAndNeverWaitsForItsOwner) {
  UnitLock lock;
  lock.Lock();
  // The owner trying again is a fault in the middle of its own statement:
  // refused, however long it may wait.
  EXPECT_FALSE(lock.TryLockFor(UnitLockWaitMilliseconds));
  std::atomic<int> taken{-1};
  std::thread([&] { taken = lock.TryLockFor(20); }).join();
  EXPECT_EQ(taken, 0);
  std::atomic<bool> waiter_has_it{false};
  std::atomic<pid_t> waiter_id{0};
  std::thread waiter([&] {
    waiter_id = ThisThreadId();
    lock.Lock();
    waiter_has_it = true;
    lock.Unlock();
  });
  while (waiter_id == 0) std::this_thread::yield();
  // The waiter sleeps between its tries only once it has found the lock
  // taken.
  EXPECT_TRUE(
      WaitUntilBlockedIn(0, waiter_id, {SYS_nanosleep, SYS_clock_nanosleep}));
  EXPECT_FALSE(waiter_has_it);
  lock.Unlock();
  waiter.join();
  EXPECT_TRUE(waiter_has_it);
  std::thread([&] {
    taken = lock.TryLockFor(20);
    lock.Unlock();
  }).join();
  EXPECT_EQ(taken, 1);
}

constexpr int32_t UnitA = 42;
constexpr int32_t UnitB = 43;

class UnitFiles : public ProgramFolder {
 protected:
  ~UnitFiles() override {
    DisconnectUnit(UnitA);
    DisconnectUnit(UnitB);
  }
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
  static int Connect(int32_t unit, const std::string& name) {
    return ConnectUnit(unit, name.data(), name.size());
  }
  // The connection of unit, or nullptr; no statement is left running.
  static UnitConnection* Connection(int32_t unit) {
    UnitConnection* c = BeginStatement(unit);
    EndStatement(c);
    return c;
  }
  static std::string NextRecord(UnitConnection& c) {
    const char* p = nullptr;
    size_t n = 0;
    int result = ReadRecord(c, false, &p, &n);
    return result == 0 ? std::string(p, n) : "#" + std::to_string(result);
  }
};

TEST_F(UnitFiles, OpensOrCreatesForReadingAndWritingFromTheStart) {
  WriteFile("old", "line\n");
  ASSERT_EQ(Connect(UnitA, Path("old")), 0);
  ASSERT_EQ(Connect(UnitB, Path("new")), 0);
  EXPECT_TRUE(Exists("new"));
  UnitConnection* a = Connection(UnitA);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->read_only);
  EXPECT_TRUE(a->is_disk_file);
  EXPECT_TRUE(a->TruncatePending);
  EXPECT_STREQ(a->file_name, Path("old").c_str());
  EXPECT_EQ(NextRecord(*a), "line");
  EXPECT_EQ(NextRecord(*Connection(UnitB)), "#24");
  EXPECT_EQ(DisconnectUnit(UnitB), 0);
  EXPECT_EQ(DisconnectUnit(UnitB), 0);  // not connected: left alone
  EXPECT_EQ(Connection(UnitB), nullptr);
}

TEST_F(UnitFiles, MapsTheSystemsRefusalsToMessages) {
  WriteFile("afile", "");
  std::filesystem::create_directory(dir_ / "adir");
  std::filesystem::create_symlink("loop", dir_ / "loop");
  struct Case {
    std::string name;
    int message;
  };
  const Case cases[] = {
      {Path("nodir/x.dxf"), 29},    // a folder of the path is missing
      {Path("afile/x.dxf"), 29},    // a folder of the path is a file
      {Path("adir"), 9},            // a directory, even read-only
      {std::string(256, 'n'), 43},  // a name part too long
      {Path("loop"), 30},           // a link loop
      {"", 29},                     // the empty name
      {"PRN", 42},                  // devices that open nothing
      {"lpt2", 42},
      {"com1.txt", 42},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Connect(UnitA, k.name), k.message);
    EXPECT_EQ(Connection(UnitA), nullptr);
  }
  EXPECT_FALSE(Exists("nodir"));
}

TEST_F(UnitFiles, AFailedConnectionIsReportedWithItsNameAndKeptCode) {
  std::filesystem::create_symlink("loop", dir_ / "loop");
  ASSERT_EQ(Connect(UnitA, Path("loop")), 30);
  EXPECT_EXIT(ReportUnitFailure(30, UnitA), testing::ExitedWithCode(30),
              "^tessel: Too many levels of symbolic links\r\r\ntessel: severe "
              "\\(30\\): open failure, unit 42, file " +
                  Path("loop") + "\r");
  ASSERT_EQ(Connect(UnitA, Path("nodir/x")), 29);
  EXPECT_EXIT(ReportUnitFailure(29, UnitA), testing::ExitedWithCode(29),
              "^tessel: severe \\(29\\): file not found, unit 42, file " +
                  Path("nodir/x") + "\r");
}

TEST_F(UnitFiles, RetriesReadOnlyOnlyWhereTheRefusalAllowsIt) {
  struct Case {
    int first;
    int second;  // the retry's outcome, when there is one
    int message;
    size_t opens;
    bool shared;
  };
  const Case cases[] = {
      {EACCES, 0, 0, 2, false},        {EPERM, 0, 0, 2, false},
      {EISDIR, 0, 0, 2, false},        {EROFS, 0, 0, 2, false},
      {EACCES, EACCES, 9, 2, false},   {EROFS, EROFS, 9, 2, false},
      {EACCES, ENOENT, 29, 2, false},  // the last refusal is the one mapped
      {ETXTBSY, 0, 0, 2, true},        // sharing conflict: share everything
      {ETXTBSY, ETXTBSY, 30, 2, true}, {ENOENT, 0, 29, 1, false},
      {ENOTDIR, 0, 29, 1, false},      {ENAMETOOLONG, 0, 43, 1, false},
      {EEXIST, 0, 10, 1, false},       {ENXIO, 0, 42, 1, false},
      {ENODEV, 0, 42, 1, false},       {EMFILE, 0, 30, 1, false},
      {ENFILE, 0, 30, 1, false},       {EIO, 0, 30, 1, false},
  };
  WriteFile("f", "");
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.first << " then " << k.second);
    FakePlatform fake;
    fake.FailNextOpen(k.first);
    if (k.second != 0) fake.FailNextOpen(k.second);
    EXPECT_EQ(Connect(UnitA, Path("f")), k.message);
    ASSERT_EQ(fake.opens.size(), k.opens);
    EXPECT_EQ(fake.opens[0].access, FileAccess::ReadWrite);
    EXPECT_EQ(fake.opens[0].sharing, FileSharing::OthersRead);
    if (k.opens == 2) {
      EXPECT_EQ(fake.opens[1].access, FileAccess::ReadOnly);
      EXPECT_EQ(fake.opens[1].sharing, k.shared ? FileSharing::OthersReadWrite
                                                : FileSharing::OthersRead);
    }
    UnitConnection* c = Connection(UnitA);
    EXPECT_EQ(c != nullptr, k.message == 0);
    if (c != nullptr) {
      EXPECT_TRUE(c->read_only);
      EXPECT_EQ(c->shared, k.shared);
    }
    DisconnectUnit(UnitA);
  }
}

TEST_F(UnitFiles, TheSameFileTwiceGivesAReadOnlySharedSecondConnection) {
  WriteFile("output.stl", "drawing\n");
  ASSERT_EQ(Connect(UnitA, Path("output.stl")), 0);
  ASSERT_EQ(Connect(UnitB, Path("output.stl")), 0);
  UnitConnection* a = Connection(UnitA);
  UnitConnection* b = Connection(UnitB);
  EXPECT_FALSE(a->read_only);
  EXPECT_TRUE(b->read_only);
  EXPECT_TRUE(b->shared);
  EXPECT_EQ(WriteRecord(*b, "solid sample", 12), 47);
  EXPECT_EQ(ReadFile("output.stl"), "drawing\n");
  EXPECT_EQ(NextRecord(*b), "drawing");
}

TEST_F(UnitFiles, AHolderThatLetsNobodyInGives30WithTheConflictCode) {
  WriteFile("held", "");
  // Another opener's whole-file write lock covers every sharing mark.
  int holder = open(Path("held").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(Connect(UnitA, Path("held")), 30);
  EXPECT_EXIT(ReportUnitFailure(30, UnitA), testing::ExitedWithCode(30),
              "^tessel: Text file busy\r\r\ntessel: severe \\(30\\)");
  close(holder);
  EXPECT_EQ(Connect(UnitA, Path("held")), 0);
}

// In a child: drops the two capabilities that let root ignore file modes,
// then connects to a file nobody may write. Exits 0 when the connection fell
// back to reading only.
[[noreturn]] void ConnectWithoutFileCapabilities(const std::string& path) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) _exit(10);
  for (int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[bit / 32].effective &= ~(1u << (bit % 32));
    data[bit / 32].permitted &= ~(1u << (bit % 32));
  }
  if (syscall(SYS_capset, &header, data) != 0) _exit(11);
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(12);
  UnitConnection* c = BeginStatement(UnitA);
  _exit(c->read_only && !c->shared ? 0 : 13);
}

TEST_F(UnitFiles, AFileWithoutWritePermissionConnectsReadOnly) {
  WriteFile("ro", "kept\n");
  std::filesystem::permissions(dir_ / "ro", std::filesystem::perms::owner_read);
  EXPECT_EXIT(ConnectWithoutFileCapabilities(Path("ro")),
              testing::ExitedWithCode(0), "");
}

TEST_F(UnitFiles, ANamedPipeIsReadOnly) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // A writer end of our own, so that the unit's open does not wait.
  int writer = open(Path("fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(Connect(UnitA, Path("fifo")), 0);
  UnitConnection* c = Connection(UnitA);
  EXPECT_TRUE(c->read_only);
  EXPECT_FALSE(c->is_disk_file);
  EXPECT_FALSE(c->TruncatePending);
  ASSERT_EQ(write(writer, "ab", 2), 2);
  ASSERT_EQ(write(writer, "c\n", 2), 2);
  EXPECT_EQ(NextRecord(*c), "abc");
  close(writer);
}

TEST_F(UnitFiles, TheNullDeviceTakesWritesAndEndsAtOnce) {
  for (const std::string name : {"NUL", "nul.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Connect(UnitA, name), 0);
    UnitConnection* c = Connection(UnitA);
    EXPECT_EQ(c->kind, UnitKind::NamedDevice);
    EXPECT_STREQ(c->file_name, name.substr(0, 3).c_str());
    EXPECT_FALSE(c->TruncatePending);
    EXPECT_EQ(WriteRecord(*c, "x", 1), 0);
    EXPECT_EQ(NextRecord(*c), "#24");
    EXPECT_EQ(DisconnectUnit(UnitA), 0);
  }
}

TEST_F(UnitFiles, StandardInputThroughAPipeIsTakenUpToTheRecordOnly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "one\r\ntwo\n", 9), 9);
  FakePlatform fake;
  fake.SetStandardDescriptor(StandardStream::Input, fds[0]);
  ASSERT_EQ(Connect(UnitA, std::string("CONIN$")), 0);
  UnitConnection* c = Connection(UnitA);
  EXPECT_EQ(c->kind, UnitKind::StandardInput);
  EXPECT_EQ(NextRecord(*c), "one");
  ASSERT_EQ(DisconnectUnit(UnitA), 0);
  // The stream stays open, and the next record is still in it.
  char rest[16];
  ASSERT_EQ(read(fds[0], rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "two\n");
  close(fds[0]);
  close(fds[1]);
}

TEST_F(UnitFiles, StandardInputFromAFileGivesBackItsReadAhead) {
  WriteFile("in", "one\ntwo\nthree");
  int fd = open(Path("in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FakePlatform fake;
  fake.SetStandardDescriptor(StandardStream::Input, fd);
  ASSERT_EQ(Connect(UnitA, std::string("conin$")), 0);
  UnitConnection* c = Connection(UnitA);
  EXPECT_EQ(NextRecord(*c), "one");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4);
  EXPECT_EQ(NextRecord(*c), "two");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 8);
  EXPECT_EQ(NextRecord(*c), "three");
  EXPECT_EQ(NextRecord(*c), "#24");
  // Blocks, not single bytes: three records, few reads.
  EXPECT_LE(fake.read_requests.size(), 5u);
  close(fd);
}

TEST_F(UnitFiles, ConWritesToStandardOutputAndLeavesItOpen) {
  int fd = open(Path("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  FakePlatform fake;
  fake.SetStandardDescriptor(StandardStream::Output, fd);
  ASSERT_EQ(Connect(UnitA, std::string("con.txt")), 0);
  UnitConnection* c = Connection(UnitA);
  EXPECT_EQ(c->kind, UnitKind::StandardOutput);
  EXPECT_EQ(WriteRecord(*c, "shown", 5), 0);
  EXPECT_EQ(DisconnectUnit(UnitA), 0);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(ReadFile("out"), "shown\r\n");
  close(fd);
}

TEST_F(UnitFiles, UnitsOutsideTheDirectSlotsWorkAlike) {
  WriteFile("f", "a\nb\n");
  const int32_t units[] = {-6, 100, 1000000, -2000000000};
  for (int32_t unit : units) ASSERT_EQ(Connect(unit, Path("f")), 0);
  for (int32_t unit : units) {
    SCOPED_TRACE(unit);
    UnitConnection* c = Connection(unit);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->unit, unit);
    EXPECT_EQ(NextRecord(*c), "a");
  }
  EXPECT_EQ(DisconnectUnit(100), 0);
  EXPECT_EQ(Connection(100), nullptr);
  EXPECT_NE(Connection(-6), nullptr);
  for (int32_t unit : units) EXPECT_EQ(DisconnectUnit(unit), 0);
  for (int32_t unit : units) EXPECT_EQ(Connection(unit), nullptr);
}

TEST_F(UnitFiles, ConnectingAConnectedUnitClosesItsOldFileFirst) {
  WriteFile("first", "1\n");
  WriteFile("second", "2\n");
  ASSERT_EQ(Connect(UnitA, Path("first")), 0);
  int old_handle = Connection(UnitA)->handle;
  ASSERT_EQ(Connect(UnitA, Path("second")), 0);
  EXPECT_EQ(NextRecord(*Connection(UnitA)), "2");
  // The first file's marks are gone with its descriptor.
  ASSERT_EQ(Connect(UnitB, Path("first")), 0);
  EXPECT_FALSE(Connection(UnitB)->read_only);
  EXPECT_NE(Connection(UnitB)->handle, -1);
  (void)old_handle;
}

TEST_F(UnitFiles, AFailedCloseGives28AndIsReportedWithTheName) {
  ASSERT_EQ(Connect(UnitA, Path("f")), 0);
  FakePlatform fake;
  fake.FailNextClose(EIO);
  EXPECT_EQ(DisconnectUnit(UnitA), 28);
  EXPECT_EQ(Connection(UnitA), nullptr);
  EXPECT_EXIT(ReportUnitFailure(28, UnitA), testing::ExitedWithCode(28),
              "^tessel: Input/output error\r\r\ntessel: severe \\(28\\): "
              "CLOSE error, unit 42, file " +
                  Path("f") + "\r");
}

// The end of the run, each in a child process.

int HandleOf(int32_t unit) {
  UnitConnection* c = BeginStatement(unit);
  EndStatement(c);
  return c->handle;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

[[noreturn]] void CloseAllThenStartAStatement(const std::string& path) {
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(10);
  if (ConnectUnit(5000, path.data(), path.size()) != 0) _exit(11);
  int a = HandleOf(UnitA);
  int listed = HandleOf(5000);
  CloseAllUnits();
  if (IsOpen(a) || IsOpen(listed)) _exit(12);
  static std::atomic<bool> returned{false};
  static std::atomic<pid_t> starter{0};
  std::thread([] {
    starter = ThisThreadId();
    BeginStatement(UnitB);
    returned = true;
  }).detach();
  while (starter == 0) std::this_thread::yield();
  // The statement waits for the end of the process in pause().
  if (!WaitUntilBlockedIn(0, starter, {SYS_pause, SYS_rt_sigsuspend}))
    _exit(14);
  _exit(returned ? 13 : 0);
}

TEST_F(UnitFiles, ClosingEveryUnitClosesThemAndNoStatementStartsAfter) {
  EXPECT_EXIT(CloseAllThenStartAStatement(Path("f")),
              testing::ExitedWithCode(0), "");
}

// A statement that holds its unit (blocked on input, on another thread or
// interrupted on this one) keeps it open; the others are closed, and the
// closing does not wait long.
[[noreturn]] void CloseAllWhileAStatementRuns(const std::string& path,
                                              bool same_thread) {
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(10);
  if (ConnectUnit(UnitB, path.data(), path.size()) != 0) _exit(11);
  int a = HandleOf(UnitA);
  int b = HandleOf(UnitB);
  static std::atomic<bool> started{false};
  if (same_thread) {
    BeginStatement(UnitA);
  } else {
    std::thread([] {
      BeginStatement(UnitA);
      started = true;
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    while (!started) std::this_thread::yield();
  }
  auto begin = std::chrono::steady_clock::now();
  CloseAllUnits();
  auto waited = std::chrono::steady_clock::now() - begin;
  if (!IsOpen(a)) _exit(12);
  if (IsOpen(b)) _exit(13);
  if (waited > std::chrono::seconds(2)) _exit(14);
  _exit(0);
}

TEST_F(UnitFiles, ClosingEveryUnitLeavesAUnitWhoseStatementRuns) {
  EXPECT_EXIT(CloseAllWhileAStatementRuns(Path("f"), false),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CloseAllWhileAStatementRuns(Path("f"), true),
              testing::ExitedWithCode(0), "");
}

[[noreturn]] void CloseAllWithAFailingClose(const std::string& path) {
  if (ConnectUnit(UnitA, path.data(), path.size()) != 0) _exit(10);
  FakePlatform fake;
  fake.FailNextClose(EIO);
  CloseAllUnits();
  _exit(0);
}

TEST_F(UnitFiles, ClosingEveryUnitReportsAFailedCloseWith28) {
  EXPECT_EXIT(CloseAllWithAFailingClose(Path("f")), testing::ExitedWithCode(28),
              "tessel: Input/output error\r\r\ntessel: severe \\(28\\): "
              "CLOSE error, unit 42, file " +
                  Path("f") + "\r");
}

// Injected failures at connection: the sharing rule's lock calls and the
// allocations. Plain functions, so their settings are statics.

int failing_lock_command = 0;  // F_OFD_SETLK (marking) or F_OFD_GETLK (looking)
int failing_lock_error = 0;

int FailingLockCall(int fd, int command, struct flock* lock) {
  if (command == failing_lock_command) {
    errno = failing_lock_error;
    return -1;
  }
  return fcntl(fd, command, lock);
}

int allocations_before_failure = 0;

void* FailingAllocation(size_t size) {
  if (allocations_before_failure-- == 0) return nullptr;
  return std::malloc(size);
}

TEST_F(UnitFiles, AFileSystemWithoutLocksIsUsedWithoutTheSharingRule) {
  for (int command : {F_OFD_SETLK, F_OFD_GETLK}) {
    SCOPED_TRACE(command);
    failing_lock_command = command;
    failing_lock_error = ENOLCK;
    UseSharingLockCall(FailingLockCall);
    EXPECT_EQ(Connect(UnitA, Path("f")), 0);
    // With the rule the second one would be refused writing.
    EXPECT_EQ(Connect(UnitB, Path("f")), 0);
    UseSharingLockCall(nullptr);
    ASSERT_NE(Connection(UnitA), nullptr);
    ASSERT_NE(Connection(UnitB), nullptr);
    EXPECT_FALSE(Connection(UnitA)->read_only);
    EXPECT_FALSE(Connection(UnitB)->read_only);
    EXPECT_EQ(DisconnectUnit(UnitA), 0);
    EXPECT_EQ(DisconnectUnit(UnitB), 0);
  }
}

// In a child: unit A gets one record, then the failure is injected and a
// statement on unit B meets it; the report of its result ends the run.
[[noreturn]] void WriteThenFail(const std::string& written,
                                const std::string& other, int injection) {
  if (ConnectUnit(UnitA, written.data(), written.size()) != 0) _exit(10);
  UnitConnection* a = BeginStatement(UnitA);
  if (WriteRecord(*a, "first", 5) != 0) _exit(11);
  EndStatement(a);
  int result = 0;
  FakePlatform fake;
  switch (injection) {
    case 0:  // marking the file
    case 1:  // looking for other holders
      failing_lock_command = injection == 0 ? F_OFD_SETLK : F_OFD_GETLK;
      failing_lock_error = injection == 0 ? EIO : EINVAL;
      UseSharingLockCall(FailingLockCall);
      result = ConnectUnit(UnitB, other.data(), other.size());
      break;
    case 2:  // the connection's memory
    case 3:  // its record buffer
      allocations_before_failure = injection - 2;
      UseUnitAllocator(FailingAllocation);
      result = ConnectUnit(UnitB, other.data(), other.size());
      break;
    case 4: {  // the give-back of standard input's read-ahead
      int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
      fake.SetStandardDescriptor(StandardStream::Input, fd);
      if (ConnectUnit(UnitB, "conin$", 6) != 0) _exit(12);
      fake.FailNextMoveBack(EIO);
      UnitConnection* b = BeginStatement(UnitB);
      const char* record;
      size_t length;
      result = ReadRecord(*b, false, &record, &length);
      EndStatement(b);
      break;
    }
  }
  if (result != 0) ReportUnitFailure(result, UnitB);
  _exit(13);
}

TEST_F(UnitFiles, InjectedFailuresAreReportedAndKeepWhatWasWritten) {
  WriteFile("input", "one\ntwo\n");
  struct Case {
    const char* why;
    int injection;
    int status;
    std::string report;  // the start of the standard error stream
  };
  const std::string open_failure =
      "tessel: severe \\(30\\): open failure, "
      "unit 43, file " +
      Path("input") + "\r";
  const Case cases[] = {
      {"a mark refused", 0, 30,
       "^tessel: Input/output error\r\r\n" + open_failure},
      {"the look for other holders refused", 1, 30,
       "^tessel: Invalid argument\r\r\n" + open_failure},
      {"no memory for the connection", 2, 41,
       "^tessel: severe \\(41\\): insufficient virtual memory\r"},
      {"no memory for the record buffer", 3, 41,
       "^tessel: severe \\(41\\): insufficient virtual memory\r"},
      {"standard input's read-ahead not given back", 4, 39,
       "^tessel: Input/output error\r\r\ntessel: severe \\(39\\): error "
       "during read, unit 43, file conin\\$\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(dir_ / "written");
    EXPECT_EXIT(WriteThenFail(Path("written"), Path("input"), c.injection),
                testing::ExitedWithCode(c.status), c.report);
    // Closed by the end of the run with its record in it.
    EXPECT_EQ(ReadFile("written"), "first\r\n");
  }
}

}  // namespace
