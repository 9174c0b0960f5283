#include "request/japanese.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char EUC_SS2 = 0x8E;  // EUC-JP: a half-width katakana follows

inline bool is_halfwidth_kana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

inline unsigned char byte_at(const char* p) { return static_cast<unsigned char>(*p); }

}  // namespace

int detect_japanese_code(const char* text) {
  const char* p = text;
  bool halfwidth_kana = false;
  while (*p != '\0') {
    unsigned char c = byte_at(p);
    if (c == ESC && byte_at(p + 1) == 0x24) return CODE_JIS;
    if (c < 0x80) { ++p; continue; }
    // EUC-JP's half-width katakana (0x8E and a kana byte) are also the bytes
    // of a Shift_JIS kanji: the pair decides nothing, and a text that holds
    // nothing else is taken for EUC-JP, the encoding of the site's own forms.
    if (c == EUC_SS2 && is_halfwidth_kana(byte_at(p + 1))) {
      halfwidth_kana = true;
      p += 2;
      continue;
    }
    if (c >= 0x81 && c <= 0x9F) return CODE_SJIS;
    if (c >= 0xA1 && c <= 0xDF) return CODE_EUC;
    // 0x80, 0xA0, 0xE0..0xFF: a low next byte (or the end) means Shift_JIS.
    unsigned char next = byte_at(p + 1);
    if (next <= 0xA0) return CODE_SJIS;
    ++p;  // the next byte is examined by the same rules
  }
  return halfwidth_kana ? CODE_EUC : CODE_NONE;
}

void to_euc(char* text) {
  switch (detect_japanese_code(text)) {
    case CODE_SJIS: sjis_to_euc(text); break;
    case CODE_JIS: jis_to_euc(text); break;
    default: break;
  }
}

void jis_to_euc(char* text) {
  bool double_byte = false;
  const char* r = text;
  char* w = text;
  while (*r != '\0') {
    unsigned char c = byte_at(r);
    if (c == ESC && byte_at(r + 1) == 0x24 && (byte_at(r + 2) == 0x42 || byte_at(r + 2) == 0x40)) {
      double_byte = true;
      r += 3;
    } else if (c == ESC && byte_at(r + 1) == 0x28 &&
               (byte_at(r + 2) == 0x42 || byte_at(r + 2) == 0x4A || byte_at(r + 2) == 0x49)) {
      double_byte = false;
      r += 3;
    } else if (c == 0x0F || c == 0x0E) {
      double_byte = false;
      ++r;
    } else if (!double_byte) {
      *w++ = *r++;
    } else if (r[1] == '\0') {
      *w++ = *r++;  // a lone last byte is copied as it is
      break;
    } else {
      *w++ = static_cast<char>(c | 0x80);
      *w++ = static_cast<char>(byte_at(r + 1) | 0x80);
      r += 2;
    }
  }
  *w = '\0';
}

void sjis_to_euc(char* text) {
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  while (*p != '\0') {
    if (*p < 0x80) { ++p; continue; }
    if (p[1] == '\0') break;  // a lead byte at the end stays
    unsigned int lead = (2u * p[0]) & 0xFF;
    unsigned int trail = p[1];
    unsigned int new_lead, new_trail;
    if (trail >= 0x9F) {
      new_lead = lead > 0x3E ? lead + 0x20 : lead + 0xA0;
      new_trail = trail + 2;
    } else {
      new_lead = lead > 0x3E ? lead + 0x1F : lead + 0x9F;
      new_trail = trail > 0x7E ? trail + 0x60 : trail + 0x61;
    }
    p[0] = static_cast<unsigned char>(new_lead & 0xFF);
    p[1] = static_cast<unsigned char>(new_trail & 0xFF);
    p += 2;
  }
}
