/* bench/run_probes.c
 * Counts how runs of the converter end when they are disturbed at awkward
 * moments, many times over, in the current folder (which holds input.txt
 * and its drawing). Compiled at run time by bench/run-probes.sh:
 *   event-then-fault PROG RUNS   waits until PROG has started up, sends an
 *                                interrupt, then a SIGSEGV 1 to 5 ms later
 *   pairs PROG RUNS              starts two runs released by one event and
 *                                counts whether both lost output.stl
 *   early-interrupt PROG RUNS MAX_US
 *                                sends an interrupt 0 to MAX_US microseconds
 *                                after the exec (standard input a pipe kept
 *                                open, so only the interrupt ends the run)
 * Every run is bounded (20 s, then SIGKILL, counted as a hang) and runs with
 * an empty environment, its standard error in a file of this folder.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void SleepMicroseconds(long us) {
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

/* Starts prog with an empty environment, its standard error in err_path.
 * Before the exec the child blocks reading release_fd until it is closed
 * (when release_fd >= 0); input_fd becomes its standard input (-1: the null
 * device). exec_marker (when >= 0) is the write end of a close-on-exec pipe
 * whose end of data tells the parent that the exec is done. close_fd (when
 * >= 0) is closed in the child. */
static pid_t Start(const char* prog, const char* err_path, int release_fd,
                   int input_fd, int exec_marker, int close_fd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  /* The parent's end of a pipe: kept open here, it would hold the pipe. */
  if (close_fd >= 0) close(close_fd);
  int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
  int out = open("/dev/null", O_WRONLY);
  if (err < 0 || in < 0 || out < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, NULL);
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  if (release_fd >= 0) {
    char byte;
    while (read(release_fd, &byte, 1) > 0) {
    }
  }
  if (exec_marker >= 0) {
    fcntl(exec_marker, F_SETFD, FD_CLOEXEC);
    /* What is timed is the program's own start: under the real-time
     * round-robin policy (where the runner may set it) other load on the
     * machine does not hold the child back. */
    struct sched_param priority = {0};
    priority.sched_priority = 1;
    sched_setscheduler(0, SCHED_RR, &priority);
  }
  char* argv[] = {(char*)prog, NULL};
  char* envp[] = {NULL};
  execve(prog, argv, envp);
  _exit(127);
}

/* Waits for pid at most 20 s; -2 for a hang (then killed), -1 for death by
 * a signal, else the exit status. */
static int Finish(pid_t pid) {
  double deadline = Now() + 20;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    SleepMicroseconds(500);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* True once a thread of pid is named name (its start-up is done). */
static int HasThread(pid_t pid, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR* dir = opendir(path);
  if (dir == NULL) return 0;
  int found = 0;
  struct dirent* entry;
  while (!found && (entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    char comm_path[128];
    snprintf(comm_path, sizeof comm_path, "%s/%s/comm", path, entry->d_name);
    char comm[32] = {0};
    int fd = open(comm_path, O_RDONLY);
    if (fd < 0) continue;
    ssize_t n = read(fd, comm, sizeof comm - 1);
    close(fd);
    if (n > 0 && comm[n - 1] == '\n') comm[n - 1] = '\0';
    found = strcmp(comm, name) == 0;
  }
  closedir(dir);
  return found;
}

/* The report lines of an error stream: how many, and the number of the
 * first ("tessel: error (200): ..." gives 200); -1 when there is none. */
static int Reports(const char* err_path, int* count) {
  *count = 0;
  FILE* f = fopen(err_path, "r");
  if (f == NULL) return -1;
  int first = -1;
  char line[4096];
  while (fgets(line, sizeof line, f) != NULL) {
    static const char* const prefixes[] = {"tessel: error (",
                                           "tessel: severe ("};
    for (int i = 0; i < 2; ++i) {
      size_t n = strlen(prefixes[i]);
      if (strncmp(line, prefixes[i], n) == 0) {
        if (++*count == 1) first = atoi(line + n);
      }
    }
  }
  fclose(f);
  return first;
}

/* The status a report's message ends the run with: an interrupt's report
 * (200) ends it with 0. */
static int StatusOf(int message) { return message == 200 ? 0 : message; }

static int EventThenFault(const char* prog, long runs) {
  long agreed = 0, hangs = 0, other = 0, by_interrupt = 0, by_fault = 0;
  unsigned seed = (unsigned)getpid();
  for (long i = 0; i < runs; ++i) {
    pid_t pid = Start(prog, "probe.err", -1, -1, -1, -1);
    double deadline = Now() + 10;
    while (!HasThread(pid, "console-events") && Now() < deadline) {
      SleepMicroseconds(100);
    }
    kill(pid, SIGINT);
    SleepMicroseconds(1000 + (long)(rand_r(&seed) % 4001));
    kill(pid, SIGSEGV);
    int status = Finish(pid);
    int count;
    int message = Reports("probe.err", &count);
    if (status == -2) {
      ++hangs;
    } else if (count == 1 && status == StatusOf(message)) {
      ++agreed;
      by_interrupt += message == 200;
      by_fault += message == 157;
    } else {
      ++other;
      fprintf(stderr, "run %ld: status %d, %d report lines, first %d\n", i,
              status, count, message);
    }
  }
  printf(
      "event-then-fault: %ld runs, %ld ended with one report and its "
      "status (%ld by the interrupt, %ld by the fault), %ld hangs, "
      "%ld other\n",
      runs, agreed, by_interrupt, by_fault, hangs, other);
  return hangs != 0 || other != 0;
}

static int Pairs(const char* prog, long runs) {
  long one_wrote = 0, both_wrote = 0, double_losses = 0, hangs = 0, other = 0;
  for (long i = 0; i < runs; ++i) {
    unlink("output.stl");
    int release[2];
    if (pipe(release) != 0) return 2;
    pid_t a = Start(prog, "pair-a.err", release[0], -1, -1, release[1]);
    pid_t b = Start(prog, "pair-b.err", release[0], -1, -1, release[1]);
    close(release[0]);
    /* Both children block on the same pipe: its close releases both. */
    close(release[1]);
    int sa = Finish(a);
    int sb = Finish(b);
    if (sa == -2 || sb == -2) {
      ++hangs;
    } else if (sa == 47 && sb == 47) {
      ++double_losses;
    } else if (sa == 0 && sb == 0) {
      ++both_wrote;
    } else if ((sa == 0 && sb == 47) || (sa == 47 && sb == 0)) {
      ++one_wrote;
    } else {
      ++other;
      fprintf(stderr, "pair %ld: statuses %d and %d\n", i, sa, sb);
    }
  }
  printf(
      "pairs: %ld pairs, %ld with one run writing and the other ending "
      "with 47, %ld with both writing one after the other, %ld double "
      "losses, %ld hangs, %ld other\n",
      runs, one_wrote, both_wrote, double_losses, hangs, other);
  return double_losses != 0 || hangs != 0 || other != 0;
}

static int EarlyInterrupt(const char* prog, long runs, long max_us) {
  long reported = 0, unreported = 0, hangs = 0, other = 0;
  unsigned seed = (unsigned)getpid();
  for (long i = 0; i < runs; ++i) {
    int input[2], marker[2];
    if (pipe(input) != 0 || pipe(marker) != 0) return 2;
    long delay = (long)(rand_r(&seed) % (unsigned)(max_us + 1));
    pid_t pid = Start(prog, "early.err", -1, input[0], marker[1], input[1]);
    close(input[0]);
    close(marker[1]);
    char byte;
    /* The end of data: the exec has closed the child's copy. */
    while (read(marker[0], &byte, 1) > 0) {
    }
    close(marker[0]);
    double until = Now() + (double)delay / 1e6;
    while (Now() < until) {
    }
    kill(pid, SIGINT);
    int status = Finish(pid);
    close(input[1]);
    int count;
    int message = Reports("early.err", &count);
    if (status == -2) {
      ++hangs;
    } else if (status == -1 && count == 0) {
      ++unreported;
    } else if (status == 0 && count == 1 && message == 200) {
      ++reported;
    } else {
      ++other;
    }
  }
  printf(
      "early-interrupt: %ld runs, interrupt 0 to %ld us after the exec: "
      "%ld ended without a report (by the signal), %ld with report 200 "
      "and status 0, %ld hangs, %ld other\n",
      runs, max_us, unreported, reported, hangs, other);
  return hangs != 0 || other != 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "event-then-fault") == 0) {
    return EventThenFault(argv[2], atol(argv[3]));
  }
  if (argc >= 4 && strcmp(argv[1], "pairs") == 0) {
    return Pairs(argv[2], atol(argv[3]));
  }
  if (argc >= 5 && strcmp(argv[1], "early-interrupt") == 0) {
    return EarlyInterrupt(argv[2], atol(argv[3]), atol(argv[4]));
  }
  fprintf(stderr,
          "usage: run_probes event-then-fault|pairs PROG RUNS\n"
          "       run_probes early-interrupt PROG RUNS MAX_US\n");
  return 2;
}
