// The template scanner on any template text: the chunks as a 1024-byte line
// buffer reads them, the placeholders of each chunk, and the whole page
// read from a file. The checks read the page back:
// - chunks are the text cut after each line end and after 1023 bytes;
// - every name handed to the page stands between the first '{' after the
//   last placeholder and the first '}' after that;
// - a page that knows some names prints the template with exactly those
//   placeholders replaced, the rest of it byte for byte;
// - the game page's credit footer goes in once, before a closing body or
//   html tag or at the very end, and changes nothing else.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "page/credit_footer.h"
#include "page/output.h"
#include "page/template.h"
#include "stdout_capture.h"

namespace {

constexpr size_t CHUNK_MAX = TEMPLATE_LINE_MAX - 1;

void check_chunks(std::string_view text) {
  size_t at = 0;
  for_each_chunk(text, [&](std::string_view chunk) {
    FUZZ_CHECK(chunk.data() == text.data() + at);
    FUZZ_CHECK(!chunk.empty() && chunk.size() <= CHUNK_MAX);
    size_t line_end = chunk.find('\n');
    FUZZ_CHECK(line_end == std::string_view::npos || line_end == chunk.size() - 1);
    at += chunk.size();
    if (at < text.size()) FUZZ_CHECK(line_end != std::string_view::npos || chunk.size() == CHUNK_MAX);
  });
  FUZZ_CHECK(at == text.size());
}

// A page that knows the names of even length and prints "<>" for each.
bool known(std::string_view name) { return name.size() % 2 == 0; }

struct Scan {
  std::string page;
  std::vector<std::string_view> replaced;  // views into the template
};

// One chunk: each name follows the first '{' after the previous placeholder
// and ends at the first '}' after it; the rest holds no placeholder.
std::string_view scan_chunk(std::string_view chunk, Scan& scan) {
  const char* scanned = chunk.data();
  std::string_view rest = scan_placeholders(chunk, [&](std::string_view name) {
    FUZZ_CHECK(name.data() > scanned && name.data() + name.size() < chunk.data() + chunk.size());
    std::string_view before(scanned, static_cast<size_t>(name.data() - 1 - scanned));
    FUZZ_CHECK(name.data()[-1] == '{' && before.find('{') == std::string_view::npos);
    FUZZ_CHECK(name.data()[name.size()] == '}' && name.find('}') == std::string_view::npos);
    scanned = name.data() + name.size() + 1;
    if (!known(name)) return false;
    scan.replaced.push_back(name);
    out("<>");
    return true;
  });
  FUZZ_CHECK(rest.data() == scanned && rest.data() + rest.size() == chunk.data() + chunk.size());
  size_t open = rest.find('{');
  FUZZ_CHECK(open == std::string_view::npos || rest.find('}', open) == std::string_view::npos);
  return rest;
}

std::string expected_page(std::string_view text, const std::vector<std::string_view>& replaced) {
  std::string page;
  const char* at = text.data();
  for (std::string_view name : replaced) {
    page.append(at, name.data() - 1);
    page += "<>";
    at = name.data() + name.size() + 1;
  }
  page.append(at, text.data() + text.size());
  return page;
}

Scan scan_text(std::string_view text) {
  Scan scan;
  scan.page = capture_stdout([&] {
    for_each_chunk(text, [&](std::string_view chunk) { out(scan_chunk(chunk, scan)); });
  });
  FUZZ_CHECK(scan.page == expected_page(text, scan.replaced));
  return scan;
}

// The same template read from a file prints the same page.
void check_file(std::string_view text, const std::string& page) {
  int fd = memfd_create("template", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string from_file = capture_stdout([&] {
    print_template(path.c_str(), "template", [](std::string_view name) {
      if (known(name)) out("<>");
      return known(name);
    });
  });
  close(fd);
  FUZZ_CHECK(from_file == page);
}

bool at_closing_tag(std::string_view page, size_t at) {
  for (std::string_view tag : {"</body", "</BODY", "</html", "</HTML"})
    if (page.substr(at, tag.size()) == tag) return true;
  return at == page.size();
}

// The page with the footer is the page without it, the footer and a line end
// put in at one place that is a closing tag or the end.
void check_footer(std::string_view text, const std::string& page) {
  const std::string footer = CreditFooter::paragraph("https://example.jp/", "credit") + "\n";
  CreditFooter printer(CreditFooter::paragraph("https://example.jp/", "credit"));
  std::string with_footer = capture_stdout([&] {
    for_each_chunk(text, [&](std::string_view chunk) {
      printer.print_rest(scan_placeholders(chunk, [](std::string_view name) {
        if (known(name)) out("<>");
        return known(name);
      }));
    });
    printer.finish();
  });
  FUZZ_CHECK(with_footer.size() == page.size() + footer.size());
  bool found = false;
  for (size_t at = with_footer.find(footer); at != std::string::npos && !found;
       at = with_footer.find(footer, at + 1)) {
    found = with_footer.compare(0, at, page, 0, at) == 0 &&
            with_footer.compare(at + footer.size(), std::string::npos, page, at) == 0 &&
            at_closing_tag(page, at);
  }
  FUZZ_CHECK(found);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  discard_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_chunks(text);
  Scan scan = scan_text(text);
  check_file(text, scan.page);
  check_footer(text, scan.page);
  return 0;
}
