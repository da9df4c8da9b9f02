// tests/helpers/program_run.cc
// fork and exec of the program under test; its output goes to files in a
// private temporary folder so that nothing can block on a full pipe.
#include "tests/helpers/program_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string NewTempFolder() {
  char pattern[] = "/tmp/tessel-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return "/tmp";
  }
  return made;
}

// Starts the program; input_fd < 0 gives /dev/null on its standard input.
pid_t Launch(const std::filesystem::path& dir, const RunOptions& options,
             int input_fd, int keep_open_fd, const std::string& out_path,
             const std::string& err_path) {
  std::vector<std::string> args{options.program};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = options.environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here on.
  if (chdir(dir.c_str()) != 0) _exit(126);
  int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
  const std::string& out_file = options.standard_output_file.empty()
                                    ? out_path
                                    : options.standard_output_file;
  int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (keep_open_fd >= 0) close(keep_open_fd);
  for (int fd : options.closed_streams) close(fd);
  // Signals the test runner may have blocked or ignored start as the system
  // sets them.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
  // Root keeps the capabilities when the runner is not root.
  if (options.drop_file_capabilities && geteuid() == 0) {
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
      _exit(125);
    }
  }
  if (options.file_size_limit != 0) {
    rlimit limit = {options.file_size_limit, options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (options.prompt_start) {
    sched_param priority = {};
    priority.sched_priority = 1;
    // Refused without the privilege: the child then starts as any other.
    sched_setscheduler(0, SCHED_RR, &priority);
  }
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

RunResult Collect(pid_t pid, int timeout_seconds, const std::string& out_path,
                  const std::string& err_path) {
  RunResult result;
  int status = 0;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end within " << timeout_seconds
                    << " s; killed";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  return result;
}

std::string CaptureFolder() {
  static std::string folder = NewTempFolder();
  return folder;
}

std::string CapturePath(const char* what) {
  static int counter = 0;
  return CaptureFolder() + "/" + std::to_string(getpid()) + "-" +
         std::to_string(++counter) + what;
}

}  // namespace

RunResult RunProgram(const std::filesystem::path& dir,
                     const RunOptions& options) {
  std::string out_path = CapturePath(".out");
  std::string err_path = CapturePath(".err");
  int input_fd = -1;
  std::string input_path;
  if (options.input) {
    // A file, not a pipe: the program may stop reading before the end.
    input_path = CapturePath(".in");
    {
      std::ofstream f(input_path, std::ios::binary);
      f << *options.input;
    }
    input_fd = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  pid_t pid = Launch(dir, options, input_fd, -1, out_path, err_path);
  if (input_fd >= 0) close(input_fd);
  RunResult r = Collect(pid, 60, out_path, err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  if (!input_path.empty()) std::filesystem::remove(input_path);
  return r;
}

RunningProgram::RunningProgram(const std::filesystem::path& dir,
                               const RunOptions& options)
    : out_path_(CapturePath(".out")), err_path_(CapturePath(".err")) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  // Its write end, close-on-exec, is closed by the child's exec: the read
  // end then meets the end of the data at that very moment.
  int exec_marker[2];
  if (pipe2(exec_marker, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = Launch(dir, options, fds[0], fds[1], out_path_, err_path_);
  close(fds[0]);
  close(exec_marker[1]);
  exec_marker_fd_ = exec_marker[0];
  input_fd_ = fds[1];
}

RunningProgram::~RunningProgram() {
  CloseInput();
  if (exec_marker_fd_ >= 0) close(exec_marker_fd_);
  if (pid_ > 0) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::filesystem::remove(out_path_);
  std::filesystem::remove(err_path_);
}

void RunningProgram::Feed(const std::string& bytes) {
  // The program may have gone: a failed write is the test's business.
  signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(input_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

bool RunningProgram::WaitUntilInputTaken(int timeout_seconds) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    int unread = 0;
    if (ioctl(input_fd_, FIONREAD, &unread) != 0) return false;
    if (unread == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool RunningProgram::WaitUntilWaitingForInput(int timeout_seconds) {
  // The system shows the call a thread waits in: its number and arguments,
  // the first the descriptor.
  const std::string waiting_read = std::to_string(SYS_read) + " 0x0 ";
  const std::string calls = "/proc/" + std::to_string(pid_) + "/task/" +
                            std::to_string(pid_) + "/syscall";
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    int unread = 0;
    if (ioctl(input_fd_, FIONREAD, &unread) != 0) return false;
    std::ifstream in(calls);
    std::string call;
    std::getline(in, call);
    if (unread == 0 && call.rfind(waiting_read, 0) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void RunningProgram::CloseInput() {
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
}

void RunningProgram::Signal(int number) { kill(pid_, number); }

bool RunningProgram::WaitUntilExecuted() {
  if (exec_marker_fd_ < 0) return false;
  // Blocks without using the processor, which the child needs to start.
  char byte;
  ssize_t got;
  do {
    got = read(exec_marker_fd_, &byte, 1);
  } while (got < 0 && errno == EINTR);
  close(exec_marker_fd_);
  exec_marker_fd_ = -1;
  // A failed exec exits the child, which closes the marker too.
  return got == 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

RunResult RunningProgram::Wait(int timeout_seconds) {
  RunResult r = Collect(pid_, timeout_seconds, out_path_, err_path_);
  pid_ = -1;
  return r;
}

bool WaitUntilStartedUp(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator(tasks, ignored)) {
      if (Slurp((task.path() / "comm").string()) == "console-events\n") {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::string FileModeTestObstacle() {
  if (geteuid() != 0) return "";
  // Dropping from the bounding set takes CAP_SETPCAP (bit 8) in the
  // effective set.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
    if (effective >> CAP_SETPCAP & 1) return "";
  }
  return "running as root without CAP_SETPCAP: the file capabilities cannot "
         "be dropped, so file modes cannot be tested";
}

ProgramFolder::ProgramFolder() : dir_(NewTempFolder()) {}

ProgramFolder::~ProgramFolder() {
  std::error_code ignored;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

void ProgramFolder::WriteFile(const std::string& name,
                              const std::string& bytes) {
  std::ofstream f(dir_ / name, std::ios::binary | std::ios::trunc);
  f << bytes;
  ASSERT_TRUE(f.good()) << "cannot write " << name;
}

std::string ProgramFolder::ReadFile(const std::string& name) const {
  return Slurp(dir_ / name);
}

bool ProgramFolder::Exists(const std::string& name) const {
  return std::filesystem::exists(dir_ / name);
}

std::vector<std::string> ProgramFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

RunResult ProgramFolder::RunConverter(const RunOptions& options) {
  return RunProgram(dir_, options);
}
