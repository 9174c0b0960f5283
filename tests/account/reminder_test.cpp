// The password reminder through the real binary, with a capturing program
// in place of the mail transfer agent: the refusals, the message's bytes and
// an agent that fails.

#include <sys/stat.h>

#include "account_site.h"

namespace account_test {
namespace {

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
  CgiResult remind(const std::string& name, const std::string& mail, const char* log = "1") const {
    Fields f = {{"mode", "rq_pass"}, {"log", log}, {"name", name}, {"mail", mail}};
    return site.run(CgiSite::post_env(form_body(f)), form_body(f), mail_capture_cgi_path());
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
  EXPECT_FALSE(site.exists("mail-message"));
  EXPECT_EQ(site.data(), before);

  CgiResult missing = remind("player", "player@example.jp", "7");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(page_body(missing).rfind("Error : game data open", 0), 0u);
}

TEST_F(Reminder, MailsThePasswordToTheRegisteredAddress) {
  const std::string before = site.data();
  CgiResult r = remind("player", "player@example.jp");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(page_body(r), error_page(u8"メールを送信しました。"));
  EXPECT_EQ(site.read_file("mail-args"), "--\nplayer@example.jp\n");
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("player@example.jp", "playerpass", "http://example.jp/"));
  EXPECT_EQ(site.data(), before);
}

TEST_F(Reminder, BodyEndsWithAJapaneseOrAnEmptyHomePage) {
  Fields edit = with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", "adminpass"},
                                {"hp", euc(u8"http://例え.jp/ホーム")}});
  ASSERT_EQ(site.page(edit), error_page(u8"設定変更しました。"));
  ASSERT_EQ(remind("player", "player@example.jp").status, 0);
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("player@example.jp", "playerpass", jis(u8"http://例え.jp/ホーム")));

  ASSERT_EQ(site.page(with(edit, {{"hp", ""}})), error_page(u8"設定変更しました。"));
  ASSERT_EQ(remind("player", "player@example.jp").status, 0);
  const std::string message = site.read_file("mail-message");
  EXPECT_EQ(message.substr(message.size() - 5), "\x1B(B\n\n");
}

TEST_F(Reminder, APlayerNamedAdministratorGetsTheMail) {
  site.register_player("Administrator", 6, "other@example.jp", "otherpass");
  ASSERT_EQ(page_body(remind("Administrator", "other@example.jp")),
            error_page(u8"メールを送信しました。"));
  EXPECT_EQ(site.read_file("mail-message"),
            expected_message("other@example.jp", "otherpass", "http://example.jp/"));
}

TEST_F(Reminder, APasswordEndsAtTheFirstZeroOfItsStoredForm) {
  std::string image = site.data();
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
  const std::string header = message.substr(0, message.find("\n\n") + 1);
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
  const Case cases[] = {
      {"exits with status 3", std::string(CAPTURE) + "exit 3\n", "Error : sendmail"},
      {"is killed", std::string(CAPTURE) + "kill -9 $$\n", "Error : sendmail"},
      {"reads nothing and fails", "#!/bin/sh\nexit 75\n", "Error : sendmail"},
      {"cannot be started", "", "Error : sendmail : No such file or directory"},
  };
  for (const Case& c : cases) {
    if (c.script.empty())
      site.remove("sendmail-capture");
    else
      install_agent(c.script);
    CgiResult r = remind("player", "player@example.jp");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(page_body(r), c.error) << c.what;
  }
}

TEST_F(Reminder, TheAgentCannotWriteIntoThePage) {
  install_agent(std::string(CAPTURE) + "echo agent says hello\nexit 0\n");
  CgiResult r = remind("player", "player@example.jp");
  EXPECT_EQ(r.out, "Content-type: text/html\n\n" + error_page(u8"メールを送信しました。"));
  EXPECT_NE(r.err.find("agent says hello"), std::string::npos);
}

}  // namespace
}  // namespace account_test
