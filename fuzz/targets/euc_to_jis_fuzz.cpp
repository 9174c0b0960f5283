// The reminder mail's EUC-JP to ISO-2022-JP conversion on outside bytes
// (a player's password, the home page address), and on well-formed EUC-JP
// grown from the same bytes, which must come back unchanged through the
// request decoder's ISO-2022-JP reader; and the mail's header lines built
// from fields of any bytes, which must stay the lines they are.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "account/mail_header.h"
#include "account/mail_jis.h"
#include "fuzz_check.h"
#include "japanese_texts.h"
#include "request/japanese.h"

namespace {

// Whatever the bytes: 7-bit output of bounded length.
void check_any(std::string_view in) {
  size_t length = in.substr(0, in.find('\0')).size();
  std::string out = euc_to_jis(in);
  for (char c : out) FUZZ_CHECK(static_cast<uint8_t>(c) < 0x80);
  FUZZ_CHECK(out.size() <= 3 * length + 3);
}

// A well-formed text opens a two-byte run only before a character and closes
// every run it opens, and reads back as the EUC-JP it came from.
void check_round_trip(std::string_view bytes) {
  std::string euc = make_euc(bytes).euc;
  std::string jis = euc_to_jis(euc);
  bool ascii_only = true;
  for (char c : euc) ascii_only = ascii_only && static_cast<uint8_t>(c) < 0x80;
  if (ascii_only) FUZZ_CHECK(jis == euc);
  FUZZ_CHECK(jis.find("\x1b$B\x1b(B") == std::string::npos);
  size_t last_open = jis.rfind("\x1b$B");
  size_t last_close = jis.rfind("\x1b(B");
  if (last_open != std::string::npos)
    FUZZ_CHECK(last_close != std::string::npos && last_close > last_open);
  jis_to_euc(jis.data());
  FUZZ_CHECK(std::strlen(jis.c_str()) == euc.size());
  FUZZ_CHECK(std::string_view(jis.c_str()) == euc);
}

// The input cut at its NUL bytes gives the fields, in the order below.
MailHeader header_fields(std::string_view bytes) {
  MailHeader h;
  std::string* fields[] = {&h.subject, &h.from_name, &h.to, &h.cc,
                           &h.from_address, &h.return_path, &h.errors_to};
  for (std::string* field : fields) {
    size_t end = std::min(bytes.find('\0'), bytes.size());
    *field = bytes.substr(0, end);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return h;
}

// Nine header lines and the empty line that ends the header, whatever the
// fields hold: no field may break its line or add one. The converted texts'
// escape sequences are the only other bytes below 0x20.
void check_mail_header(std::string_view bytes) {
  std::string lines = mail_header_lines(header_fields(bytes));
  size_t line_ends = 0;
  for (char c : lines) {
    line_ends += c == '\n';
    FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 || c == '\n' || c == '\x1b');
  }
  FUZZ_CHECK(line_ends == 10 && lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\n\n") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  check_any(in);
  check_round_trip(in);
  check_mail_header(in);
  return 0;
}
