// Names that would pass for a registered one, through the real binary: each
// spelling is typed beside a registered "p01", and ICU says which of them
// read as "p01". A look-alike is refused, by the check that its spelling
// meets first; a name that reads differently still registers.

#include <string>

#include "account_site.h"
#include "support/icu_skeleton.h"

namespace account_test {
namespace {

enum class Answer { registered, looks_taken, has_format, edge_space, has_reference, empty };

const char8_t* message(Answer a) {
  switch (a) {
    case Answer::registered: return u8"登録完了しました";
    case Answer::looks_taken: return u8"よく似た名前のユーザーが既に登録されています";
    case Answer::has_format: return u8"名前に文字の向きを変える記号などの書式文字は使えません";
    case Answer::edge_space: return u8"名前の最初と最後に空白は使えません";
    case Answer::has_reference: return u8"名前の文字は文字参照でなく、そのまま入力してください";
    case Answer::empty: return u8"名前を入力してください";
  }
  return u8"";
}

struct Spelling {
  const char8_t* typed;  // the form's text, references as typed
  const char8_t* shown;  // what a browser shows for it
  Answer answer;
};

// clang-format off
const Spelling SPELLINGS[] = {
    // Named references to format characters.
    {u8"p01&zwj;", u8"p01\u200D", Answer::has_format},
    {u8"p&zwnj;01", u8"p\u200C01", Answer::has_format},
    {u8"p01&ZeroWidthSpace;", u8"p01\u200B", Answer::has_format},
    {u8"p01&NoBreak;", u8"p01\u2060", Answer::has_format},
    {u8"p0&shy;1", u8"p0\u00AD1", Answer::has_format},
    {u8"p0&shy1", u8"p0\u00AD1", Answer::has_format},
    {u8"p01&lrm;", u8"p01\u200E", Answer::has_format},
    {u8"&rlm;p01", u8"\u200Fp01", Answer::has_format},
    {u8"p&InvisibleTimes;01", u8"p\u206201", Answer::has_format},
    {u8"p01&af;", u8"p01\u2061", Answer::has_format},
    // Numeric references to invisible characters that are not format characters.
    {u8"p01&#x34F;", u8"p01\u034F", Answer::looks_taken},
    {u8"p01&#xFE00;", u8"p01\uFE00", Answer::looks_taken},
    {u8"p01&#xFE01;", u8"p01\uFE01", Answer::looks_taken},
    {u8"p01&#xFE02;", u8"p01\uFE02", Answer::looks_taken},
    {u8"p01&#xFE03;", u8"p01\uFE03", Answer::looks_taken},
    {u8"p01&#xFE04;", u8"p01\uFE04", Answer::looks_taken},
    {u8"p01&#xFE05;", u8"p01\uFE05", Answer::looks_taken},
    {u8"p01&#xFE06;", u8"p01\uFE06", Answer::looks_taken},
    {u8"p01&#xFE07;", u8"p01\uFE07", Answer::looks_taken},
    {u8"p01&#xFE08;", u8"p01\uFE08", Answer::looks_taken},
    {u8"p01&#xFE09;", u8"p01\uFE09", Answer::looks_taken},
    {u8"p01&#xFE0A;", u8"p01\uFE0A", Answer::looks_taken},
    {u8"p01&#xFE0B;", u8"p01\uFE0B", Answer::looks_taken},
    {u8"p01&#xFE0C;", u8"p01\uFE0C", Answer::looks_taken},
    {u8"p01&#xFE0D;", u8"p01\uFE0D", Answer::looks_taken},
    {u8"p01&#xFE0E;", u8"p01\uFE0E", Answer::looks_taken},
    {u8"p01&#65039;", u8"p01\uFE0F", Answer::looks_taken},
    {u8"p01&#xE0100;", u8"p01\U000E0100", Answer::looks_taken},
    {u8"&#x115F;p01", u8"\u115Fp01", Answer::looks_taken},
    {u8"p01&#x3164", u8"p01\u3164", Answer::looks_taken},
    {u8"p&#x180B;01", u8"p\u180B01", Answer::looks_taken},
    {u8"p01&#x17B4;", u8"p01\u17B4", Answer::looks_taken},
    // Spaces at either end, of any width and however spelled.
    {u8" p01", u8" p01", Answer::edge_space},
    {u8"p01 ", u8"p01 ", Answer::edge_space},
    {u8"\u3000p01", u8"\u3000p01", Answer::edge_space},
    {u8"p01\u3000", u8"p01\u3000", Answer::edge_space},
    {u8"p01&nbsp;", u8"p01\u00A0", Answer::edge_space},
    {u8"&nbspp01", u8"\u00A0p01", Answer::edge_space},
    {u8"p01&#x2003;", u8"p01\u2003", Answer::edge_space},
    {u8"&emsp13;p01", u8"\u2004p01", Answer::edge_space},
    // The same letters in another script, width or case.
    {u8"р01", u8"р01", Answer::looks_taken},      // Cyrillic er
    {u8"ｐ０１", u8"ｐ０１", Answer::looks_taken},  // full width
    {u8"ｐ01", u8"ｐ01", Answer::looks_taken},
    {u8"P01", u8"P01", Answer::looks_taken},
    {u8"p0l", u8"p0l", Answer::looks_taken},
    {u8"p0１", u8"p0１", Answer::looks_taken},
    {u8"p&#x2080;1", u8"p\u20801", Answer::looks_taken},     // subscript zero
    {u8"&#x1D429;01", u8"\U0001D42901", Answer::looks_taken},  // mathematical bold p
    {u8"&#x3C1;01", u8"\u03C101", Answer::has_reference},     // Greek rho, which EUC-JP holds
    {u8"&pfr;01", u8"\U0001D52D01", Answer::looks_taken},       // a named reference read as a browser does
    // Names that read differently.
    {u8"p02", u8"p02", Answer::registered},
    {u8"q01", u8"q01", Answer::registered},
    {u8"p011", u8"p011", Answer::registered},
    {u8"p 01", u8"p 01", Answer::registered},
    {u8"pO1", u8"pO1", Answer::registered},  // folded to "po1" before the letters are compared
    {u8"p0I", u8"p0I", Answer::registered},
    {u8"p01&#x301;", u8"p01\u0301", Answer::registered},
    {u8"p01&hearts;", u8"p01\u2665", Answer::registered},
    // Nothing left to see.
    {u8"&#x3164;", u8"\u3164", Answer::empty},
    {u8"&#x115F;&#xFE0F;", u8"\u115F\uFE0F", Answer::empty},
};
// clang-format on

class LookAlikeNames : public ::testing::Test {
 protected:
  void SetUp() override { site.create(); }
  std::string answer_to(std::u8string_view typed) const {
    return site.page(AccountSite::registration(euc(typed), 20));
  }
  AccountSite site;
  IcuSkeletons icu;
};

TEST_F(LookAlikeNames, AreRefusedBesideTheRegisteredNameAsIcuReadsThem) {
  ASSERT_TRUE(icu.ok());
  site.register_player("p01", 1);
  const std::string registered = site.data();
  for (const Spelling& s : SPELLINGS) {
    const std::u8string_view typed = s.typed;
    const std::string expected =
        s.answer == Answer::registered ? error_page(message(s.answer)) : error2_page(message(s.answer));
    EXPECT_EQ(answer_to(typed), expected) << as_chars(typed);
    // The oracle: what ICU takes for "p01" is refused, and what it does not
    // is refused only for a space at an end or for showing nothing at all.
    const bool icu_says_alike = icu.confusable(s.shown, u8"p01");
    if (s.answer == Answer::registered || s.answer == Answer::edge_space) {
      EXPECT_FALSE(icu_says_alike) << as_chars(typed);
    } else if (s.answer != Answer::empty) {
      EXPECT_TRUE(icu_says_alike) << as_chars(typed);
    } else {
      EXPECT_TRUE(icu.skeleton(s.shown).empty()) << as_chars(typed);
    }
    site.set_data(registered);
  }
}

// Every name of the roster counts, the administrator's among them, and the
// name that is refused is stored nowhere.
TEST_F(LookAlikeNames, AnyNameOfTheRosterCounts) {
  ASSERT_TRUE(icu.ok());
  for (int i = 1; i <= 4; ++i) site.register_player(numbered("p", i), i);
  const std::string registered = site.data();
  const struct {
    const char8_t *typed, *shown, *like;
  } alikes[] = {
      {u8"Ｐ1", u8"Ｐ1", u8"p1"},
      {u8"p&#x34F;2", u8"p\u034F2", u8"p2"},
      {u8"р3", u8"р3", u8"p3"},
      {u8"P4", u8"P4", u8"p4"},
      {u8"administrator", u8"administrator", u8"Administrator"},
      {u8"Adrninistrator", u8"Adrninistrator", u8"Administrator"},
      {u8"ＡＤＭＩＮＩＳＴＲＡＴＯＲ", u8"ＡＤＭＩＮＩＳＴＲＡＴＯＲ", u8"Administrator"},
  };
  for (const auto& a : alikes) {
    EXPECT_TRUE(icu.confusable(a.shown, a.like)) << as_chars(a.typed);
    EXPECT_EQ(answer_to(a.typed), error2_page(message(Answer::looks_taken))) << as_chars(a.typed);
    EXPECT_EQ(site.data(), registered) << as_chars(a.typed);
  }
  // One that reads as none of them.
  EXPECT_EQ(answer_to(u8"p5"), error_page(message(Answer::registered)));
}

}  // namespace
}  // namespace account_test
