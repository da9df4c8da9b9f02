// The conversion thread's own descriptor table: a file it opens afterwards
// is out of another thread's reach until that thread takes it over, and a
// system that cannot hand files over keeps one table for all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

using testing::ExitedWithCode;

class DescriptorTable : public testing::Test {
 protected:
  DescriptorTable() {
    char pattern[] = "/tmp/tessel-descriptors-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = (dir_ / "out.txt").string();
  }
  ~DescriptorTable() override { std::filesystem::remove_all(dir_); }

  std::string Written() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::string path_;
};

// Writes text whole through fd; the errno value of a failure, or 0.
int WriteText(int fd, const char* text) {
  ssize_t n = static_cast<ssize_t>(std::strlen(text));
  return write(fd, text, static_cast<size_t>(n)) == n ? 0 : errno;
}

// In a child: a second thread started first, as the event thread is; the
// table made private; a file opened; the thread writes to it before and after
// taking it over. Exit codes name the step that went wrong.
void WriteFromTheOtherThread(const std::string& path) {
  int step = 0;
  int fd = -1;
  std::atomic<bool> go{false};
  std::thread other([&] {
    while (!go) std::this_thread::yield();
    // The file is the conversion thread's alone: not under its number here.
    if (WriteText(fd, "lost\n") != EBADF)
      step = 3;
    else if (AdoptDescriptor(fd) != 0)
      step = 4;
    else if (WriteText(fd, "taken over\n") != 0)
      step = 5;
  });
  if (KeepDescriptorTablePrivate() != 0) std::_Exit(1);
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || WriteText(fd, "first\n") != 0) std::_Exit(2);
  go = true;
  other.join();
  // Both threads write at the one position of the one open file.
  if (step == 0 && WriteText(fd, "last\n") != 0) step = 6;
  std::_Exit(step);
}

TEST_F(DescriptorTable, AFileOpenedAfterTheSplitReachesAnotherThreadWhenTaken) {
  EXPECT_EXIT(WriteFromTheOtherThread(path_), ExitedWithCode(0), "");
  EXPECT_EQ(Written(), "first\ntaken over\nlast\n");
}

// In a child whose system refuses to hand descriptors over (a filter makes
// pidfd_getfd fail as a kernel without it would): the table stays shared,
// and another thread writes to a file opened afterwards as it is.
void WriteWithoutHandOver(const std::string& path) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_getfd, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::_Exit(9);
  }
  int step = 0;
  int fd = -1;
  std::atomic<bool> go{false};
  std::thread other([&] {
    while (!go) std::this_thread::yield();
    if (AdoptDescriptor(fd) != 0)
      step = 3;
    else if (WriteText(fd, "shared\n") != 0)
      step = 4;
  });
  if (KeepDescriptorTablePrivate() != ENOSYS) std::_Exit(1);
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) std::_Exit(2);
  go = true;
  other.join();
  std::_Exit(step);
}

TEST_F(DescriptorTable, WithoutHandOverTheTableStaysShared) {
  EXPECT_EXIT(WriteWithoutHandOver(path_), ExitedWithCode(0), "");
  EXPECT_EQ(Written(), "shared\n");
}

}  // namespace
