// The reminder through the installed game.cgi and the host's real mail
// transfer agent, exim: the message as it arrives, and the limit on how
// often it goes. scripts/setup-exim-for-tests.sh makes exim hold mail
// for the test domain in its queue; the test reads the message back with
// exim's queue commands and removes it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "account_site.h"

namespace account_test {
namespace {

constexpr char EXIM[] = "/usr/sbin/exim4";
constexpr char TEST_DOMAIN[] = "game-cgi.test";

// Standard output of a command line run by the shell.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The queue's message ids for a recipient, from the listing of exim -bp:
// "<age> <size> <id> <sender>" and then the recipients, indented.
std::vector<std::string> queued_messages_for(const std::string& recipient) {
  const std::string listing = command_output(std::string(EXIM) + " -bp");
  std::vector<std::string> ids;
  std::string id;
  std::size_t line_start = 0;
  for (std::size_t end; (end = listing.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
    std::string line = listing.substr(line_start, end - line_start);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.size() == 4)
      id = words[2];
    else if (words.size() == 1 && words[0] == recipient)
      ids.push_back(id);
  }
  return ids;
}

std::string queued_message_for(const std::string& recipient) {
  const std::vector<std::string> ids = queued_messages_for(recipient);
  return ids.empty() ? "" : ids.front();
}

bool exim_ready() {
  return ::access("/usr/lib/sendmail", X_OK) == 0 &&
         command_output(std::string(EXIM) + " -bP hold_domains").find(TEST_DOMAIN) != std::string::npos;
}

class RealMailAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exim_ready()) {
      // On CI the agent is part of the test set-up and must be there.
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
        FAIL() << "exim is not prepared: run scripts/setup-exim-for-tests.sh";
      GTEST_SKIP() << "no exim holding mail for " << TEST_DOMAIN
                   << " (scripts/setup-exim-for-tests.sh)";
    }
  }
  void TearDown() override {
    for (const std::string& r : recipients_)
      for (const std::string& id : queued_messages_for(r)) command_output(std::string(EXIM) + " -Mrm " + id);
  }
  // Two builds may run these tests at once: each run has its own recipients.
  std::string new_recipient(const char* what) {
    std::random_device random;
    recipients_.push_back(std::string(what) + "-" + std::to_string(::getpid()) + "-" +
                          std::to_string(random() % 1000000) + "@" + TEST_DOMAIN);
    return recipients_.back();
  }
  CgiResult remind(const std::string& name, const std::string& recipient) const {
    return site.request({{"mode", "rq_pass"}, {"log", "1"}, {"name", name}, {"mail", recipient}});
  }
  // The queued message's body, as exim -Mvb prints it after the spool
  // file's "<id>-D" line; removes the message.
  static std::string take_body(const std::string& id) {
    const std::string body = command_output(std::string(EXIM) + " -Mvb " + id);
    command_output(std::string(EXIM) + " -Mrm " + id);
    return body.substr(body.find('\n') + 1);
  }
  AccountSite site;

 private:
  std::vector<std::string> recipients_;
};

TEST_F(RealMailAgent, ReminderReachesEximsQueueInIsoDash2022Jp) {
  const std::string recipient = new_recipient("reminder");
  site.create({{"hp", euc(u8"http://例え.jp/")}});
  site.register_player("player", 1, recipient, "realpass");
  CgiResult r = remind("player", recipient);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(page_body(r), error_page(u8"メールを送信しました。"));

  const std::string id = queued_message_for(recipient);
  ASSERT_FALSE(id.empty()) << command_output(std::string(EXIM) + " -bp");
  const std::string header = command_output(std::string(EXIM) + " -Mvh " + id);
  const std::string body = command_output(std::string(EXIM) + " -Mvb " + id);
  command_output(std::string(EXIM) + " -Mrm " + id);
  EXPECT_TRUE(queued_message_for(recipient).empty());

  // The envelope recipient is the argument, and the header lines arrive in
  // order (exim's spool shows each after its length and flag).
  EXPECT_NE(header.find("\n" + recipient + "\n"), std::string::npos) << header;
  const std::string lines[] = {
      "Subject: " + jis(u8"パスワードの御連絡です") + "\n",
      "Errors-To: admin@example.jp\n",
      "From: \"nobody\" <admin@example.jp>\n",
      "To: " + recipient + "\n",
      "Cc: \n",
      "Return-Path: " + recipient + "\n",
      "MIME-Version: 1.0\n",
      "Content-Type: text/plain; charset=iso-2022-jp\n",
      "Content-Transfer-Encoding: 7bit\n",
  };
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = header.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << header;
    if (found != std::string::npos) at = found + line.size();
  }
  // -Mvb prints the spool file's "<id>-D" line before the body.
  EXPECT_EQ(body, id + "-D\n" + jis(u8"あなたのパスワードは") + "realpass" + jis(u8"です。\n\n") +
                      jis(u8"http://例え.jp/") + "\n");
}


// A line of a lone "." ends a message that sendmail reads without -i.
TEST_F(RealMailAgent, APasswordHoldingALoneDotLineArrivesWhole) {
  const std::string recipient = new_recipient("dot");
  const std::string password = "pwm1\n.\nX-Evil: y";
  site.create();
  site.register_player("dotty", 1, recipient, "plainpass");
  // Registration now refuses line ends in a password; a file written before
  // that may still hold one, and its mail must still arrive whole.
  std::string image = site.data();
  std::string stored = scrambled(password);
  stored.resize(layout::PASSWORD_SIZE, '\0');
  image.replace(slot_offset(1, layout::PASSWORD), layout::PASSWORD_SIZE, stored);
  site.set_data(image);
  ASSERT_EQ(page_body(remind("dotty", recipient)), error_page(u8"メールを送信しました。"));
  const std::string id = queued_message_for(recipient);
  ASSERT_FALSE(id.empty());
  const std::string header = command_output(std::string(EXIM) + " -Mvh " + id);
  EXPECT_EQ(header.find("X-Evil"), std::string::npos) << header;
  EXPECT_EQ(take_body(id), jis(u8"あなたのパスワードは") + password + jis(u8"です。\n\n") +
                               "http://example.jp/\n");
}

// Reminders asked for one after another: one mail, and the page says why
// the others were not sent.
TEST_F(RealMailAgent, ABurstOfRemindersQueuesOneMail) {
  const std::string recipient = new_recipient("burst");
  site.create();
  site.register_player("player", 1, recipient, "realpass");
  ASSERT_EQ(page_body(remind("player", recipient)), error_page(u8"メールを送信しました。"));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(page_body(remind("player", recipient)),
              error_page(u8"パスワードのメールは10分に1回しか送れません。"
                         u8"しばらくしてから、もう一度お試しください。"));
  const std::vector<std::string> ids = queued_messages_for(recipient);
  ASSERT_EQ(ids.size(), 1u) << command_output(std::string(EXIM) + " -bp");
  EXPECT_NE(take_body(ids[0]).find("realpass"), std::string::npos);
}

}  // namespace
}  // namespace account_test
