// The reminder mail's EUC-JP to ISO-2022-JP conversion on outside bytes
// (a player's password, the home page address), and on well-formed EUC-JP
// grown from the same bytes, which must come back unchanged through the
// request decoder's ISO-2022-JP reader.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  check_any(in);
  check_round_trip(in);
  return 0;
}
