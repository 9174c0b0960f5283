// Control bytes and format characters in the texts that are stored and
// shown to others, through the real binary: names, mail and home page
// addresses, passwords and move comments are refused with their own message,
// each checked right after the length (and before the syntax) of its field.
// A name also has one spelling: a character reference to a character that
// EUC-JP holds is refused, as is a name that only looks like another.

#include "account_site.h"
#include "running_game.h"

namespace account_test {
namespace {

// Which request a case sends. base() supplies the valid fields for it and accepted() knows its
// success page, so a new value needs a branch in both: without one, base() gives no fields and
// accepted() answers false.
enum class Form { registration, creation, settings, turn };

// One request with its expected answer. The changes are laid over base(form) by with(), so they
// hold only what differs from a valid request. They must not be empty, because the test labels
// each case with the first of them.
struct ControlCase {
  Form form;
  Fields changes;
  std::u8string message;  // empty: accepted
};

// The expected messages are UTF-8 here and go through euc() in error2_page() before they are
// compared. They are written as the registration, creation and turn pages show them; for the
// settings form the test adds a closing "。".
constexpr char8_t NAME[] = u8"名前に改行などの制御文字は使えません";
constexpr char8_t MAIL[] = u8"メールアドレスに改行などの制御文字は使えません";
constexpr char8_t HP[] = u8"ホームページのアドレスに改行などの制御文字は使えません";
constexpr char8_t PASS[] = u8"パスワードに改行などの制御文字は使えません";
constexpr char8_t COMMENT[] = u8"コメントに改行などの制御文字は使えません";
constexpr char8_t NAME_FORMAT[] = u8"名前に文字の向きを変える記号などの書式文字は使えません";
constexpr char8_t MAIL_FORMAT[] = u8"メールアドレスに文字の向きを変える記号などの書式文字は使えません";
constexpr char8_t HP_FORMAT[] = u8"ホームページのアドレスに文字の向きを変える記号などの書式文字は使えません";
constexpr char8_t COMMENT_FORMAT[] = u8"コメントに文字の向きを変える記号などの書式文字は使えません";
constexpr char8_t NAME_REFERENCE[] = u8"名前の文字は文字参照でなく、そのまま入力してください";

// In EUC-JP each of these characters is two bytes with the high bit set. The cases that use them
// are accepted, which shows that such bytes are not taken for control bytes. Both strings must
// stay above CASES, whose initializer copies them.
const std::string TESUTO = euc(u8"テスト");
const std::string GANBARU = euc(u8"ガンバル");

// Many rows carry a second fault to pin the order of the checks. A name of 32 letters plus a
// newline is 33 bytes and gets the length message, while "x\n" with icon 0 gets the name's
// message, not the icon's. "abc\x01" is long enough at 4 bytes, so its control byte is reported
// before the differing confirmation. When adding a row, note that a hex escape runs on through
// following hex digits: "\x01pass" ends at the p, but "\x01b" would be one character.
const ControlCase CASES[] = {
    {Form::registration, {{"name", "x\r\nSubject: hi"}}, NAME},
    {Form::registration, {{"name", "alice\x01"}}, NAME},
    {Form::registration, {{"name", "p01\x7f"}}, NAME},
    {Form::registration, {{"name", "tab\tname"}}, NAME},
    {Form::registration, {{"name", "x\x1f"}}, NAME},
    {Form::registration, {{"name", "x\n"}, {"icon", "0"}}, NAME},
    {Form::registration, {{"name", std::string(32, 'n') + "\n"}}, u8"名前が長すぎます"},
    {Form::registration, {{"name", "<b>\n"}}, u8"名前にタグは使えません"},
    {Form::registration, {{"name", TESUTO}}, u8""},
    {Form::registration, {{"name", "a ~ b"}}, u8""},
    {Form::registration, {{"mail", "new@example.jp\r\nBcc: v@example.jp"}}, MAIL},
    {Form::registration, {{"mail", "new@example.jp\x7f"}, {"pass1", "x"}}, MAIL},
    {Form::registration, {{"mail", std::string(48, 'm') + "\n"}}, u8"メールアドレスが長すぎます"},
    {Form::registration, {{"pass1", "pwm1\n.\nX-Evil: y"}, {"pass2", "pwm1\n.\nX-Evil: y"}}, PASS},
    {Form::registration, {{"pass1", "abc\x01"}, {"pass2", "other"}}, PASS},
    {Form::registration, {{"pass1", "ab\n"}}, u8"パスワードは４〜１６文字にしてください"},
    {Form::creation, {{"hp", "http://a.example/\r\nX: y"}}, HP},
    {Form::creation, {{"hp", "http://a.example/\x7f"}, {"mail", "bad"}}, HP},
    {Form::creation, {{"hp", std::string(64, 'h') + "\n"}}, u8"ホームページのアドレスが長すぎます"},
    {Form::creation, {{"mail", "admin@example.jp\n"}}, MAIL},
    {Form::creation, {{"pass1", "admin\tpass"}, {"pass2", "admin\tpass"}}, PASS},
    {Form::creation, {{"hp", "http://example.jp/" + TESUTO}}, u8""},
    {Form::settings, {{"hp", "http://a.example/\n"}}, HP},
    {Form::settings, {{"mail", "admin@example.jp\r\nBcc: v@example.jp"}}, MAIL},
    {Form::settings, {{"new_pass1", "new\x01pass"}, {"new_pass2", "new\x01pass"}}, PASS},
    {Form::settings, {{"hp", "http://example.jp/" + TESUTO}}, u8""},
    {Form::turn, {{"coment", "x\n" + euc(u8"ゲーム終了。")}}, COMMENT},
    {Form::turn, {{"coment", "a\x7f"}}, COMMENT},
    {Form::turn, {{"coment", "\n<b>"}}, COMMENT},
    {Form::turn, {{"coment", std::string(30, 'c') + "\n"}}, u8"コメントが長すぎます。"},
    {Form::turn, {{"coment", GANBARU}}, u8""},
    // Format characters arrive only as references: EUC-JP holds none.
    {Form::registration, {{"name", "&#8238;evil"}}, NAME_FORMAT},
    {Form::registration, {{"name", "a&#x202A;b"}, {"icon", "0"}}, NAME_FORMAT},
    {Form::registration, {{"name", "a&#x2066"}}, NAME_FORMAT},
    {Form::registration, {{"name", "zero&#x200B;width"}}, NAME_FORMAT},
    {Form::registration, {{"name", "&#xFEFF;bom"}}, NAME_FORMAT},
    {Form::registration, {{"name", "&#1564;"}}, NAME_FORMAT},
    {Form::registration, {{"name", "x&#8288;"}}, NAME_FORMAT},
    {Form::registration, {{"mail", "a&#8238;@example.jp"}}, MAIL_FORMAT},
    {Form::creation, {{"hp", "http://example.jp/&#x202E;"}, {"mail", "bad"}}, HP_FORMAT},
    {Form::settings, {{"hp", "http://example.jp/&#8207;"}}, HP_FORMAT},
    {Form::settings, {{"mail", "admin&#x2069;@example.jp"}}, MAIL_FORMAT},
    {Form::turn, {{"coment", "&#8238;" + GANBARU}}, COMMENT_FORMAT},
    {Form::turn, {{"coment", "x&#x2067;y"}}, COMMENT_FORMAT},
    {Form::turn, {{"coment", "&#65;&#128512;"}}, u8""},
    // One spelling per name: "player" is registered, "Alice" is not.
    {Form::registration, {{"name", "&#112;layer"}}, NAME_REFERENCE},
    {Form::registration, {{"name", "&#65;lice"}}, NAME_REFERENCE},
    {Form::registration, {{"name", "&#65lice"}, {"icon", "0"}}, NAME_REFERENCE},
    {Form::registration, {{"name", "&#x41;lice"}}, NAME_REFERENCE},
    {Form::registration, {{"name", "&#12354;"}}, NAME_REFERENCE},   // あ
    {Form::registration, {{"name", "&#xFF71;"}}, NAME_REFERENCE},   // half-width ｱ
    {Form::registration, {{"name", "&#9312;"}}, NAME_REFERENCE},    // ①, NEC row 13
    {Form::registration, {{"name", "&#65374;"}}, NAME_REFERENCE},   // ～
    {Form::registration, {{"name", "a&#38;b"}}, NAME_REFERENCE},    // &
    {Form::registration, {{"name", "&#60;b&#62;"}}, NAME_REFERENCE},
    {Form::registration, {{"name", euc(u8"ゆき") + "&#128512;"}}, u8""},
    {Form::registration, {{"name", "&#x1F600;"}}, u8""},
    {Form::registration, {{"name", "&amp;#65;"}}, NAME_REFERENCE},  // "&amp;" is "&"
};

// One site serves the whole table, so the test itself must undo what each case leaves behind.
class ControlBytes : public ::testing::Test {
 protected:
  // The game has to exist before a player can register in it, and the turn cases need both that
  // player and a running game. An ASSERT that fails inside create() leaves only create(), so the
  // later steps still run, but googletest then skips the test body.
  void SetUp() override {
    site.create();
    site.register_player("player", 1);
    make_running(site);
  }
  // A request that would be accepted as it stands, so that a refusal comes from the case's changes
  // alone. The newcomer's name and icon differ from those of the player registered in SetUp().
  static Fields base(Form form) {
    switch (form) {
      case Form::registration: return AccountSite::registration("newcomer", 2, "new@example.jp");
      case Form::creation: return CREATION;
      // The creation fields with the mode replaced and the game number and current password added.
      // new_pass1 and new_pass2 are absent unless a case puts them in.
      case Form::settings: return with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", "adminpass"}});
      case Form::turn: return turn("player", "playerpass");
    }
    return {};
  }
  // The page of an accepted request.
  static bool accepted(Form form, const std::string& page) {
    // Three forms answer with one fixed page, compared whole; a turn is recognized by
    // is_move_page() instead.
    switch (form) {
      case Form::registration: return page == error_page(u8"登録完了しました");
      case Form::creation:
        return page == error_page(u8"ゲームを作成しました。<p>リンク先は 〜（設置先）〜/game.cgi?log=1 です。");
      case Form::settings: return page == error_page(u8"設定変更しました。");
      case Form::turn: return is_move_page(page);
    }
    return false;
  }
  AccountSite site;
};

TEST_F(ControlBytes, AreRefusedInEveryStoredTextRightAfterItsLength) {
  // The running game with its one player, taken once and used both as the starting point and as
  // the expected result of a refusal.
  const std::string game = site.data();
  for (const ControlCase& c : CASES) {
    // An accepted case changes the file, and a creation case removes it, so each case starts by
    // writing it back.
    site.set_data(game);
    // A creation is refused while game 1 exists, whatever its fields, so its checks are reached
    // only without the file.
    if (c.form == Form::creation) site.remove("data0001.cgi");
    const std::string what = c.changes.front().first + "=" + c.changes.front().second;
    const std::string page = site.page(with(base(c.form), c.changes));
    if (c.message.empty()) {
      EXPECT_TRUE(accepted(c.form, page)) << what << ": " << page;
      continue;
    }
    std::u8string message = c.message;
    // The settings form shows the same messages with a full stop at the end.
    if (c.form == Form::settings) message += u8"。";
    // The whole page is compared, so a message about the case's second fault would fail here.
    EXPECT_EQ(page, error2_page(message)) << what;
    if (c.form == Form::creation) {
      EXPECT_FALSE(site.exists("data0001.cgi")) << what;
    } else {
      // Byte equality covers the entire file, so a refused request may not touch even a time or a
      // counter in it.
      EXPECT_EQ(site.data(), game) << what;
    }
  }
}

}  // namespace
}  // namespace account_test
