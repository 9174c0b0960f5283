/* The benchmark driver: runs game.cgi and the baseline program as a web
 * server would (posix_spawn, an exact environment, the body on stdin, the
 * page read from a pipe), interleaved, and prints per case the median wall
 * and CPU time of both, their ratio and the peak resident memory.
 *
 *   driver [-n RUNS] [-w WARMUP] [-o OUTDIR] -g GAME_CGI -b BASELINE CASEFILE
 *   driver -e NAME -g GAME_CGI -b BASELINE CASEFILE
 *
 * With -e the driver runs nothing: it restores the files of case NAME and
 * prints its directory, its stdin file and its environment, each ended by a
 * NUL, so that a profiler can run the same request.
 *
 * CASEFILE holds cases, one directive per line ('#' starts a comment line):
 *   case NAME       starts a case
 *   dir PATH        working directory of game.cgi
 *   env NAME=VALUE  one environment variable (nothing else is passed)
 *   stdin PATH      file fed to standard input; CONTENT_LENGTH is set from it
 *   restore FILE    file under dir rewritten from dir/pristine/FILE before
 *                   every run, so that a request that changes it sees the
 *                   same state each time (untimed)
 *   expect TEXT     text that the first page must contain
 *   status N        expected exit status (0 unless given)
 *   program PATH    run PATH instead of GAME_CGI (to compare two builds in
 *                   one interleaved run)
 *
 * The baseline gets the byte count of the first game.cgi page as argv[1].
 * Every process starts from the same driver, so both pay the same spawn
 * cost. Peak memory is not taken from wait4: a child's ru_maxrss includes
 * the resident size of the parent it was forked or spawned from. It is read
 * instead from the program's own VmHWM, in separate untimed runs under
 * ptrace that stop each process just before it exits. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MAX_CASES = 64, MAX_ENV = 64, MAX_RESTORE = 8, MAX_EXPECT = 8 };

struct restore_file {
  char *path;
  char *data;
  size_t size;
};

struct sample {
  double wall_us;
  double cpu_us;
};

struct bench_case {
  char *name;
  char *dir;
  char *env[MAX_ENV + 2];
  int env_count;
  char *stdin_path;
  char *program;
  struct restore_file restore[MAX_RESTORE];
  int restore_count;
  char *expect[MAX_EXPECT];
  int expect_count;
  int status;
  size_t page_bytes;
  char baseline_arg[32];
  long game_peak_kib, base_peak_kib;
  struct sample *game, *base;
};

static struct bench_case cases[MAX_CASES];
static int case_count;
static const char *game_path, *baseline_path, *out_dir;

static void die(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("driver: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  exit(2);
}

static char *copy_text(const char *text) {
  char *copy = strdup(text);
  if (!copy) die("out of memory");
  return copy;
}

static char *read_whole(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) die("%s: %s", path, strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) die("%s: %s", path, strerror(errno));
  char *data = malloc((size_t)st.st_size + 1);
  if (!data) die("out of memory");
  size_t got = 0;
  while (got < (size_t)st.st_size) {
    ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
    if (n <= 0) die("%s: short read", path);
    got += (size_t)n;
  }
  close(fd);
  data[got] = '\0';
  *size = got;
  return data;
}

static void write_whole(const char *path, const char *data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("%s: %s", path, strerror(errno));
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) die("%s: %s", path, strerror(errno));
    data += n;
    size -= (size_t)n;
  }
  close(fd);
}

static char *join_path(const char *dir, const char *file) {
  size_t n = strlen(dir) + strlen(file) + 2;
  char *path = malloc(n);
  if (!path) die("out of memory");
  snprintf(path, n, "%s/%s", dir, file);
  return path;
}

/* One directive of the case file; `arg` is the rest of the line. */
static void parse_directive(struct bench_case *c, const char *word, const char *arg) {
  if (strcmp(word, "dir") == 0) {
    c->dir = copy_text(arg);
  } else if (strcmp(word, "env") == 0) {
    if (c->env_count == MAX_ENV) die("%s: too many env lines", c->name);
    c->env[c->env_count++] = copy_text(arg);
  } else if (strcmp(word, "stdin") == 0) {
    c->stdin_path = copy_text(arg);
  } else if (strcmp(word, "restore") == 0) {
    if (c->restore_count == MAX_RESTORE) die("%s: too many restore lines", c->name);
    if (!c->dir) die("%s: restore before dir", c->name);
    struct restore_file *r = &c->restore[c->restore_count++];
    r->path = join_path(c->dir, arg);
    char *pristine_dir = join_path(c->dir, "pristine");
    char *pristine = join_path(pristine_dir, arg);
    r->data = read_whole(pristine, &r->size);
    free(pristine);
    free(pristine_dir);
  } else if (strcmp(word, "expect") == 0) {
    if (c->expect_count == MAX_EXPECT) die("%s: too many expect lines", c->name);
    c->expect[c->expect_count++] = copy_text(arg);
  } else if (strcmp(word, "program") == 0) {
    c->program = copy_text(arg);
  } else if (strcmp(word, "status") == 0) {
    c->status = atoi(arg);
  } else {
    die("%s: unknown directive '%s'", c->name, word);
  }
}

static void read_cases(const char *path) {
  FILE *f = fopen(path, "r");
  if (!f) die("%s: %s", path, strerror(errno));
  char line[4096];
  struct bench_case *c = NULL;
  while (fgets(line, sizeof line, f)) {
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '#' || line[0] == '\0') continue;
    char *space = strchr(line, ' ');
    const char *arg = space ? space + 1 : "";
    if (space) *space = '\0';
    if (strcmp(line, "case") == 0) {
      if (case_count == MAX_CASES) die("too many cases");
      c = &cases[case_count++];
      c->name = copy_text(arg);
    } else if (!c) {
      die("%s: directive before the first case", path);
    } else {
      parse_directive(c, line, arg);
    }
  }
  fclose(f);
  if (case_count == 0) die("%s: no case", path);
}

static void finish_env(struct bench_case *c) {
  if (!c->dir) die("%s: no dir", c->name);
  if (c->stdin_path) {
    struct stat st;
    if (stat(c->stdin_path, &st) != 0) die("%s: %s", c->stdin_path, strerror(errno));
    char text[48];
    snprintf(text, sizeof text, "CONTENT_LENGTH=%lld", (long long)st.st_size);
    c->env[c->env_count++] = copy_text(text);
  }
  c->env[c->env_count] = NULL;
}

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* Reads the page from the pipe: kept in `keep` (grown as needed) when asked,
 * otherwise only counted into a small buffer. */
static size_t drain(int fd, char **keep, size_t *keep_cap) {
  static char sink[65536];
  size_t total = 0;
  for (;;) {
    char *dest = sink;
    size_t room = sizeof sink;
    if (keep) {
      if (*keep_cap - total < 65537) {
        *keep_cap = *keep_cap * 2 + 65537;
        *keep = realloc(*keep, *keep_cap);
        if (!*keep) die("out of memory");
      }
      dest = *keep + total;
      room = *keep_cap - total - 1;
    }
    ssize_t n = read(fd, dest, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) die("read: %s", strerror(errno));
    if (n == 0) break;
    total += (size_t)n;
  }
  if (keep) (*keep)[total] = '\0';
  return total;
}

/* Runs one process; returns its exit status, fills the sample and the byte
 * count, and keeps the page when `page` is given. */
static int run_once(const struct bench_case *c, char *const argv[], const char *dir,
                    struct sample *s, size_t *bytes, char **page, size_t *page_cap) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) die("pipe: %s", strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, c->stdin_path ? c->stdin_path : "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);

  double start = now_us();
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &actions, NULL, argv, (char *const *)c->env);
  if (err != 0) die("%s: %s", argv[0], strerror(err));
  close(fds[1]);
  *bytes = drain(fds[0], page, page_cap);
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) die("wait4: %s", strerror(errno));
  double end = now_us();
  close(fds[0]);
  posix_spawn_file_actions_destroy(&actions);

  s->wall_us = end - start;
  s->cpu_us = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
              (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static long read_vm_hwm(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE *f = fopen(path, "r");
  if (!f) die("%s: %s", path, strerror(errno));
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  fclose(f);
  if (kib < 0) die("%s: no VmHWM", path);
  return kib;
}

static void redirect(int fd, const char *path, int flags) {
  int opened = open(path, flags);
  if (opened < 0 || dup2(opened, fd) < 0) _exit(127);
  close(opened);
}

/* Runs the program once under ptrace, output to /dev/null, and returns the
 * peak resident size (KiB) of the program itself, read at its exit stop. */
static long peak_rss_once(const struct bench_case *c, char *const argv[], const char *dir) {
  pid_t pid = fork();
  if (pid < 0) die("fork: %s", strerror(errno));
  if (pid == 0) {
    if (dir && chdir(dir) != 0) _exit(127);
    redirect(0, c->stdin_path ? c->stdin_path : "/dev/null", O_RDONLY);
    redirect(1, "/dev/null", O_WRONLY);
    redirect(2, "/dev/null", O_WRONLY);
    if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(127);
    execve(argv[0], argv, (char *const *)c->env);
    _exit(127);
  }
  long peak = -1;
  int status;
  for (;;) {
    if (waitpid(pid, &status, 0) != pid) die("waitpid: %s", strerror(errno));
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = read_vm_hwm(pid);
    } else if (WSTOPSIG(status) == SIGTRAP && peak < 0) {
      ptrace(PTRACE_SETOPTIONS, pid, NULL, (void *)(long)PTRACE_O_TRACEEXIT);
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, NULL, (void *)(long)deliver);
  }
  if (peak < 0) die("%s: no exit stop seen", argv[0]);
  return peak;
}

static void restore_files(const struct bench_case *c) {
  for (int i = 0; i < c->restore_count; ++i)
    write_whole(c->restore[i].path, c->restore[i].data, c->restore[i].size);
}

static void check_page(const struct bench_case *c, const char *page) {
  for (int i = 0; i < c->expect_count; ++i)
    if (!strstr(page, c->expect[i])) die("%s: page lacks '%s'", c->name, c->expect[i]);
}

/* The first run keeps the page and checks it; later runs count its bytes,
 * which must not change (a different count means a different path). */
static void run_game(struct bench_case *c, struct sample *s, int first) {
  static char *page;
  static size_t page_cap;
  char *argv[] = {c->program ? c->program : (char *)game_path, NULL};
  size_t bytes;
  restore_files(c);
  int status = run_once(c, argv, c->dir, s, &bytes, first ? &page : NULL, &page_cap);
  if (first) {
    if (out_dir) {
      char *file = join_path(out_dir, c->name);
      write_whole(file, page, bytes);
      free(file);
    }
    check_page(c, page);
    c->page_bytes = bytes;
  }
  if (status != c->status) die("%s: exit status %d, expected %d", c->name, status, c->status); else if (bytes != c->page_bytes) {
    die("%s: page of %zu bytes, first was %zu", c->name, bytes, c->page_bytes);
  }
}

static void run_baseline(struct bench_case *c, struct sample *s) {
  char *argv[] = {(char *)baseline_path, c->baseline_arg, NULL};
  size_t bytes;
  int status = run_once(c, argv, NULL, s, &bytes, NULL, NULL);
  if (status != 0 || bytes != c->page_bytes) die("%s: baseline failed", c->name);
}

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median_of(const struct sample *s, int n, int cpu) {
  double *v = malloc(sizeof(double) * (size_t)n);
  if (!v) die("out of memory");
  for (int i = 0; i < n; ++i) v[i] = cpu ? s[i].cpu_us : s[i].wall_us;
  qsort(v, (size_t)n, sizeof *v, by_value);
  double m = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  free(v);
  return m;
}

enum { PEAK_RUNS = 5 };

static void measure_peaks(struct bench_case *c) {
  char *game_argv[] = {c->program ? c->program : (char *)game_path, NULL};
  char *base_argv[] = {(char *)baseline_path, c->baseline_arg, NULL};
  for (int i = 0; i < PEAK_RUNS; ++i) {
    restore_files(c);
    long g = peak_rss_once(c, game_argv, c->dir), b = peak_rss_once(c, base_argv, NULL);
    if (g > c->game_peak_kib) c->game_peak_kib = g;
    if (b > c->base_peak_kib) c->base_peak_kib = b;
  }
}

static void print_table(int runs) {
  printf("| request | page bytes | game wall µs | base wall µs | wall ratio "
         "| game CPU µs | base CPU µs | CPU ratio | game peak RSS KiB | base peak RSS KiB |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int i = 0; i < case_count; ++i) {
    const struct bench_case *c = &cases[i];
    double gw = median_of(c->game, runs, 0), bw = median_of(c->base, runs, 0);
    double gc = median_of(c->game, runs, 1), bc = median_of(c->base, runs, 1);
    printf("| %s | %zu | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f | %ld | %ld |\n", c->name,
           c->page_bytes, gw, bw, gw / bw, gc, bc, bc > 0 ? gc / bc : 0.0,
           c->game_peak_kib, c->base_peak_kib);
  }
}

static void print_request(const char *name) {
  for (int i = 0; i < case_count; ++i) {
    const struct bench_case *c = &cases[i];
    if (strcmp(c->name, name) != 0) continue;
    restore_files(c);
    printf("%s%c%s%c", c->dir, 0, c->stdin_path ? c->stdin_path : "/dev/null", 0);
    for (int e = 0; e < c->env_count; ++e) printf("%s%c", c->env[e], 0);
    return;
  }
  die("no case %s", name);
}

int main(int argc, char **argv) {
  int runs = 200, warmup = 10, opt;
  const char *print_name = NULL;
  while ((opt = getopt(argc, argv, "n:w:o:g:b:e:")) != -1) {
    switch (opt) {
      case 'e': print_name = optarg; break;
      case 'n': runs = atoi(optarg); break;
      case 'w': warmup = atoi(optarg); break;
      case 'o': out_dir = optarg; break;
      case 'g': game_path = optarg; break;
      case 'b': baseline_path = optarg; break;
      default: die("usage: driver [-n RUNS] [-w WARMUP] [-o OUTDIR] -g GAME -b BASELINE CASES");
    }
  }
  if (!game_path || !baseline_path || optind != argc - 1 || runs < 1 || warmup < 0)
    die("usage: driver [-n RUNS] [-w WARMUP] [-o OUTDIR] -g GAME -b BASELINE CASES");
  read_cases(argv[optind]);
  if (print_name) {
    for (int i = 0; i < case_count; ++i) finish_env(&cases[i]);
    print_request(print_name);
    return 0;
  }

  struct sample scratch;
  for (int i = 0; i < case_count; ++i) {
    struct bench_case *c = &cases[i];
    finish_env(c);
    run_game(c, &scratch, 1);
    snprintf(c->baseline_arg, sizeof c->baseline_arg, "%zu", c->page_bytes);
    c->game = calloc((size_t)runs, sizeof(struct sample));
    c->base = calloc((size_t)runs, sizeof(struct sample));
    if (!c->game || !c->base) die("out of memory");
  }
  /* Warm-up rounds are not recorded; then every round runs each case once
   * with both programs, alternating which goes first. */
  for (int round = -warmup; round < runs; ++round) {
    for (int i = 0; i < case_count; ++i) {
      struct bench_case *c = &cases[i];
      struct sample *g = round < 0 ? &scratch : &c->game[round];
      struct sample *b = round < 0 ? &scratch : &c->base[round];
      if (round % 2 == 0) {
        run_game(c, g, 0);
        run_baseline(c, b);
      } else {
        run_baseline(c, b);
        run_game(c, g, 0);
      }
    }
  }
  for (int i = 0; i < case_count; ++i) measure_peaks(&cases[i]);
  printf("%d runs of each program per request, interleaved; medians. Peak RSS: the\n"
         "highest VmHWM of %d further runs.\n\n", runs, PEAK_RUNS);
  print_table(runs);
  return 0;
}
