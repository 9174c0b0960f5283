#include "page/credit_footer.h"

#include <algorithm>
#include <iterator>

#include "page/html_escape.h"
#include "page/output.h"

namespace {

// Looked for in this order; the first that occurs wins, at its first occurrence.
constexpr std::string_view CLOSING_TAGS[] = {"</body", "</BODY", "</html", "</HTML"};
constexpr std::size_t TAG_COUNT = std::size(CLOSING_TAGS);

// Where the winning tag stands in `text`, or npos: one pass over the "</"
// of the text, which most lines of a page hold, instead of one per tag.
std::size_t closing_tag_at(std::string_view text) {
  std::size_t first[TAG_COUNT];
  std::fill(std::begin(first), std::end(first), std::string_view::npos);
  for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
    for (std::size_t i = 0; i < TAG_COUNT; ++i) {
      if (first[i] != std::string_view::npos || !text.substr(at).starts_with(CLOSING_TAGS[i])) continue;
      if (i == 0) return at;
      first[i] = at;
    }
  }
  for (std::size_t at : first)
    if (at != std::string_view::npos) return at;
  return std::string_view::npos;
}

}  // namespace

std::string CreditFooter::paragraph(std::string_view url, std::string_view text) {
  return "<p align=\"right\"><a href=\"" + html_attr(url) + "\" target=\"_blank\">" +
         html_txt(text) + "</a></p>";
}

void CreditFooter::print_footer() {
  out(paragraph_);
  out("\n");
  printed_ = true;
}

void CreditFooter::print_rest(std::string_view rest) {
  std::size_t at = printed_ ? std::string_view::npos : closing_tag_at(rest);
  if (at == std::string_view::npos) {
    out(rest);
    return;
  }
  out(rest.substr(0, at));
  print_footer();
  out(rest.substr(at));
}

void CreditFooter::finish() {
  if (!printed_) print_footer();
}
