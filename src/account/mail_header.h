#pragma once
// The header of an outgoing mail and its lines as the agent reads them.

#include <string>

struct MailHeader {
  std::string to;
  std::string subject;  // EUC-JP, sent in ISO-2022-JP
  std::string cc;
  std::string from_name;  // EUC-JP, sent in ISO-2022-JP
  std::string from_address;
  std::string return_path;
  std::string errors_to;
};

// The header lines, each ending in "\n", and the empty line that ends the
// header. Bytes below 0x20 in the fields are dropped, and so are the
// characters of the converted texts that would convert to such bytes, so no
// field can break a line or add one; the escape sequences of the converted
// texts are the only such bytes in the result.
std::string mail_header_lines(const MailHeader& header);
