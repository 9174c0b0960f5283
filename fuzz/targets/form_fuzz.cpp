// The request decoding on outside bytes: the request text read as a POST
// body or a GET query string, split into fields and decoded, then the field
// getters; and each converter alone on the same bytes. Every text lives in a
// heap buffer of exactly its length and terminator, so that AddressSanitizer
// sees any read or write past the end.
//
// Well-formed Shift_JIS and ISO-2022-JP texts grown from the same bytes
// check the converters' results against the EUC-JP they stand for, alone
// and in a percent-encoded form.
//
// Input: the first byte chooses the method (bit 0) and, for POST, how the
// declared length differs from the body (bits 1-2: -1, 0, +1, out of range);
// the rest is the request text.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "japanese_texts.h"
#include "request/form.h"
#include "request/japanese.h"

namespace {

// The request text as a C text: everything up to the first NUL.
std::string as_text(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  return text.substr(0, text.find('\0'));
}

// Puts `body` on standard input through a fresh pipe; returns false when the
// body does not fit the pipe (it then is not used).
bool feed_stdin(const std::string& body) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  bool fits = body.size() < 65536;
  if (fits && write(fds[1], body.data(), body.size()) != static_cast<ssize_t>(body.size()))
    std::abort();
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  return fits;
}

// setenv keeps a copy of every value it was ever given, so the query string
// lives in one buffer of ours that the environment points at.
bool set_query_string(const std::string& query) {
  static char entry[sizeof "QUERY_STRING=" + 65536] = "QUERY_STRING=";
  constexpr size_t prefix = sizeof "QUERY_STRING=" - 1;
  if (query.size() >= sizeof entry - prefix) return false;
  std::memcpy(entry + prefix, query.c_str(), query.size() + 1);
  putenv(entry);
  return true;
}

long declared_length(uint8_t selector, size_t body_size) {
  switch ((selector >> 1) & 3) {
    case 0: return static_cast<long>(body_size) - 1;
    case 1: return static_cast<long>(body_size);
    case 2: return static_cast<long>(body_size) + 1;
    default: return 8192;  // one past the largest body accepted
  }
}

// The request text as read_request_text gets it from the environment.
char* request_text(uint8_t selector, const std::string& body) {
  if ((selector & 1) == 0) {
    if (!set_query_string(body)) return nullptr;
    setenv("REQUEST_METHOD", "GET", 1);
  } else {
    setenv("REQUEST_METHOD", "POST", 1);
    if (!feed_stdin(body)) return nullptr;
    setenv("CONTENT_LENGTH", std::to_string(declared_length(selector, body.size())).c_str(), 1);
  }
  return read_request_text();
}

bool within(const char* p, const char* begin, size_t length) {
  return p >= begin && p + std::strlen(p) <= begin + length;
}

// Splits and decodes `text`, checks the fields against it and asks the
// getters for every name, as the handlers do.
void check_fields(char* text) {
  size_t length = std::strlen(text);
  int equals = 0;
  for (const char* p = text; *p != '\0'; ++p) equals += *p == '=';
  FormField* fields = nullptr;
  int count = split_form(text, &fields);
  FUZZ_CHECK(count == equals);
  FUZZ_CHECK((count == 0) == (fields == nullptr));
  form_fields = fields;
  form_field_count = count;
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(within(fields[i].name, text, length));
    FUZZ_CHECK(within(fields[i].value, text, length));
    int first = 0;  // the first field of the name wins
    while (std::strcmp(fields[first].name, fields[i].name) != 0) ++first;
    FUZZ_CHECK(form_text(fields[i].name) == fields[first].value);
    // The whole value starts as its C text and stays inside the request.
    const std::string_view whole = text_field_bytes(fields[i].name);
    FUZZ_CHECK(whole.data() == fields[first].value);
    FUZZ_CHECK(whole.size() >= std::strlen(fields[first].value));
    FUZZ_CHECK(whole.data() + whole.size() <= text + length);
    (void)form_int(fields[i].name);
    (void)form_real(fields[i].name);
  }
  form_fields = nullptr;
  form_field_count = 0;
  std::free(fields);
}

// Runs one in-place converter on an exact-size copy; no converter may
// lengthen its text.
void check_converter(const std::string& text, void (*convert)(char*)) {
  char* copy = strdup(text.c_str());
  convert(copy);
  FUZZ_CHECK(std::strlen(copy) <= text.size());
  std::free(copy);
}

void check_detect(const std::string& text) {
  char* copy = strdup(text.c_str());
  int code = detect_japanese_code(copy);
  FUZZ_CHECK(code == CODE_NONE || code == CODE_EUC || code == CODE_SJIS || code == CODE_JIS);
  std::free(copy);
}

// Well-formed Shift_JIS and ISO-2022-JP grown from the same bytes must
// come out as exactly the EUC-JP they stand for.
void check_oracles(const std::string& bytes) {
  EncodedText sjis = make_sjis(bytes);
  sjis_to_euc(sjis.text.data());
  FUZZ_CHECK(sjis.text == sjis.euc);
  EncodedText jis = make_jis(bytes);
  char* copy = strdup(jis.text.c_str());
  to_euc(copy);
  FUZZ_CHECK(copy == jis.euc);
  std::free(copy);
}

std::string percent_encoded(const std::string& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    encoded += '%';
    encoded += HEX[b >> 4];
    encoded += HEX[b & 15];
  }
  return encoded;
}

// Shift_JIS is told from EUC-JP by its first lead byte; one of 0x81 to 0x9F
// leaves no doubt, but 0x8E before 0xA1 to 0xDF is also EUC-JP's half-width
// katakana and decides nothing. A text that holds only such pairs and ASCII
// is taken for EUC-JP.
bool plainly_sjis(const std::string& text) {
  bool kana_pair = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) continue;
    auto next = static_cast<uint8_t>(i + 1 < text.size() ? text[i + 1] : 0);
    if (b == 0x8E && next >= 0xA1 && next <= 0xDF) {
      kana_pair = true;
      ++i;
      continue;
    }
    return b <= 0x9F;
  }
  return !kana_pair;
}

// EUC-JP of ASCII and half-width katakana is the pages' own encoding: no
// conversion touches it, alone or percent-encoded in a form.
void check_halfwidth_kana(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      text += japanese_texts::ascii(b);
    } else {
      text += '\x8e';
      text += static_cast<char>(0xA1 + (b - 0x80) % 63);
    }
  }
  char* copy = strdup(text.c_str());
  to_euc(copy);
  FUZZ_CHECK(copy == text);
  std::free(copy);
}

// A form as a browser sends it, every byte escaped, with a name in
// ISO-2022-JP and a value in Shift_JIS: both come out in EUC-JP.
void check_encoded_form(const std::string& bytes) {
  EncodedText jis = make_jis(bytes);
  EncodedText sjis = make_sjis(bytes);
  if (!plainly_sjis(sjis.text)) return;
  std::string form = percent_encoded(jis.text) + "=" + percent_encoded(sjis.text) + "&log=1";
  FormField* fields = nullptr;
  FUZZ_CHECK(split_form(form.data(), &fields) == 2);
  FUZZ_CHECK(fields[0].name == jis.euc && fields[0].value == sjis.euc);
  FUZZ_CHECK(std::strcmp(fields[1].name, "log") == 0 && std::strcmp(fields[1].value, "1") == 0);
  std::free(fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string body = as_text(data + 1, size - 1);
  char* text = request_text(data[0], body);
  if (text != nullptr) {
    FUZZ_CHECK(std::strlen(text) <= body.size());
    check_fields(text);
    std::free(text);
  }
  check_converter(body, url_decode);
  check_converter(body, to_euc);
  check_converter(body, jis_to_euc);
  check_converter(body, sjis_to_euc);
  check_detect(body);
  check_oracles(body);
  check_halfwidth_kana(body);
  check_encoded_form(body);
  return 0;
}
