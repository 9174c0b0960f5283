// A password is taken whole. The pages that check one compare every byte
// that was entered, and the pages that set one refuse a password that
// decoding left holding a NUL (%00, or the Shift_JIS pair 81 FE, whose
// EUC-JP form ends in one): only the bytes before it would be stored, and
// an entry would be checked by them alone.

#include <string>

#include "account_site.h"
#include "running_game.h"

namespace account_test {
namespace {

const std::string ADMIN_PASS = "sixteen-byte-pwd";  // the longest a password can be
const std::string NUL_JUNK("\0junk", 5);

class PasswordEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create({{"pass1", ADMIN_PASS}, {"pass2", ADMIN_PASS}});
    site.write_file("o_admin_s.html", "form\n");
    site.register_player("player", 1, "", "pppp");
    site.register_player("euc", 2, "", "abc\xa2");  // what the pair 81 FE converts to, before its NUL
    make_running(site);
    game = site.data();
  }
  AccountSite site;
  std::string game;
};

TEST_F(PasswordEntry, EveryEnteredByteIsCompared) {
  struct Case {
    const char* what;
    std::string name;  // empty: the administrator
    std::string entered;
    bool right;
  };
  const Case cases[] = {
      {"the password", "", ADMIN_PASS, true},
      {"and zzz", "", ADMIN_PASS + "zzz", false},
      {"and 100 bytes more", "", ADMIN_PASS + std::string(100, 'z'), false},
      {"and %00junk", "", ADMIN_PASS + NUL_JUNK, false},
      {"its first 15 bytes", "", ADMIN_PASS.substr(0, 15), false},
      {"a player's password", "player", "pppp", true},
      {"a player's and %00junk", "player", "pppp" + NUL_JUNK, false},
      {"a player's and %00", "player", std::string("pppp\0", 5), false},
      {"an EUC-JP byte", "euc", "abc\xa2", true},
      {"the Shift_JIS pair that converts to it and a NUL", "euc", "abc\x81\xfe", false},
  };
  for (const Case& c : cases) {
    if (c.name.empty()) {
      site.set_data(game);
      site.forget_tries();
      EXPECT_EQ(site.page({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", c.entered}}),
                c.right ? "form\n" : error2_page(u8"管理人のパスワードが違います。"))
          << "admin_s, " << c.what;
      site.set_data(game);
      site.forget_tries();
      EXPECT_EQ(site.page(with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", c.entered}})),
                c.right ? error_page(u8"設定変更しました。")
                        : error2_page(u8"管理人のパスワードが違います。"))
          << "edit, " << c.what;
    } else {
      site.set_data(game);
      site.forget_tries();
      const std::string page = site.page(turn(c.name, c.entered));
      if (c.right) {
        EXPECT_TRUE(is_move_page(page)) << c.what << ": " << page;
      } else {
        EXPECT_EQ(page, error2_page(u8"パスワードが違います")) << c.what;
      }
    }
  }
}

TEST_F(PasswordEntry, APasswordHoldingANulIsRefusedWhereOneIsSet) {
  struct Case {
    const char* what;
    std::string password;
  };
  const Case cases[] = {
      {"%00 inside", std::string("abcd\0efg", 8)},
      {"%00 at the end", std::string("abcde\0", 6)},
      {"the Shift_JIS pair 81 FE", "abc\x81\xfe"},
  };
  const std::u8string refused = u8"パスワードに改行などの制御文字は使えません";
  for (const Case& c : cases) {
    site.set_data(game);
    EXPECT_EQ(site.page(with(AccountSite::registration("newcomer", 3),
                             {{"pass1", c.password}, {"pass2", c.password}})),
              error2_page(refused))
        << "registration, " << c.what;
    EXPECT_EQ(site.data(), game) << "registration, " << c.what;

    EXPECT_EQ(site.page(with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", ADMIN_PASS},
                                        {"new_pass1", c.password}, {"new_pass2", c.password}})),
              error2_page(refused + u8"。"))
        << "settings, " << c.what;
    EXPECT_EQ(site.data(), game) << "settings, " << c.what;

    AccountSite fresh;
    EXPECT_EQ(fresh.page(with(CREATION, {{"pass1", c.password}, {"pass2", c.password}})),
              error2_page(refused))
        << "creation, " << c.what;
    EXPECT_FALSE(fresh.exists("data0001.cgi")) << "creation, " << c.what;
  }
}

}  // namespace
}  // namespace account_test
