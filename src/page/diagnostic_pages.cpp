#include "page/diagnostic_pages.h"

#include <cstdlib>

#include "page/messages.h"
#include "page/output.h"
#include "request/form.h"

namespace {

// Listed by the environment page, in this order; HTTP_CONNECTION stands twice.
constexpr const char* ENVIRONMENT_NAMES[] = {
    "REMOTE_HOST",     "REMOTE_ADDR",          "REMOTE_PORT",          "HTTP_USER_AGENT",
    "HTTP_REFERER",    "HTTP_ACCEPT",          "HTTP_CONNECTION",      "HTTP_ACCEPT_LANGUAGE",
    "HTTP_ACCEPT_ENCODING", "HTTP_HOST",       "HTTP_X_FORWARDED_FOR", "PROXY_CONNECTION",
    "HTTP_VIA",        "HTTP_CONNECTION",      "HTTP_CACHE_CONTROL",   "HTTP_COOKIE",
};

// The CGI header and the page's head.
void print_html_head(const char* title) {
  out("Content-type: text/html\n\n<html>\n<head>\n<title>");
  out_html_txt(title);
  out("</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
      "</head>\n<body bgcolor=\"#FFFFFF\" text=\"#000000\">\n");
}

void print_html_tail() { out("</body>\n</html>\n"); }

}  // namespace

// Header values come from the client: printed escaped.
void environment_dump_page() {
  print_html_head("");
  out(PARAMETER_BAD_STOP);
  out("<p>\n");
  for (const char* name : ENVIRONMENT_NAMES) {
    const char* value = std::getenv(name);
    outf("<br> %s : ", name);
    if (value == nullptr)
      out("(NULL)");
    else
      out_html_txt(value);
  }
  print_html_tail();
}

// Field names and values come from the client: printed escaped.
void form_dump_page() {
  print_html_head("");
  out("<p>=== FORM VARIABLES ===<p>");
  for (int i = 0; i < form_field_count; ++i) {
    out("[");
    out_html_txt(form_fields[i].name);
    out("] = [");
    out_html_txt(form_fields[i].value);
    out("]<BR>\n");
  }
  print_html_tail();
}
