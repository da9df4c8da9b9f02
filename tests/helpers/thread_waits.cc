// tests/helpers/thread_waits.cc
#include "tests/helpers/thread_waits.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// Reads thread and process state from /proc: one wait polls until a thread sits in a wanted system
// call, while the signal check looks once at the ignored and pending masks.
pid_t ThisThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool WaitUntilBlockedIn(pid_t pid, pid_t tid,
                        std::initializer_list<long> system_calls) {
  const std::string path =
      "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) +
      "/task/" + std::to_string(tid) + "/syscall";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // "running", or the number of the call the thread is blocked in and its
    // arguments.
    std::ifstream file(path);
    long number = -1;
    // The text "running" does not parse as a number, so a thread that is not blocked leads to
    // another poll after 1 ms.
    if (file >> number) {
      for (long wanted : system_calls) {
        if (number == wanted) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

namespace {

// The signal's bit in the mask of the "Name:" line of a /proc status file.
bool MaskHas(const std::filesystem::path& status, const std::string& name,
             int signal) {
  std::ifstream file(status);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(name, 0) != 0) continue;
    unsigned long long mask =
        std::stoull(line.substr(name.size()), nullptr, 16);
    // Signal n is bit n - 1: for SIGINT (2), mask 0x2 shifted right by 1 gives 1.
    return (mask >> (signal - 1) & 1) != 0;
  }
  return false;
}

}  // namespace

bool SignalDropped(pid_t pid, int signal) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  if (!MaskHas(process / "status", "SigIgn:", signal)) return false;
  if (MaskHas(process / "status", "ShdPnd:", signal)) return false;
  // A signal may be pending for the whole process (ShdPnd) or for a single thread (SigPnd), so
  // each task's own mask is checked too.
  for (const auto& task :
       std::filesystem::directory_iterator(process / "task")) {
    if (MaskHas(task.path() / "status", "SigPnd:", signal)) return false;
  }
  return true;
}
