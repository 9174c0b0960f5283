#pragma once
// The credit link at the foot of the game page: printed once per view, in
// front of the first closing body (or else html) tag found in a chunk's
// unscanned rest, or at the very end of the page.

#include <string>
#include <string_view>
#include <utility>

class CreditFooter {
 public:
  // The paragraph for a link address and text, escaped for their places.
  static std::string paragraph(std::string_view url, std::string_view text);
  explicit CreditFooter(std::string paragraph) : paragraph_(std::move(paragraph)) {}
  // Prints the unscanned rest of a chunk, the footer within it when due.
  void print_rest(std::string_view rest);
  // After the last chunk: the footer if no closing tag took it.
  void finish();

 private:
  void print_footer();
  std::string paragraph_;
  bool printed_ = false;
};
