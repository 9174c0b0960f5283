#include "account/mail_header.h"

#include "account/mail_jis.h"

namespace {

std::string one_line(const std::string& field) {
  std::string text;
  for (char c : field)
    if (static_cast<unsigned char>(c) >= 0x20) text += c;
  return text;
}

// A two-byte character converts to its bytes with the high bit cleared, so a
// byte of 0x80 to 0x9F in it would become a control byte (0x8A a line feed,
// 0x9B an ESC). Such characters are dropped whole, paired as the converter
// pairs them; 0x8E always converts to a katakana or a '?'.
bool converts_printable(unsigned char lead, unsigned char trail) {
  if (lead == 0x8E) return true;
  return (lead & 0x7F) >= 0x20 && (trail & 0x7F) >= 0x20;
}

std::string printable_characters(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      kept += text[i];
    } else if (i + 1 == text.size()) {
      kept += text[i];  // a lone last byte, which the converter drops
    } else {
      if (converts_printable(c, static_cast<unsigned char>(text[i + 1]))) kept += text.substr(i, 2);
      ++i;
    }
  }
  return kept;
}

std::string jis_line(const std::string& field) {
  return euc_to_jis(printable_characters(one_line(field)));
}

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
