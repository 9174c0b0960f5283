// A player's text for a page: a well-formed numeric character reference of a
// printable code point, or a named one that a browser reads, is kept,
// everything else escaped as html_txt does.

#include "page/html_escape.h"
#include "page/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What a writer of the page (out_player_text, out_html_txt, ...) writes for `text`.
std::string written(void (*writer)(std::string_view), std::string_view text) {
  page_output::buffered = 0;
  writer(text);
  std::string s(page_output::buffer, page_output::buffered);
  page_output::buffered = 0;
  return s;
}

TEST(HtmlPlayerText, KeepsWellFormedReferencesAndEscapesTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"\xa4\xe6\xa4\xad&#128512;", "\xa4\xe6\xa4\xad&#128512;"},  // ゆき and an emoji
      {"&#x1F600;", "&#x1F600;"},
      {"&#X1f600;", "&#X1f600;"},
      {"&#0065;&#x000041;", "&#0065;&#x000041;"},  // leading zeros
      {"&#1114111;", "&#1114111;"},                // U+10FFFF, the last code point
      {"&#160;&#xA0;&#32;&#x7E;", "&#160;&#xA0;&#32;&#x7E;"},
      {"&#60;script&#62;", "&#60;script&#62;"},    // shows as text, opens no tag
      {"&#xD7FF;&#xE000;", "&#xD7FF;&#xE000;"},
      {"a&#38;&#38;b", "a&#38;&#38;b"},
      // Malformed, or no character to show: escaped as before.
      {"&#;", "&amp;#;"},
      {"&#x;", "&amp;#x;"},
      {"&#12", "&amp;#12"},
      {"&#12 ;", "&amp;#12 ;"},
      {"&#1114112;", "&amp;#1114112;"},            // above U+10FFFF
      {"&#99999999999999999999;", "&amp;#99999999999999999999;"},
      {"&#x110000;", "&amp;#x110000;"},
      {"&#xD800;", "&amp;#xD800;"},                // surrogates
      {"&#57343;", "&amp;#57343;"},
      {"&#0;", "&amp;#0;"},
      {"&#x0;", "&amp;#x0;"},
      {"&#7;", "&amp;#7;"},                        // C0
      {"&#9;&#10;&#x1F;", "&amp;#9;&amp;#10;&amp;#x1F;"},
      {"&#x7f;", "&amp;#x7f;"},                    // DEL
      {"&#128;", "&amp;#128;"},                    // C1
      {"&#x9F;", "&amp;#x9F;"},
      {"&#65a;", "&amp;#65a;"},
      {"&#x41g;", "&amp;#x41g;"},
      {"&#xx41;", "&amp;#xx41;"},
      {"&#-65;", "&amp;#-65;"},
      {"& #65;", "&amp; #65;"},
      // Named references as a browser reads them: with their ';', or bare
      // for the older names; one to a control stays text.
      {"&amp;", "&amp;"},
      {"&lt;b&gt;", "&lt;b&gt;"},
      {"&nbsp", "&nbsp"},
      {"&notit;", "&notit;"},
      {"&hearts;&NotEqualTilde;", "&hearts;&NotEqualTilde;"},
      {"&hearts", "&amp;hearts"},
      {"&Hearts;", "&amp;Hearts;"},
      {"&bogus;", "&amp;bogus;"},
      {"&Tab;&NewLine;", "&amp;Tab;&amp;NewLine;"},
      {"&;", "&amp;;"},
      {"<b>\"'&", "&lt;b&gt;&quot;&#39;&amp;"},
      {"&&#65;", "&amp;&#65;"},
      {"&#&#65;", "&amp;#&#65;"},
      {"&#65;;", "&#65;;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_player_text(c.in), c.out) << c.in;
    EXPECT_EQ(written(out_player_text, c.in), c.out) << c.in;
  }
}

// The code points around every border of what is kept, in both forms.
TEST(HtmlPlayerText, KeepsExactlyThePrintableCodePoints) {
  const struct {
    unsigned code_point;
    bool kept;
  } borders[] = {{0x0, false},     {0x1, false},    {0x1F, false},     {0x20, true},
                 {0x7E, true},     {0x7F, false},   {0x80, false},     {0x9F, false},
                 {0xA0, true},     {0xD7FF, true},  {0xD800, false},   {0xDFFF, false},
                 {0xE000, true},   {0xFFFD, true},  {0x10FFFF, true},  {0x110000, false}};
  for (const auto& b : borders) {
    char decimal[32], hex[32];
    std::snprintf(decimal, sizeof decimal, "&#%u;", b.code_point);
    std::snprintf(hex, sizeof hex, "&#x%X;", b.code_point);
    for (const std::string reference : {decimal, hex}) {
      EXPECT_EQ(html_player_text(reference), b.kept ? reference : html_txt(reference)) << reference;
    }
  }
}

// Without a reference that is kept, the text comes out exactly as html_txt
// has it: every byte, EUC-JP and controls included.
TEST(HtmlPlayerText, AnyOtherTextIsEscapedAsHtmlTxtDoes) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(html_player_text(all), html_txt(all));
  EXPECT_EQ(html_player_text(all + "&#" + all), html_txt(all + "&#" + all));
  EXPECT_EQ(written(out_player_text, all + "&#65;" + all), html_txt(all) + "&#65;" + html_txt(all));
  for (auto writer : {out_html_txt, out_html_attr})
    EXPECT_EQ(written(writer, all + "&#65;" + all), html_txt(all + "&#65;" + all));
}

}  // namespace
