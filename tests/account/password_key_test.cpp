// Passwords under a key written by hand, through the real binary. A
// password byte equal to its key byte scrambles to zero and would cut the
// stored text; such a password is refused wherever one is set, and no
// entered text that a zero would cut logs in.

#include "account_site.h"
#include "running_game.h"

namespace account_test {
namespace {

// Printable, so that ASCII passwords meet it: "abcde5zz" has the key's
// '5' at its sixth byte.
constexpr char ASCII_KEY[] = "0123456789abcdef";
constexpr char8_t UNUSABLE[] = u8"このパスワードは使えません。別のパスワードにしてください。";

void write_ascii_key(const CgiSite& site) {
  std::string hex;
  for (const char* c = ASCII_KEY; *c != '\0'; ++c) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
    hex += byte;
  }
  site.write_file("game.conf", "password_key = " + hex + "\n");
}

// The stored form under ASCII_KEY, up to its first zero.
std::string scrambled_under_ascii_key(const std::string& password) {
  std::string s;
  for (std::size_t i = 0; i < password.size() && i < 16; ++i) {
    const char c = static_cast<char>(password[i] ^ ASCII_KEY[i]);
    if (c == '\0') break;
    s += c;
  }
  return s;
}

std::string admin_password(const AccountSite& site) {
  return slot_text(site.data(), 0, layout::PASSWORD, layout::PASSWORD_SIZE);
}

class HandWrittenKey : public ::testing::Test {
 protected:
  void SetUp() override {
    write_ascii_key(site);
    site.create();
    site.write_file("o_admin_s.html", "form\n");
  }
  Fields edit(const std::string& new_pass, const std::string& pass = "adminpass") const {
    return with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", pass},
                           {"new_pass1", new_pass}, {"new_pass2", new_pass}});
  }
  // Each try with the whole allowance of wrong passwords, which the many
  // wrong ones here would use up.
  bool admin_logs_in(const std::string& pass) const {
    forget_wrong_passwords();
    return site.page({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", pass}}) == "form\n";
  }
  void forget_wrong_passwords() const { site.forget_tries(); }
  AccountSite site;
};

struct PasswordCase {
  std::string pass1, pass2;
  std::u8string message;  // empty: accepted
};

TEST_F(HandWrittenKey, APasswordThatAKeyByteWouldCutIsRefusedWhereverOneIsSet) {
  const PasswordCase cases[] = {
      {"abcde5zz", "abcde5zz", UNUSABLE},
      {"0bcd", "0bcd", UNUSABLE},                          // the first byte
      {"pppppppppppppppf", "pppppppppppppppf", UNUSABLE},  // the sixteenth
      {"abcde5zz", "other", UNUSABLE},                     // before the confirmation
      {"ab5", "ab5", u8"パスワードは４〜１６文字にしてください"},  // after the length
      {"abcdefgh", "abcdefgh", u8""},
  };
  const std::string game = site.data();
  for (const PasswordCase& c : cases) {
    site.set_data(game);
    Fields registration = with(AccountSite::registration("newcomer", 2),
                               {{"pass1", c.pass1}, {"pass2", c.pass2}});
    EXPECT_EQ(site.page(registration),
              c.message.empty() ? error_page(u8"登録完了しました") : error2_page(c.message))
        << "registration " << c.pass1;
    if (!c.message.empty()) {
      EXPECT_EQ(site.data(), game) << "registration " << c.pass1;
    }

    site.set_data(game);
    Fields change = with(edit(c.pass1), {{"new_pass2", c.pass2}});
    std::u8string edit_message = c.message;
    if (!c.message.empty() && c.message != UNUSABLE) edit_message += u8"。";
    EXPECT_EQ(site.page(change),
              edit_message.empty() ? error_page(u8"設定変更しました。") : error2_page(edit_message))
        << "settings " << c.pass1;
    if (!c.message.empty()) {
      EXPECT_EQ(site.data(), game) << "settings " << c.pass1;
    }

    AccountSite fresh;
    write_ascii_key(fresh);
    const CgiResult creation = fresh.request(with(CREATION, {{"pass1", c.pass1}, {"pass2", c.pass2}}));
    if (c.message.empty()) {
      EXPECT_EQ(admin_password(fresh), scrambled_under_ascii_key(c.pass1));
    } else {
      EXPECT_EQ(page_body(creation), error2_page(c.message)) << "creation " << c.pass1;
      EXPECT_FALSE(fresh.exists("data0001.cgi")) << "creation " << c.pass1;
    }
  }
}

// Every stored password is whole, and an entered one counts only whole: a
// key byte in it, with anything after, is no way around the rest.
TEST_F(HandWrittenKey, NeitherAPrefixNorACutPasswordLogsIn) {
  std::string present = "adminpass";
  for (std::size_t length = 4; length < 16; ++length) {
    const std::string pass(length, 'p');
    ASSERT_EQ(site.page(edit(pass, present)), error_page(u8"設定変更しました。")) << length;
    present = pass;
    EXPECT_TRUE(admin_logs_in(pass)) << length;
    EXPECT_FALSE(admin_logs_in(pass.substr(0, length - 1))) << length;
    EXPECT_FALSE(admin_logs_in(pass + ASCII_KEY[length] + "zz")) << length;
  }
  site.register_player("player", 1, "", "pppp");
  make_running(site);
  EXPECT_EQ(site.page(turn("player", std::string("pppp") + ASCII_KEY[4] + "zz")),
            error2_page(u8"パスワードが違います"));
  EXPECT_TRUE(is_move_page(site.page(turn("player", "pppp"))));
}

}  // namespace
}  // namespace account_test
