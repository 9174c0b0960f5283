// Splitting, URL decoding and the field getters: through game.cgi's form
// dump where a client sees them, directly for the getters.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "request/form.h"
#include "support/cgi_runner.h"
#include "support/diagnostic_page.h"

namespace {

struct SplitCase {
  const char* request;
  std::string lines;  // the form dump's lines, names and values escaped
};

// None of these starts with "log" or "mode", so every one gets the form dump.
const SplitCase SPLIT_CASES[] = {
    {"a=1&b", "[a] = [1]<BR>\n"},
    {"=x", "[] = [x]<BR>\n"},
    {"a=&b=2", "[a] = []<BR>\n[b] = [2]<BR>\n"},
    {"a=1=2", "[a] = [1]<BR>\n[] = [2]<BR>\n"},
    {"a&b=1", "[b] = [1]<BR>\n"},              // a segment without '=' gives way
    {"a=1&&b=2&", "[a] = [1]<BR>\n[b] = [2]<BR>\n"},
    {"a=1&b&c=3", "[a] = [1]<BR>\n[c] = [3]<BR>\n"},
    {"==", "[] = []<BR>\n[] = []<BR>\n"},
    {"v=%41%2B+", "[v] = [A+ ]<BR>\n"},
    {"v=%41%2b", "[v] = [A+]<BR>\n"},
    {"v=%G1", "[v] = [\x01]<BR>\n"},
    {"v=%zz%41", "[v] = []<BR>\n"},  // %zz is a NUL byte, which ends the text
    {"v=%", "[v] = [%]<BR>\n"},
    {"v=%4", "[v] = [%4]<BR>\n"},
    {"v=a%&w=%", "[v] = [a%]<BR>\n[w] = [%]<BR>\n"},
    {"v=%%41", "[v] = [\x04" "1]<BR>\n"},       // "%%4" is one escape
    {"v=a%26b%3Dc", "[v] = [a&amp;b=c]<BR>\n"},  // escaped & and = never split
    {"n%3Dx+y=1", "[n=x y] = [1]<BR>\n"},
    {"v=%82%A0", "[v] = [\xA4\xA2]<BR>\n"},                       // Shift_JIS
    // The first and last lead bytes below the EUC-JP range, each before a
    // trail byte that EUC-JP would take as well.
    {"x=%81%A1", "[x] = [\xA2\xA3]<BR>\n"},
    {"x=%9F%A1", "[x] = [\xDE\xA3]<BR>\n"},
    {"v=%1B%24B%24%22%1B%28B", "[v] = [\xA4\xA2]<BR>\n"},         // ISO-2022-JP
    {"v=%A4%A2", "[v] = [\xA4\xA2]<BR>\n"},                       // EUC-JP stays
    {"v=%8E%C3%8E%BD%8E%C4", "[v] = [\x8E\xC3\x8E\xBD\x8E\xC4]<BR>\n"},  // half-width too
    {"%82%A0=%1B%24B%24%22%1B%28B", "[\xA4\xA2] = [\xA4\xA2]<BR>\n"},  // each text alone
    {"s=%82%A0&e=%A4%A2", "[s] = [\xA4\xA2]<BR>\n[e] = [\xA4\xA2]<BR>\n"},
};

TEST(FormInput, SplitsAndDecodesGetAndPostAlike) {
  CgiSite site;
  for (const SplitCase& c : SPLIT_CASES) {
    const std::string expected = form_dump(c.lines);
    EXPECT_EQ(site.get(c.request).out, expected) << "GET " << c.request;
    EXPECT_EQ(site.post(c.request).out, expected) << "POST " << c.request;
  }
}

// A request decoded into the process-wide fields, as read_form leaves them.
class Getters : public ::testing::Test {
 protected:
  void decode(const std::string& request) {
    text_.assign(request.begin(), request.end());
    text_.push_back('\0');
    form_field_count = split_form(text_.data(), &form_fields);
  }
  void clear() {
    std::free(form_fields);
    form_fields = nullptr;
    form_field_count = 0;
  }
  void TearDown() override { clear(); }
  std::vector<char> text_;
};

TEST_F(Getters, FirstFieldOfANameWins) {
  decode("a=7&b=x&a=8.5&A=9");
  EXPECT_EQ(form_int("a"), 7);
  EXPECT_EQ(form_real("a"), 7.0);
  EXPECT_STREQ(form_text("a"), "7");
  EXPECT_EQ(form_text("a"), form_fields[0].value);  // the value itself, not a copy
  EXPECT_EQ(form_int("A"), 9);                        // names compare case-sensitively
  EXPECT_EQ(form_text("b"), form_fields[1].value);
}

TEST_F(Getters, MissingNamesGiveZeroAndNone) {
  decode("a=1&bb=2");
  EXPECT_EQ(form_int("b"), 0);
  EXPECT_EQ(form_real("b"), 0.0);
  EXPECT_EQ(form_text("b"), nullptr);
  EXPECT_EQ(form_text(""), nullptr);
  EXPECT_EQ(form_text("a="), nullptr);
}

TEST_F(Getters, IntegersReadLikeStrtolClampedTo32Bits) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"12abc", 12},        {"", 0},
      {"abc", 0},           {"%2B7", 7},
      {"%2B-7", 0},         {"%20%09-42x", -42},
      {"0x1A", 0},          {"007", 7},
      {"2147483647", INT_MAX},  {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
      {"4294967297", INT_MAX},  {"99999999999999999999999999", INT_MAX},
      {"-99999999999999999999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    decode(std::string("n=") + c.value);
    EXPECT_EQ(form_int("n"), c.expected) << c.value;
    clear();
  }
}

TEST_F(Getters, RealsReadLikeStrtodWithAFullStop) {
  const struct {
    const char* value;
    double expected;
  } cases[] = {
      {"1.5", 1.5}, {"+2.5e1x", 25.0}, {"-0.25", -0.25}, {"1,5", 1.0},
      {".5", 0.5},  {"abc", 0.0},      {"", 0.0},        {"%2012", 12.0},
  };
  for (const auto& c : cases) {
    decode(std::string("r=") + c.value);
    EXPECT_EQ(form_real("r"), c.expected) << c.value;
    clear();
  }
}

TEST_F(Getters, FieldCountIsTheNumberOfEquals) {
  decode("a=1=2&b&=&c==");
  EXPECT_EQ(form_field_count, 5);
  for (int i = 0; i < form_field_count; ++i) {
    ASSERT_NE(form_fields[i].name, nullptr);
    ASSERT_NE(form_fields[i].value, nullptr);
  }
  EXPECT_STREQ(form_fields[0].name, "a");
  EXPECT_STREQ(form_fields[1].name, "");
  EXPECT_STREQ(form_fields[1].value, "2");
  EXPECT_STREQ(form_fields[2].name, "");  // "b" gave way to the empty name after it
  EXPECT_STREQ(form_fields[2].value, "");
  EXPECT_STREQ(form_fields[3].name, "c");
  EXPECT_STREQ(form_fields[4].name, "");
  EXPECT_STREQ(form_fields[4].value, "");
}

// Exactly-sized heap copies, so that the sanitizer build sees any access
// beyond a text's terminator.
std::unique_ptr<char[]> exact_copy(const std::string& s) {
  auto p = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

TEST(FormInput, UrlDecodeStaysInsideItsText) {
  const char* const texts[] = {"%", "%4", "a%", "a%4", "%%", "%%%", "+%", "%41%", "%4%"};
  for (const char* t : texts) {
    auto buf = exact_copy(t);
    url_decode(buf.get());
    EXPECT_LE(std::strlen(buf.get()), std::strlen(t)) << t;
  }
  auto buf = exact_copy("%4");
  url_decode(buf.get());
  EXPECT_STREQ(buf.get(), "%4");
}

// Separators after the last '=' start no field: the field array, exactly
// one per '=', is never written past (the sanitizer build sees it if it is).
TEST(FormInput, SeparatorsAfterTheLastFieldStayInsideTheFieldArray) {
  struct Case {
    const char* text;
    int count;
    const char* last_value;
  };
  const Case cases[] = {
      {"a=1&", 1, "1"}, {"a=1&&&", 1, "1"}, {"a=1&b", 1, "1"}, {"a=&", 1, ""},
      {"=&", 1, ""},    {"a=1&b=2&", 2, "2"}, {"a=1&b=2&c&d", 2, "2"},
  };
  for (const Case& c : cases) {
    auto buf = exact_copy(c.text);
    FormField* fields = nullptr;
    ASSERT_EQ(split_form(buf.get(), &fields), c.count) << c.text;
    EXPECT_STREQ(fields[c.count - 1].value, c.last_value) << c.text;
    std::free(fields);
  }
}

TEST(FormInput, RandomRequestsNeverGrowOrEscapeTheBuffer) {
  const char alphabet[] = {'=', '&', '%', '+', 'A', '4', 'f', 'G', '\x1b', '$', '(', 'B',
                           '@', 'J', 'I', '\x0e', '\x0f', '\x80', '\x82', '\x9f', '\xa0',
                           '\xa4', '\xe0', '\xf0', '\xfe', '\xff', ' '};
  std::mt19937 rng(2024);
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 64, ' ');
    for (char& c : text) c = alphabet[rng() % sizeof alphabet];
    std::size_t equals = 0;
    for (char c : text) equals += c == '=';
    auto buf = exact_copy(text);
    FormField* fields = nullptr;
    int count = split_form(buf.get(), &fields);
    EXPECT_EQ(static_cast<std::size_t>(count), equals) << text;
    for (int i = 0; i < count; ++i) {
      // Every name and value lies inside the buffer.
      EXPECT_GE(fields[i].name, buf.get());
      EXPECT_LE(fields[i].value + std::strlen(fields[i].value), buf.get() + text.size());
    }
    std::free(fields);
  }
}

// A value's size counts the NULs that decoding makes inside it, so that a
// password can be taken whole; its C text ends at the first of them.
TEST(FormInput, AValueKeepsItsWholeDecodedSize) {
  struct Case {
    const char* text;
    std::string value;  // the whole decoded value
  };
  const Case cases[] = {
      {"a=abc", "abc"},
      {"a=", ""},
      {"a=ab%00cd", std::string("ab\0cd", 5)},
      {"a=%00", std::string(1, '\0')},
      {"a=abc\x81\xfe", std::string("abc\xa2\0", 5)},        // Shift_JIS: a pair ending in NUL
      {"a=\xf0\x9f" "b", std::string("\0\xa1" "b", 3)},        // ... or starting with one
      {"a=%1B%24B%24%22%1B%28B", "\xa4\xa2"},                // ISO-2022-JP: shorter, no NUL
      {"a=%82%A0%00x", std::string("\x82\xa0\0x", 4)},       // a NUL first: left unconverted
  };
  for (const Case& c : cases) {
    auto buf = exact_copy(c.text);
    FormField* fields = nullptr;
    ASSERT_EQ(split_form(buf.get(), &fields), 1) << c.text;
    EXPECT_EQ(std::string(fields[0].value, fields[0].value_size), c.value) << c.text;
    EXPECT_EQ(std::strlen(fields[0].value), c.value.find('\0') == std::string::npos
                                                 ? c.value.size()
                                                 : c.value.find('\0'))
        << c.text;
    std::free(fields);
  }
}

TEST(FormInput, MegabytesOfQueryWithHundredsOfThousandsOfFields) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "k=%82%A0%1B%24B&";
  text += "%";
  auto buf = exact_copy(text);
  FormField* fields = nullptr;
  ASSERT_EQ(split_form(buf.get(), &fields), 200000);
  EXPECT_STREQ(fields[199999].name, "k");
  EXPECT_STREQ(fields[199999].value, "\xA4\xA2\x1B$B");
  std::free(fields);
}

}  // namespace
