/* bench/whole_tools.c
 * The small programs the whole-program benchmark needs, in one file that
 * bench/run-whole.sh compiles at run time:
 *   gen FACES FILE [SEED] writes a drawing of FACES faces with varied values
 *                         (a SEED other than the default varies them)
 *   measure PROG [ARG...] runs PROG and prints "wall user sys maxrss_kb
 *                         status" (seconds, KB): getrusage of that child
 *                         alone, so no parent's high-water mark leaks in
 *   writeloop FACES       in a folder holding input.txt and its drawing:
 *                         the same reads and write calls as one run of the
 *                         converter in its default mode, and no other work
 *   startup               opens, reads and writes the three files of a run
 *                         on an empty drawing, as a C program would
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds(struct timeval t) { return t.tv_sec + t.tv_usec / 1e6; }

static int Gen(long faces, const char* name, unsigned seed) {
  FILE* out = fopen(name, "w");
  if (!out) return 1;
  static char buffer[1 << 16];
  setvbuf(out, buffer, _IOFBF, sizeof buffer);
  fputs("  0\nSECTION\n  2\nENTITIES\n", out);
  unsigned state = seed;
  for (long f = 0; f < faces; ++f) {
    fputs("  0\n3DFACE\n  8\nmesh\n 62\n     1\n", out);
    for (int k = 0; k < 4; ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        /* Coordinates as a drawing holds them: a few decimals, both signs,
         * magnitudes from thousandths to thousands. */
        state = state * 1664525u + 1013904223u;
        static const long scale[4] = {1, 10, 100, 1000};
        long whole = (long)(state >> 8) % 2000000 - 1000000;
        int decimals = (int)((state >> 4) % 4);
        long magnitude = labs(whole);
        fprintf(out, " %d%d\n", axis + 1, k);
        if (decimals == 0) {
          fprintf(out, "%ld\n", whole / 1000);
        } else {
          fprintf(out, "%s%ld.%0*ld\n", whole < 0 ? "-" : "",
                  magnitude / scale[decimals], decimals,
                  magnitude % scale[decimals]);
        }
      }
    }
  }
  fputs("  0\nENDSEC\n  0\nEOF\n", out);
  return fclose(out) == 0 ? 0 : 1;
}

static int Measure(char** argv) {
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    /* The figures are this program's only output. */
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) return 1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  double wall =
      (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%.6f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime),
         Seconds(usage.ru_stime), usage.ru_maxrss, code);
  return 0;
}

/* The drawing named in input.txt, between apostrophes or bare. */
static int OpenDrawing(void) {
  int control = open("input.txt", O_RDWR | O_CREAT, 0666);
  if (control < 0) return -1;
  char text[512];
  ssize_t got = read(control, text, sizeof text - 1);
  close(control);
  if (got <= 0) return -1;
  text[got] = 0;
  char* name = text;
  while (*name == ' ' || *name == '\n') ++name;
  char* end;
  if (*name == '\'') {
    end = strchr(++name, '\'');
  } else {
    end = name + strcspn(name, " \r\n,/");
  }
  if (end) *end = 0;
  return open(name, O_RDONLY);
}

static int WriteLoop(long faces) {
  int drawing = OpenDrawing();
  if (drawing < 0) return 1;
  int out = open("output.stl", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  /* One facet's seven lines; a face writes two facets. */
  static const char* lines[7] = {
      "facet normal   0.000E+00   0.000E+00   0.100E+01\r\n",
      "outer loop\r\n",
      "vertex   0.100E+01   0.100E+01   0.000E+00\r\n",
      "vertex   0.100E+01   0.100E+01   0.000E+00\r\n",
      "vertex   0.100E+01   0.100E+01   0.000E+00\r\n",
      "endloop\r\n",
      "endfacet\r\n"};
  size_t sizes[7];
  for (int i = 0; i < 7; ++i) sizes[i] = strlen(lines[i]);
  if (write(out, "solid sample\r\n", 14) != 14) return 1;
  /* The drawing in 8192-byte reads, the writes of a face spread among
   * them as the converter spreads them. */
  static char block[8192];
  off_t size = lseek(drawing, 0, SEEK_END);
  lseek(drawing, 0, SEEK_SET);
  long blocks = (long)(size / (off_t)sizeof block) + 1;
  long written = 0;
  for (long b = 0; b < blocks; ++b) {
    if (read(drawing, block, sizeof block) < 0) return 1;
    long due = faces * (b + 1) / blocks;
    for (; written < due; ++written) {
      for (int i = 0; i < 14; ++i) {
        if (write(out, lines[i % 7], sizes[i % 7]) != (ssize_t)sizes[i % 7]) {
          return 1;
        }
      }
    }
  }
  if (write(out, "endsolid sample\r\n", 17) != 17) return 1;
  close(drawing);
  return close(out) == 0 ? 0 : 1;
}

static int Startup(void) {
  int drawing = OpenDrawing();
  if (drawing < 0) return 1;
  char block[8192];
  while (read(drawing, block, sizeof block) > 0) {
  }
  close(drawing);
  int out = open("output.stl", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  if (write(out, "solid sample\r\n", 14) != 14) return 1;
  if (write(out, "endsolid sample\r\n", 17) != 17) return 1;
  return close(out) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "gen") == 0)
    return Gen(atol(argv[2]), argv[3],
               argc >= 5 ? (unsigned)strtoul(argv[4], NULL, 10) : 12345u);
  if (argc >= 3 && strcmp(argv[1], "measure") == 0) return Measure(argv + 2);
  if (argc >= 3 && strcmp(argv[1], "writeloop") == 0)
    return WriteLoop(atol(argv[2]));
  if (argc >= 2 && strcmp(argv[1], "startup") == 0) return Startup();
  fprintf(stderr, "usage: whole_tools gen|measure|writeloop|startup ...\n");
  return 2;
}
