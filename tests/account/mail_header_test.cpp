// The mail's header lines from fields of any bytes: each field stays on its
// own line, and the converted texts add no byte below 0x20 but their escapes.

#include <gtest/gtest.h>

#include <string>

#include "account/mail_header.h"
#include "support/japanese_text.h"

namespace {

std::string subject_line(const std::string& subject) {
  MailHeader h;
  h.subject = subject;
  std::string lines = mail_header_lines(h);
  return lines.substr(0, lines.find('\n') + 1);
}

TEST(MailHeader, ConvertedTextsStayOnTheirLine) {
  struct Case {
    const char* what;
    std::string subject;
    std::string line;
  } cases[] = {
      {"Japanese text", euc(u8"パスワードの御連絡です"), "Subject: " + jis(u8"パスワードの御連絡です") + "\n"},
      {"a pair that would convert to two line feeds", "\x8a\x8a", "Subject: \n"},
      // Its first pair goes; the lone last byte is dropped as the converter drops it.
      {"a JIS X 0212 character, whose lead would convert to SI", "\x8f\xb0\xa1",
       "Subject: \x1b$B\x1b(B\n"},
      {"a control trail byte between two characters",
       euc(u8"あ") + "\xa4\x8d" + euc(u8"い"), "Subject: " + jis(u8"あい") + "\n"},
      {"a control lead byte before ASCII", "\x9bx", "Subject: \n"},
      {"line breaks in the text", "a\r\nb", "Subject: ab\n"},
      {"half-width katakana", "\x8e\xb1", "Subject: " + jis(u8"ア") + "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(subject_line(c.subject), c.line) << c.what;
}

TEST(MailHeader, AnyFieldBytesGiveNineLinesAndTheEmptyLine) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  MailHeader h{every_byte, every_byte, every_byte, every_byte, every_byte, every_byte, every_byte};
  const std::string lines = mail_header_lines(h);
  std::size_t line_ends = 0;
  for (char c : lines) {
    line_ends += c == '\n';
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\x1b') << int(c);
  }
  EXPECT_EQ(line_ends, 10u);
  EXPECT_EQ(lines.substr(lines.size() - 2), "\n\n");
}

}  // namespace
