#include "account/mail_jis.h"

namespace {

constexpr std::string_view TO_JIS_X_0208 = "\x1B$B";
constexpr std::string_view TO_ASCII = "\x1B(B";

enum class Mode { ASCII, TWO_BYTE };

// The JIS X 0208 pair of a half-width katakana given by its second byte, or
// nullptr for a byte that names none. The 7-bit form 0x21..0x5F is taken too.
const uint8_t* halfwidth_kana(uint8_t c) {
  if (c >= 0x21 && c <= 0x5F) return halfwidth_kana_table[c - 0x21];
  if (c >= 0xA1 && c <= 0xDF) return halfwidth_kana_table[c - 0xA1];
  return nullptr;
}

struct JisWriter {
  std::string out;
  Mode mode = Mode::ASCII;

  void enter(Mode wanted) {
    if (mode == wanted) return;
    out += wanted == Mode::TWO_BYTE ? TO_JIS_X_0208 : TO_ASCII;
    mode = wanted;
  }
  void pair(uint8_t first, uint8_t second) {
    out += static_cast<char>(first & 0x7F);
    out += static_cast<char>(second & 0x7F);
  }
  // One two-byte EUC-JP character, or a half-width katakana after 0x8E.
  void character(uint8_t first, uint8_t second) {
    const uint8_t* kana = first == 0x8E ? halfwidth_kana(second) : nullptr;
    if (first == 0x8E && kana == nullptr) {
      // Not a katakana: a '?' framed in ASCII keeps the two-byte text that
      // follows aligned for the reader.
      enter(Mode::ASCII);
      out += '?';
      return;
    }
    enter(Mode::TWO_BYTE);
    if (kana != nullptr)
      pair(kana[0], kana[1]);
    else
      pair(first, second);
  }
};

}  // namespace

// Half-width katakana 0xA1..0xDF: the full-width character of the same
// reading; the sound marks stay separate characters.
const uint8_t halfwidth_kana_table[63][2] = {
    {0x21, 0x23}, {0x21, 0x56}, {0x21, 0x57}, {0x21, 0x22}, {0x21, 0x26}, {0x25, 0x72},
    {0x25, 0x21}, {0x25, 0x23}, {0x25, 0x25}, {0x25, 0x27}, {0x25, 0x29}, {0x25, 0x63},
    {0x25, 0x65}, {0x25, 0x67}, {0x25, 0x43}, {0x21, 0x3C}, {0x25, 0x22}, {0x25, 0x24},
    {0x25, 0x26}, {0x25, 0x28}, {0x25, 0x2A}, {0x25, 0x2B}, {0x25, 0x2D}, {0x25, 0x2F},
    {0x25, 0x31}, {0x25, 0x33}, {0x25, 0x35}, {0x25, 0x37}, {0x25, 0x39}, {0x25, 0x3B},
    {0x25, 0x3D}, {0x25, 0x3F}, {0x25, 0x41}, {0x25, 0x44}, {0x25, 0x46}, {0x25, 0x48},
    {0x25, 0x4A}, {0x25, 0x4B}, {0x25, 0x4C}, {0x25, 0x4D}, {0x25, 0x4E}, {0x25, 0x4F},
    {0x25, 0x52}, {0x25, 0x55}, {0x25, 0x58}, {0x25, 0x5B}, {0x25, 0x5E}, {0x25, 0x5F},
    {0x25, 0x60}, {0x25, 0x61}, {0x25, 0x62}, {0x25, 0x64}, {0x25, 0x66}, {0x25, 0x68},
    {0x25, 0x69}, {0x25, 0x6A}, {0x25, 0x6B}, {0x25, 0x6C}, {0x25, 0x6D}, {0x25, 0x6F},
    {0x25, 0x73}, {0x21, 0x2B}, {0x21, 0x2C},
};

std::string euc_to_jis(std::string_view in) {
  // The text ends at its first NUL, as the stored texts do.
  in = in.substr(0, in.find('\0'));
  JisWriter w;
  w.out.reserve(in.size() * 3 + 4);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<uint8_t>(in[i]);
    if (c < 0x80) {
      w.enter(Mode::ASCII);
      w.out += static_cast<char>(c);
      continue;
    }
    if (i + 1 == in.size()) {
      w.enter(Mode::TWO_BYTE);  // a lone first byte at the end is dropped
      break;
    }
    w.character(c, static_cast<uint8_t>(in[++i]));
  }
  w.enter(Mode::ASCII);
  return w.out;
}
