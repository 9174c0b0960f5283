#include "account/mail_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Header fields that a damaged or hostile text could turn into extra lines.
TEST(MailHeader, NoFieldBreaksALineOrAddsAControlByte) {
  const std::string fields[] = {
      "\x8a\x8a",          // lead bytes whose 7-bit form is a line feed
      "\x8f\xb0\xa1",      // a three-byte JIS X 0212 character
      "a\r\nBcc: x@y.z",   // a line break typed into the text
      "\x8e\x21\x8e",      // half-width kana markers without their kana
      "\xa4\xa2\xa4",      // a whole character and a lone lead byte
  };
  for (const std::string& f : fields) {
    MailHeader h;
    h.to = h.cc = h.from_address = h.return_path = h.errors_to = f;
    h.subject = h.from_name = f;
    std::string lines = mail_header_lines(h);
    int line_ends = 0;
    for (char c : lines) {
      unsigned char b = static_cast<unsigned char>(c);
      if (c == '\n') ++line_ends;
      else EXPECT_TRUE(b >= 0x20 || b == 0x1B) << "control byte " << int(b) << " for field " << f;
    }
    EXPECT_EQ(line_ends, 10) << f;  // nine header lines and the empty line
  }
}

TEST(MailHeader, WholeJapaneseCharactersStayInTheSubject) {
  MailHeader h;
  h.subject = "\xa4\xa2\x8e\xb1";  // あ and a half-width ア
  std::string lines = mail_header_lines(h);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Subject: \x1b$B$\"%\"\x1b(B");
}

}  // namespace
