// recio/unit_connect_test.cc
// Connections to real files and devices: open-or-create from the start, the
// system's refusals mapped to messages, the read-only fallbacks, named pipes,
// the standard streams and the null device, and a unit connected again.
#include "recio/unit_connect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "recio/unit_close.h"
#include "recio/unit_failures.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/unit_files.h"

namespace {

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
  UnitHold hold(UnitA);
  UnitConnection* c = hold.connection();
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
  // The old descriptor is closed: its number is free, or another file's.
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(old_handle);
  ssize_t n = readlink(link.c_str(), target, sizeof target);
  EXPECT_TRUE(n < 0 ||
              std::string(target, static_cast<size_t>(n)) != Path("first"));
}

}  // namespace
