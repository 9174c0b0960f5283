/* The floor of a CGI request: a minimal static program that writes a CGI
 * header and then filler up to N bytes in all, and exits. N comes from
 * argv[1] or, when run by a web server, from BASELINE_BYTES. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char filler[65536];

static int write_all(const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

int main(int argc, char **argv) {
  const char *arg = argc > 1 ? argv[1] : getenv("BASELINE_BYTES");
  size_t total = arg ? strtoul(arg, NULL, 10) : 0;
  static const char header[] = "Content-type: text/html\n\n";
  size_t head = sizeof header - 1 < total ? sizeof header - 1 : total;
  if (write_all(header, head) != 0) return 1;
  total -= head;
  memset(filler, 'x', total < sizeof filler ? total : sizeof filler);
  while (total > 0) {
    size_t n = total < sizeof filler ? total : sizeof filler;
    if (write_all(filler, n) != 0) return 1;
    total -= n;
  }
  return 0;
}
