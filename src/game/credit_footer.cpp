/*
 * Puts the credit paragraph into a page, before a closing tag if print_rest finds one. Otherwise
 * finish adds it, so finish belongs after the last output; both skip it once printed_ is set.
 */
#include "game/credit_footer.h"

#include "page/html_escape.h"
#include "page/output.h"

namespace {

// Looked for in this order; the first that occurs wins, at its first occurrence.
constexpr std::string_view CLOSING_TAGS[] = {"</body", "</BODY", "</html", "</HTML"};

}  // namespace

std::string CreditFooter::paragraph(std::string_view url, std::string_view text) {
  // The address and the text are escaped differently, as attribute and as content.
  return "<p align=\"right\"><a href=\"" + html_attr(url) + "\" target=\"_blank\">" +
         html_txt(text) + "</a></p>";
}

void CreditFooter::print_footer() {
  out(paragraph_);
  out("\n");
  printed_ = true;
}

void CreditFooter::print_rest(std::string_view rest) {
  if (!printed_) {
    for (std::string_view tag : CLOSING_TAGS) {
      std::size_t at = rest.find(tag);
      if (at == std::string_view::npos) continue;
      out(rest.substr(0, at));
      print_footer();
      out(rest.substr(at));
      return;
    }
  }
  out(rest);
}

void CreditFooter::finish() {
  if (!printed_) print_footer();
}
