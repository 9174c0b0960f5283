/* The floor of a request: the system calls that game.cgi cannot do without
 * for it, and nothing else. FLOOR_REQUEST names the request (view, claim,
 * mine, registration, settings, history_list, history_replay; view when
 * unset); FLOOR_BYTES is the size
 * of its page, written in one write. The files are opened, locked, read and
 * written in the order game.cgi does, with the same calls; nothing is
 * parsed or formatted. game.cgi's distance from this program is its own
 * work; this program's distance from the baseline is the work that the
 * request's files cost. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { DATA_FILE_SIZE = 3788, LOG_WINDOW = 8192, TAIL_BYTES = 4700 };

static char page[1 << 20];
static char data[DATA_FILE_SIZE];
static char text[1 << 16];

static int open_locked(const char *path, int flags, short type) {
  int fd = open(path, flags | O_CLOEXEC, 0666);
  struct flock fl = {.l_type = type, .l_whence = SEEK_SET};
  if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) exit(1);
  return fd;
}

/* game.conf is read until read() says its end; a template's size is taken
 * first and the zone file read in one read, as game.cgi does. */
enum reading { TO_THE_END, SIZE_FIRST, ONE_READ };

static void read_file(const char *path, enum reading how) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) exit(1);
  struct stat st;
  if (how == SIZE_FIRST && fstat(fd, &st) != 0) exit(1);
  while (read(fd, text, sizeof text) > 0 && how == TO_THE_END) {
  }
  close(fd);
}

static void read_site_config(void) { read_file("game.conf", TO_THE_END); }
static void read_zone(void) { read_file("/etc/localtime", ONE_READ); }
static void read_template(const char *name) { read_file(name, SIZE_FIRST); }

/* The data file, locked and read; left open. */
static int load_game(int flags, short lock) {
  int fd = open_locked("data0001.cgi", flags, lock);
  if (pread(fd, data, sizeof data, 0) != (ssize_t)sizeof data) exit(1);
  return fd;
}

static void save_game(int fd) {
  if (pwrite(fd, data, sizeof data, 0) != (ssize_t)sizeof data) exit(1);
}

/* One entry at the log's end, under the log's own lock. */
static void append_log(size_t bytes) {
  int fd = open_locked("bbsd0001.log", O_WRONLY | O_CREAT | O_APPEND, F_WRLCK);
  struct stat st;
  if (fstat(fd, &st) != 0) exit(1);
  memset(text, 'e', bytes);
  if (write(fd, text, bytes) != (ssize_t)bytes) exit(1);
  close(fd);
}

/* The form, in one read of CONTENT_LENGTH bytes. */
static void read_body(void) {
  const char *length = getenv("CONTENT_LENGTH");
  size_t want = length ? strtoul(length, NULL, 10) : 0;
  if (want > sizeof text || read(0, text, want) != (ssize_t)want) exit(1);
}

static void write_page(size_t total) {
  for (size_t done = 0; done < total;) {
    ssize_t n = write(1, page + done, total - done);
    if (n <= 0) exit(1);
    done += (size_t)n;
  }
}

/* The game page: the log's tail is read into the page, half way down. */
static void view(size_t total) {
  int fd = load_game(O_RDWR, F_WRLCK);
  close(fd);
  (void)time(NULL);
  read_site_config();
  read_template("o_view.html");
  read_zone();
  size_t head = total / 2;
  memset(page, 'x', head);
  fd = open_locked("bbsd0001.log", O_RDONLY, F_RDLCK);
  struct stat st;
  if (fstat(fd, &st) != 0) exit(1);
  off_t from = st.st_size > LOG_WINDOW ? st.st_size - LOG_WINDOW : 0;
  if (pread(fd, page + head, LOG_WINDOW, from) < 0) exit(1);
  close(fd);
  size_t kept = head + TAIL_BYTES < total ? head + TAIL_BYTES : total;
  memset(page + kept, 'y', total - kept);
}

/* A claim or a mine: the data file stays locked while the log grows. */
static void move(size_t total, const char *result_page, size_t entry_bytes) {
  read_body();
  int fd = load_game(O_RDWR, F_WRLCK);
  read_site_config();
  (void)time(NULL);
  read_zone();
  append_log(entry_bytes);
  save_game(fd);
  read_template(result_page);
  close(fd);
  memset(page, 'x', total);
}

static void registration(size_t total) {
  read_body();
  struct stat st;
  if (stat("data0001.cgi", &st) != 0) exit(1);
  int fd = load_game(O_RDWR, F_WRLCK);
  read_site_config();
  save_game(fd);
  close(fd);
  read_template("o_error.html");
  read_zone();
  memset(page, 'x', total);
}

static void settings_form(size_t total) {
  close(load_game(O_RDONLY, F_RDLCK));
  read_site_config();
  read_zone();
  read_template("o_admin_s.html");
  memset(page, 'x', total);
}

/* A log of the history, whole, under its shared lock, in the history's
 * 64 KiB reads. */
static void read_log(const char *path) {
  int fd = open_locked(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, F_RDLCK);
  struct stat st;
  if (fstat(fd, &st) != 0) exit(1);
  for (off_t at = 0;;) {
    ssize_t got = pread(fd, text, sizeof text, at);
    if (got <= 0) break;
    at += got;
  }
  close(fd);
}

/* history.cgi: the data file under a shared lock, then its template, then
 * the current log and, for the list, every archive. */
static void history(size_t total, int archives) {
  int fd = open_locked("data0001.cgi", O_RDONLY | O_NOFOLLOW, F_RDLCK);
  if (pread(fd, data, sizeof data, 0) != (ssize_t)sizeof data) exit(1);
  read_template(archives ? "h_list.html" : "h_replay.html");
  read_log("bbsd0001.log");
  for (int which = 1; which <= archives; ++which) {
    char name[32];
    memcpy(name, "bbsd0001.log.", 13);
    name[13] = (char)('0' + which);
    name[14] = 0;
    read_log(name);
  }
  close(fd);
  memset(page, 'x', total);
}

int main(void) {
  const char *bytes = getenv("FLOOR_BYTES");
  const char *request = getenv("FLOOR_REQUEST");
  size_t total = bytes ? strtoul(bytes, NULL, 10) : 0;
  if (total > sizeof page) total = sizeof page;
  if (request == NULL || strcmp(request, "view") == 0) {
    view(total);
  } else if (strcmp(request, "claim") == 0) {
    move(total, "o_put.html", 75);
  } else if (strcmp(request, "mine") == 0) {
    move(total, "o_mine_expl.html", 117);
  } else if (strcmp(request, "registration") == 0) {
    registration(total);
  } else if (strcmp(request, "settings") == 0) {
    settings_form(total);
  } else if (strcmp(request, "history_list") == 0) {
    history(total, 9);
  } else if (strcmp(request, "history_replay") == 0) {
    history(total, 0);
  } else {
    return 2;
  }
  write_page(total);
  return 0;
}
