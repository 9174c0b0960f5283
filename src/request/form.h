#pragma once
// The decoded request: name/value pairs in request order, pointing into one
// request buffer that is decoded in place and lives until the process ends.

#include <cstddef>
#include <string_view>

struct FormField {
  char* name;
  char* value;
  // The decoded value's length. It exceeds strlen(value) when decoding made
  // a NUL inside the value (%00, or a Shift_JIS pair whose EUC-JP form holds
  // one): the C text is then only the part before it.
  std::size_t value_size;
};

extern FormField* form_fields;
extern int form_field_count;

// Reads the request text once (POST body or GET query string), splits and
// decodes it; stores the array in *fields and returns the number of fields.
int read_form(FormField** fields);

// Splits `text` in place into fields (the count is the number of '=') and
// decodes each name and value. The text must outlive the fields.
int split_form(char* text, FormField** fields);

// The raw request text, or nullptr when the request carries none. A body
// that is not the form is read and thrown away first (request_body.h).
char* read_request_text();

// Undoes URL encoding in place; the text never grows.
void url_decode(char* text);

// Field getters: the first field of that name wins.
int form_int(const char* name);        // strtol-like, clamped to 32 bits; 0 if absent
double form_real(const char* name);    // strtod-like; 0.0 if absent
const char* form_text(const char* name);  // the value itself, or nullptr if absent
// form_text where an absent field reads as empty text; the value stays
// NUL-terminated, so data() may be passed on as C text.
std::string_view text_field(const char* name);
// The whole decoded value, any NUL inside it included; empty when absent.
// For a password, which must be taken whole or not at all.
std::string_view text_field_bytes(const char* name);
