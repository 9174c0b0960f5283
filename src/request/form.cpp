#include "request/form.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/file_io.h"
#include "request/japanese.h"
#include "request/request_body.h"

FormField* form_fields = nullptr;
int form_field_count = 0;

namespace {

constexpr int MAX_BODY = 8191;

// strtol's reading of a decimal, clamped to the 32-bit range.
int decimal_int(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

const FormField* find_field(const char* name) {
  for (int i = 0; i < form_field_count; ++i)
    if (std::strcmp(form_fields[i].name, name) == 0) return &form_fields[i];
  return nullptr;
}

// Reads until `length` bytes or the end of input: a pipe or socket may hand
// over a body in several pieces, and a short body gives what arrived.
char* read_body(int length) {
  const std::size_t want = static_cast<std::size_t>(length);
  char* text = static_cast<char*>(std::malloc(want + 1));
  if (text == nullptr) return nullptr;
  text[read_count(STDIN_FILENO, text, want)] = '\0';
  return text;
}

}  // namespace

char* read_request_text() {
  const char* method = std::getenv("REQUEST_METHOD");
  const bool post = method != nullptr && std::strcmp(method, "POST") == 0;
  if (post) {
    const char* length_text = std::getenv("CONTENT_LENGTH");
    const int length = length_text == nullptr ? 0 : decimal_int(length_text);
    if (length >= 1 && length <= MAX_BODY) return read_body(length);
  }
  discard_request_body();  // a body that is not the form
  if (post || method == nullptr || std::strcmp(method, "GET") != 0) return nullptr;
  const char* query = std::getenv("QUERY_STRING");
  return query == nullptr ? nullptr : strdup(query);
}

namespace {

// url_decode, returning the decoded length, which counts a NUL from %00.
std::size_t decode_url(char* text) {
  char* w = text;
  for (const char* r = text; *r != '\0'; ++r) {
    if (*r == '+') {
      *w++ = ' ';
    } else if (*r == '%' && r[1] != '\0' && r[2] != '\0') {
      *w++ = static_cast<char>(hex_digit(r[1]) * 16 + hex_digit(r[2]));
      r += 2;
    } else {
      *w++ = *r;  // also a '%' too close to the end: kept as it stands
    }
  }
  *w = '\0';
  return static_cast<std::size_t>(w - text);
}

// Decodes a name or value in place and returns its length, NULs inside
// it counted. The converters stop at a NUL from %00, which leaves such a
// value cut either way. Shift_JIS pairs stay pairs, and one may become a
// pair holding a NUL; no other conversion makes one.
std::size_t decode_form_text(char* text) {
  const std::size_t size = decode_url(text);
  if (std::strlen(text) < size) return size;
  const bool sjis = detect_japanese_code(text) == CODE_SJIS;
  to_euc(text);
  return sjis ? size : std::strlen(text);
}

}  // namespace

void url_decode(char* text) { decode_url(text); }

int split_form(char* text, FormField** fields) {
  std::size_t equals = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p == '=') ++equals;
  *fields = nullptr;
  if (equals == 0 || equals > static_cast<std::size_t>(INT_MAX)) return 0;
  const int count = static_cast<int>(equals);
  FormField* f = static_cast<FormField*>(std::calloc(static_cast<std::size_t>(count), sizeof(FormField)));
  if (f == nullptr) return 0;
  // A field whose name no segment gives (the second '=' of a=1=2) gets the
  // empty name of the terminator just written.
  int i = 0;
  f[0].name = text;
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '=') {
      *p = '\0';
      f[i].value = p + 1;
      ++i;
      if (i < count) f[i].name = p;  // points at the NUL: the empty name
    } else if (*p == '&') {
      *p = '\0';
      if (i < count) f[i].name = p + 1;
    }
  }
  for (int k = 0; k < count; ++k) {
    decode_form_text(f[k].name);
    f[k].value_size = decode_form_text(f[k].value);
  }
  *fields = f;
  return count;
}

int read_form(FormField** fields) {
  *fields = nullptr;
  char* text = read_request_text();
  if (text == nullptr) return 0;
  return split_form(text, fields);
}

int form_int(const char* name) {
  const FormField* f = find_field(name);
  return f == nullptr ? 0 : decimal_int(f->value);
}

double form_real(const char* name) {
  const FormField* f = find_field(name);
  return f == nullptr ? 0.0 : std::strtod(f->value, nullptr);
}

const char* form_text(const char* name) {
  const FormField* f = find_field(name);
  return f == nullptr ? nullptr : f->value;
}

std::string_view text_field(const char* name) {
  const char* value = form_text(name);
  return value != nullptr ? std::string_view(value) : std::string_view("");
}

std::string_view text_field_bytes(const char* name) {
  const FormField* f = find_field(name);
  return f != nullptr ? std::string_view(f->value, f->value_size) : std::string_view("");
}
