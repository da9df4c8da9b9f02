// tests/helpers/program_run.cc
// fork and exec of the program under test; its output goes to files in a
// private temporary folder so that nothing can block on a full pipe.
#include "tests/helpers/program_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (keep_open_fd >= 0) close(keep_open_fd);
  // Signals the test runner may have blocked or ignored start as the system
  // sets them.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
  if (options.drop_file_capabilities) {
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
      _exit(125);
    }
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
  pid_ = Launch(dir, options, fds[0], fds[1], out_path_, err_path_);
  close(fds[0]);
  input_fd_ = fds[1];
}

RunningProgram::~RunningProgram() {
  CloseInput();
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

void RunningProgram::CloseInput() {
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
}

void RunningProgram::Signal(int number) { kill(pid_, number); }

RunResult RunningProgram::Wait(int timeout_seconds) {
  RunResult r = Collect(pid_, timeout_seconds, out_path_, err_path_);
  pid_ = -1;
  return r;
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

RunResult ProgramFolder::RunConverter(const RunOptions& options) {
  return RunProgram(dir_, options);
}
