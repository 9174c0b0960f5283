#include "account/mail_header.h"

#include "account/mail_jis.h"

namespace {

std::string one_line(const std::string& field) {
  std::string text;
  for (char c : field)
    if (static_cast<unsigned char>(c) >= 0x20) text += c;
  return text;
}

std::string jis_line(const std::string& field) { return euc_to_jis(one_line(field)); }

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
