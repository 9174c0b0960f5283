#include "account/mail_header.h"

#include "account/mail_jis.h"

namespace {

std::string one_line(const std::string& field) {
  std::string text;
  for (char c : field)
    if (static_cast<unsigned char>(c) >= 0x20) text += c;
  return text;
}

// Only printable ASCII and whole EUC-JP characters reach the converter: it
// clears the high bit of any other byte it takes for text, which could turn
// it into a line break or another control byte.
std::string jis_line_text(const std::string& field) {
  std::string text;
  auto byte = [&](std::size_t i) { return i < field.size() ? static_cast<unsigned char>(field[i]) : 0u; };
  for (std::size_t i = 0; i < field.size();) {
    unsigned char c = byte(i);
    if (c >= 0x20 && c < 0x7F) {
      text += field[i++];
    } else if ((c == 0x8E && byte(i + 1) >= 0xA1 && byte(i + 1) <= 0xDF) ||
               (c >= 0xA1 && c <= 0xFE && byte(i + 1) >= 0xA1 && byte(i + 1) <= 0xFE)) {
      text.append(field, i, 2);
      i += 2;
    } else {
      ++i;
    }
  }
  return text;
}

std::string jis_line(const std::string& field) { return euc_to_jis(jis_line_text(field)); }

}  // namespace

std::string mail_header_lines(const MailHeader& h) {
  return "Subject: " + jis_line(h.subject) + "\n" +
         "Errors-To: " + one_line(h.errors_to) + "\n" +
         "From: \"" + jis_line(h.from_name) + "\" <" + one_line(h.from_address) + ">\n" +
         "To: " + one_line(h.to) + "\n" +
         "Cc: " + one_line(h.cc) + "\n" +
         "Return-Path: " + one_line(h.return_path) + "\n" +
         "MIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=iso-2022-jp\n"
         "Content-Transfer-Encoding: 7bit\n\n";
}
