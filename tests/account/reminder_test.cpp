// The password reminder through the real binary, with a capturing program
// in place of the mail transfer agent: the refusals, the message's bytes,
// the limit of one reminder per player in ten minutes and an agent that
// fails.

#include <sys/stat.h>

#include <climits>
#include <ctime>
#include <vector>

#include "account_site.h"

namespace account_test {
namespace {

// Each test posts a reminder request to a build of the program that runs a shell script from the
// site directory as its mail agent. The script saves its arguments and the message it reads to
// files, and the tests compare these byte for byte with what they expect. The time of the last
// reminder, kept in the player's slot of the data file, is the state that links one request to the
// next. A test that wants a second mail for the same player must therefore put that time back
// first, and tests of refusals and failures check that it did not change.
constexpr char CAPTURE[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > mail-args\n"
    "/bin/cat > mail-message\n";

class Reminder : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create();
    site.register_player("player", 4, "player@example.jp", "playerpass");
    install_agent(std::string(CAPTURE) + "exit 0\n");
  }
  void install_agent(const std::string& script) const {
    site.write_file("sendmail-capture", script);
    ASSERT_EQ(::chmod(site.path("sendmail-capture").c_str(), 0755), 0);
  }
  CgiResult remind(const std::string& name, const std::string& mail, const char* log = "1",
                   const CgiEnv& extra = {}) const {
    Fields f = {{"mode", "rq_pass"}, {"log", log}, {"name", name}, {"mail", mail}};
    return site.run(CgiSite::post_env(form_body(f), extra), form_body(f), mail_capture_cgi_path());
  }
  // When slot `slot`'s last reminder was mailed, as stored.
  int32_t reminder_sent(int slot = 1) const { return slot_int(site.data(), slot, layout::REMINDER_SENT); }
  void set_reminder_sent(int32_t time, int slot = 1) const {
    std::string image = site.data();
    put_le32(image, slot_offset(slot, layout::REMINDER_SENT), time);
    site.set_data(image);
  }
  // Straight into the data file: the settings change refuses control bytes,
  // but a file written by hand or by an older program may hold them.
  void set_admin_mail(std::string mail) const {
    ASSERT_LT(mail.size(), layout::MAIL_SIZE);
    mail.resize(layout::MAIL_SIZE, '\0');
    std::string image = site.data();
    image.replace(slot_offset(0, layout::MAIL), layout::MAIL_SIZE, mail);
    site.set_data(image);
  }
  std::string expected_message(const std::string& to, const std::string& password,
                               const std::string& body_hp) const {
    return "Subject: " + jis(u8"パスワードの御連絡です") + "\n"
           "Errors-To: admin@example.jp\n"
           "From: \"nobody\" <admin@example.jp>\n"
           "To: " + to + "\n"
           "Cc: \n"
           "Return-Path: " + to + "\n"
           "MIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=iso-2022-jp\n"
           "Content-Transfer-Encoding: 7bit\n"
           "\n" +
           jis(u8"あなたのパスワードは") + password + jis(u8"です。\n\n") + body_hp;
  }
  AccountSite site;
};

TEST_F(Reminder, FormPage) {
  // All three placeholders are filled on this page: log with the hidden field, message with
  // nothing and reload with the game's address.
  site.write_file("o_rq_pass.html", "rq:{log}{message}{reload}\n");
  for (const char* log : {"0", "-1", "1001"}) {
    CgiResult r = site.get(std::string("mode=rq_pass_s&log=") + log);
    EXPECT_EQ(page_body(r), error_page(u8"パラメータが不正 user_s", std::atoi(log)));
  }
  // No data file is read.
  EXPECT_EQ(page_body(site.get("mode=rq_pass_s&log=999")),
            "rq:<input type=\"hidden\" name=\"log\" value=\"999\">game.cgi?log=999\n");
}

TEST_F(Reminder, RefusalsInOrder) {
  site.register_player("nomail", 5);
  const std::string before = site.data();
  struct Case {
    std::string name, mail;
    std::u8string message;
  };
  // Several entries hold two faults, to show the order. A name of 34 bytes is too long even with
  // no address given, while 33 bytes get as far as the search for the player. The administrator's
  // own name and address find nobody, because slot 0 is not searched. Names and addresses must
  // match exactly: a different case or one missing last letter is refused.
  const Case cases[] = {
      {"", "player@example.jp", u8"名前を入力してください"},
      {std::string(34, 'n'), "", u8"名前が長すぎます"},
      {std::string(33, 'n'), "player@example.jp", u8"未登録のユーザー名です。"},
      {"player", std::string(49, 'm'), u8"メールアドレスが長すぎます"},
      {"player", "", u8"メールアドレスを入力してください"},
      {"nobody", "player@example.jp", u8"未登録のユーザー名です。"},
      {"Administrator", "admin@example.jp", u8"未登録のユーザー名です。"},
      {"Player", "player@example.jp", u8"未登録のユーザー名です。"},
      {"player", "Player@example.jp", u8"登録時のメールアドレスと違います。"},
      {"player", "player@example.j", u8"登録時のメールアドレスと違います。"},
      {"nomail", "player@example.jp", u8"登録時のメールアドレスと違います。"},
  };
  for (const Case& c : cases) {
    CgiResult r = remind(c.name, c.mail);
    EXPECT_EQ(r.status, 0) << c.name << " " << c.mail;
    EXPECT_EQ(page_body(r), error2_page(c.message)) << c.name << " " << c.mail;
  }
  // A refused request sends nothing and leaves the reminder time alone, so a typing mistake does
  // not cost the player ten minutes.
  EXPECT_FALSE(site.exists("mail-message"));
  EXPECT_EQ(site.data(), before);

  CgiResult missing = remind("player", "player@example.jp", "7");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(page_body(missing).rfind("Error : game data open", 0), 0u);
}

TEST_F(Reminder, MailsThePasswordToTheRegisteredAddress) {
  // This copy later gets the one time that the program stored; equality with the real file then
  // proves that no other byte changed.
  std::string expected_data = site.data();
  const int64_t start = std::time(nullptr);
  CgiResult r = remind("player", "player@example.jp");
  const int64_t end = std::time(nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(page_body(r), error_page(u8"メールを送信しました。"));
  // With -i a line holding a single dot does not end the message, and the two hyphens end the
  // options, so an address starting with a hyphen would still be read as a recipient.
  EXPECT_EQ(site.read_file("mail-args"), "-i\n--\nplayer@example.jp\n");
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("player@example.jp", "playerpass", "http://example.jp/"));
  // Only the time of the reminder is stored.
  const int32_t sent = reminder_sent();
  EXPECT_GE(sent, start);
  EXPECT_LE(sent, end);
  put_le32(expected_data, slot_offset(1, layout::REMINDER_SENT), sent);
  EXPECT_EQ(site.data(), expected_data);
}

// What the server hands the program (the client's headers among it) stays
// out of the agent's environment; only the site's zone goes with it. (The
// shell that runs the capture adds PWD itself.)
TEST_F(Reminder, TheAgentGetsAFixedEnvironment) {
  install_agent(std::string(CAPTURE) + "/usr/bin/env | /bin/grep -v '^PWD=' > mail-env\nexit 0\n");
  Fields f = {{"mode", "rq_pass"}, {"log", "1"}, {"name", "player"}, {"mail", "player@example.jp"}};
  // The variables stand for three kinds: what a client or the server supplies, what would change
  // which code the agent runs, and the time zone, the only one that may pass.
  const CgiEnv extra = {{"HTTP_COOKIE", "session=secret-cookie"}, {"GAME_SERVER_SECRET", "not-for-the-agent"},
                        {"PATH", "/tmp/elsewhere"}, {"LD_PRELOAD", "/tmp/elsewhere/evil.so"},
                        {"TZ", "Asia/Tokyo"}};
  CgiResult r = site.run(CgiSite::post_env(form_body(f), extra), form_body(f), mail_capture_cgi_path());
  EXPECT_EQ(page_body(r), error_page(u8"メールを送信しました。"));
  // Comparing the whole listing makes any additional variable a failure. The path is the program's
  // own fixed one, not the one set above.
  EXPECT_EQ(site.read_file("mail-env"), "PATH=/usr/sbin:/usr/bin:/sbin:/bin\nTZ=Asia/Tokyo\n");
}

// The program's clock against times written into the data file: each case
// is run again until it ran within one second, so that the program's now is
// the test's.
TEST_F(Reminder, OnePerTenMinutesForAPlayer) {
  struct Case {
    const char* what;
    int64_t sent_ago;  // seconds before now; INT64_MIN: never (0 stored)
    bool mailed;
  };
  // A negative age lies in the future: -599 stores now + 599. The limit works the same both ways,
  // refusing below 600 seconds and allowing from 600 on, so a wrong clock cannot lock a player out
  // for long.
  const Case cases[] = {
      {"never", INT64_MIN, true},
      {"just now", 0, false},
      {"599 s ago", 599, false},
      {"600 s ago", 600, true},
      {"a day ago", 86400, true},
      {"599 s ahead: a clock set back", -599, false},
      {"600 s ahead", -600, true},
      {"far ahead: a clock that was wrong", -100000000, true},
  };
  for (const Case& c : cases) {
    int tries = 0;
    for (; tries < 5; ++tries) {
      const int64_t now = std::time(nullptr);
      // The marker for never is handled before the subtraction, which would overflow with
      // INT64_MIN.
      const int32_t stored = c.sent_ago == INT64_MIN ? 0 : static_cast<int32_t>(now - c.sent_ago);
      // Set again on every try, because a try that crossed a second may have mailed and saved a
      // newer time.
      set_reminder_sent(stored);
      // A message left by an earlier case would make a refused request look as if it had mailed.
      site.remove("mail-message");
      const std::string before = site.data();
      CgiResult r = remind("player", "player@example.jp");
      // Checked before any expectation, so a try that crossed a second is dropped without
      // recording a failure. At the edges one second changes the answer: 599 would have become
      // 600.
      if (std::time(nullptr) != now) continue;
      EXPECT_EQ(r.status, 0) << c.what;
      if (c.mailed) {
        EXPECT_EQ(page_body(r), error_page(u8"メールを送信しました。")) << c.what;
        EXPECT_TRUE(site.exists("mail-message")) << c.what;
        EXPECT_EQ(reminder_sent(), now) << c.what;
      } else {
        EXPECT_EQ(page_body(r),
                  error_page(u8"パスワードのメールは10分に1回しか送れません。"
                             u8"しばらくしてから、もう一度お試しください。"))
            << c.what;
        EXPECT_FALSE(site.exists("mail-message")) << c.what;
        EXPECT_EQ(site.data(), before) << c.what;
      }
      break;
    }
    // The counter reaches 5 only if no try got as far as the break, which would mean that the case
    // was never checked.
    EXPECT_LT(tries, 5) << c.what << ": every try crossed a second";
  }
}

// Wrong addresses count as wrong passwords do, for the client and for the
// player: guessing one tells nothing once the client is held back, and
// another client still gets its mail.
TEST_F(Reminder, WrongAddressesAreLimitedAsWrongPasswords) {
  const std::u8string held_back =
      u8"パスワードの間違いが続いたため、しばらく受け付けません。1分後に、もう一度お試しください。";
  const CgiEnv guesser = {{"REMOTE_ADDR", "198.51.100.7"}};
  const std::string game = site.data();
  int differs = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string answer = page_body(remind("player", "guess" + std::to_string(i) + "@example.jp", "1", guesser));
    if (answer == error2_page(u8"登録時のメールアドレスと違います。")) ++differs;
    else EXPECT_EQ(answer, error2_page(held_back)) << i;
  }
  EXPECT_EQ(differs, 5);
  EXPECT_EQ(site.data(), game);
  EXPECT_EQ(page_body(remind("player", "player@example.jp", "1", guesser)), error2_page(held_back));
  EXPECT_FALSE(site.exists("mail-message"));
  // The same client's password is held back too: one limit.
  EXPECT_EQ(page_body(site.request({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}}, guesser)),
            error2_page(held_back));
  EXPECT_EQ(page_body(remind("player", "player@example.jp")), error_page(u8"メールを送信しました。"));
  EXPECT_TRUE(site.exists("mail-message"));
}

TEST_F(Reminder, EachPlayerHasAnAllowanceOfTheirOwn) {
  // The same address as the first player on purpose: the limit belongs to the player's slot, not
  // to the mailbox. The capture file is overwritten by each mail, so it ends up with the second
  // player's password.
  site.register_player("second", 5, "player@example.jp", "secondpass");
  ASSERT_EQ(page_body(remind("player", "player@example.jp")), error_page(u8"メールを送信しました。"));
  ASSERT_EQ(page_body(remind("second", "player@example.jp")), error_page(u8"メールを送信しました。"));
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("player@example.jp", "secondpass", "http://example.jp/"));
}

// A new game empties the roster but not a slot's last reminder time: the
// next player to register in the slot must not inherit it.
TEST_F(Reminder, ANewRegistrationMayAskAtOnceWhateverItsSlotHeld) {
  ASSERT_EQ(page_body(remind("player", "player@example.jp")), error_page(u8"メールを送信しました。"));
  std::string image = site.data();
  // Only the count is cleared, so slot 1 keeps the time just saved and the newcomer is written
  // over it. Unless registration sets that time to zero, the request at the end would be refused.
  put_le32(image, layout::PLAYER_COUNT, 0);  // as a game start leaves it
  site.set_data(image);
  site.register_player("newcomer", 6, "new@example.jp", "newpass1");
  EXPECT_EQ(reminder_sent(), 0);
  EXPECT_EQ(page_body(remind("newcomer", "new@example.jp")), error_page(u8"メールを送信しました。"));
}

// Requests at once are served one after another under the data file's
// lock, and each sees the time the one before it saved.
TEST_F(Reminder, ABurstAtOnceMailsOnce) {
  // Appends where the usual capture overwrites, so a second mail would leave a second line and
  // could not hide behind the first.
  install_agent("#!/bin/sh\n/bin/cat >> mail-messages\necho mailed >> mail-count\n");
  const std::string body = form_body({{"mode", "rq_pass"}, {"log", "1"}, {"name", "player"},
                                      {"mail", "player@example.jp"}});
  // All twelve are started before the first is waited for, so that they overlap.
  std::vector<CgiProcess> runs;
  for (int i = 0; i < 12; ++i)
    runs.push_back(site.start(CgiSite::post_env(body), body, mail_capture_cgi_path()));
  int mailed = 0, refused = 0;
  for (CgiProcess& p : runs) {
    CgiResult r = finish(p);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string page = page_body(r);
    if (page == error_page(u8"メールを送信しました。"))
      ++mailed;
    else if (page == error_page(u8"パスワードのメールは10分に1回しか送れません。"
                                u8"しばらくしてから、もう一度お試しください。"))
      ++refused;
    else
      ADD_FAILURE() << page;
  }
  EXPECT_EQ(mailed, 1);
  EXPECT_EQ(refused, 11);
  // Counts the agent's runs independently of what the pages claim.
  EXPECT_EQ(site.read_file("mail-count"), "mailed\n");
}

TEST_F(Reminder, BodyEndsWithAJapaneseOrAnEmptyHomePage) {
  // Posts the creation settings again in edit mode with another home page. It is sent in EUC-JP
  // and must arrive in the mail as ISO-2022-JP.
  Fields edit = with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", "adminpass"},
                                {"hp", euc(u8"http://例え.jp/ホーム")}});
  ASSERT_EQ(site.page(edit), error_page(u8"設定変更しました。"));
  ASSERT_EQ(remind("player", "player@example.jp").status, 0);
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("player@example.jp", "playerpass", jis(u8"http://例え.jp/ホーム")));

  ASSERT_EQ(site.page(with(edit, {{"hp", ""}})), error_page(u8"設定変更しました。"));
  // Without this the second request would fall under the limit. That refusal also exits with
  // status 0, so the assertion below would pass and the old message would be read.
  set_reminder_sent(0);
  ASSERT_EQ(remind("player", "player@example.jp").status, 0);
  const std::string message = site.read_file("mail-message");
  // With no home page the mail stops after the Japanese sentence: the three-byte escape back to
  // ASCII and then the two line ends, five bytes in all.
  EXPECT_EQ(message.substr(message.size() - 5), "\x1B(B\n\n");
}

// Registration refuses the administrator's name; a file may hold it all the same.
TEST_F(Reminder, APlayerNamedAdministratorGetsTheMail) {
  site.register_player("other", 6, "other@example.jp", "otherpass");
  std::string image = site.data();
  const int slot = le32(image, layout::PLAYER_COUNT);
  image.replace(slot_offset(slot, layout::NAME), 14, std::string("Administrator", 14));
  site.set_data(image);
  ASSERT_EQ(page_body(remind("Administrator", "other@example.jp")),
            error_page(u8"メールを送信しました。"));
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("other@example.jp", "otherpass", "http://example.jp/"));
}

TEST_F(Reminder, APasswordEndsAtTheFirstZeroOfItsStoredForm) {
  std::string image = site.data();
  // Bytes 0 to 4 still decode to "playe"; the zero at index 5 ends the password, and the intact
  // bytes after it are ignored.
  image[slot_offset(1, layout::PASSWORD) + 5] = '\0';  // the sixth byte was the key byte
  site.set_data(image);
  ASSERT_EQ(remind("player", "player@example.jp").status, 0);
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("player@example.jp", "playe", "http://example.jp/"));
}

TEST_F(Reminder, NoStoredByteBreaksAHeaderLine) {
  set_admin_mail("admin@example.jp\r\nBcc: victim@example.jp\t");
  ASSERT_EQ(remind("player", "player@example.jp").status, 0);
  const std::string message = site.read_file("mail-message");
  // The header ends at the first blank line. Adding one keeps the last header line's own line end,
  // so searches that include it work there too.
  const std::string header = message.substr(0, message.find("\n\n") + 1);
  // Control bytes are removed, not replaced, so the rest joins the address on the same line. The
  // added text survives but never starts a line, which is what would make it a header.
  EXPECT_NE(header.find("Errors-To: admin@example.jpBcc: victim@example.jp\n"), std::string::npos);
  EXPECT_NE(header.find("From: \"nobody\" <admin@example.jpBcc: victim@example.jp>\n"),
            std::string::npos);
  EXPECT_EQ(header.find("\nBcc:"), std::string::npos);
  EXPECT_EQ(header.find('\r'), std::string::npos);
  EXPECT_EQ(header.find('\t'), std::string::npos);
}

TEST_F(Reminder, AFailingAgentIsNoSuccess) {
  struct Case {
    const char* what;
    std::string script;  // empty: no agent at all
    std::string error;
  };
  // The first two agents read the whole message before they fail. The third exits without reading,
  // so the program may be writing to a pipe that nobody reads and must still report the failure.
  // Only an agent that cannot be started adds the system's reason to the page.
  const Case cases[] = {
      {"exits with status 3", std::string(CAPTURE) + "exit 3\n", "Error : sendmail"},
      {"is killed", std::string(CAPTURE) + "kill -9 $$\n", "Error : sendmail"},
      {"reads nothing and fails", "#!/bin/sh\nexit 75\n", "Error : sendmail"},
      {"cannot be started", "", "Error : sendmail : No such file or directory"},
  };
  const std::string before = site.data();
  for (const Case& c : cases) {
    if (c.script.empty())
      site.remove("sendmail-capture");
    else
      install_agent(c.script);
    CgiResult r = remind("player", "player@example.jp");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(page_body(r), c.error) << c.what;
    // The agent's own words go to standard error first; ours is the last line.
    const std::string line = "game.cgi: game 1: " + c.error.substr(std::string("Error : ").size()) + "\n";
    EXPECT_TRUE(r.err.ends_with(line)) << c.what << ": " << r.err;
    // Finding the prefix first at the start of the last line means that the program logged exactly
    // one line.
    EXPECT_EQ(r.err.find("game.cgi: "), r.err.size() - line.size()) << c.what;
    // A mail that did not go does not count against the player.
    EXPECT_EQ(site.data(), before) << c.what;
  }
  install_agent(std::string(CAPTURE) + "exit 0\n");
  // The player is served at once after four failures, as none of them used up the allowance.
  EXPECT_EQ(page_body(remind("player", "player@example.jp")), error_page(u8"メールを送信しました。"));
}

TEST_F(Reminder, TheAgentCannotWriteIntoThePage) {
  install_agent(std::string(CAPTURE) + "echo agent says hello\nexit 0\n");
  CgiResult r = remind("player", "player@example.jp");
  // Compares the complete output, header included, because a line printed by the agent could land
  // before the page as well as after it. The agent's output has to appear on standard error
  // instead.
  EXPECT_EQ(r.out, "Content-type: text/html\n\n" + error_page(u8"メールを送信しました。"));
  EXPECT_NE(r.err.find("agent says hello"), std::string::npos);
}

}  // namespace
}  // namespace account_test
