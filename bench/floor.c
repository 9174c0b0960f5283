/* The floor of the game page: the system calls that game.cgi cannot do
 * without for it, and nothing else. It locks and reads the data file, reads
 * game.conf, the template and the zone file, locks and reads the end of the
 * log, and writes FLOOR_BYTES bytes (the page's size) in one write, in the
 * order game.cgi does; it formats nothing. game.cgi's distance from this
 * program is its own work; this program's distance from the baseline is the
 * work that the request's files cost. */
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
  int fd = open(path, flags | O_CLOEXEC);
  struct flock fl = {.l_type = type, .l_whence = SEEK_SET};
  if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) exit(1);
  return fd;
}

/* game.conf is read until read() says its end; the template's size is
 * taken first and the zone file read in one read, as game.cgi does. */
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

int main(void) {
  const char *bytes = getenv("FLOOR_BYTES");
  size_t total = bytes ? strtoul(bytes, NULL, 10) : 0;
  if (total > sizeof page) total = sizeof page;

  int fd = open_locked("data0001.cgi", O_RDWR, F_WRLCK);
  if (pread(fd, data, sizeof data, 0) != (ssize_t)sizeof data) return 1;
  close(fd);
  (void)time(NULL);
  read_file("game.conf", TO_THE_END);
  read_file("o_view.html", SIZE_FIRST);
  read_file("/etc/localtime", ONE_READ);

  size_t head = total / 2;  /* the page before the log's tail */
  memset(page, 'x', head);
  fd = open_locked("bbsd0001.log", O_RDONLY, F_RDLCK);
  struct stat st;
  if (fstat(fd, &st) != 0) return 1;
  off_t from = st.st_size > LOG_WINDOW ? st.st_size - LOG_WINDOW : 0;
  if (pread(fd, page + head, LOG_WINDOW, from) < 0) return 1;
  close(fd);
  size_t kept = head + TAIL_BYTES < total ? head + TAIL_BYTES : total;
  memset(page + kept, 'y', total - kept);

  for (size_t done = 0; done < total;) {
    ssize_t n = write(1, page + done, total - done);
    if (n <= 0) return 1;
    done += (size_t)n;
  }
  return 0;
}
