// The limit on wrong passwords, per account, through the real binary: the
// player's move, the administrator's settings form and settings change; its
// edges, a damaged stored time and requests at once. The rule itself at the
// ends of the stored range (the sanitizer build catches any overflow).

#include <time.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "account/password_tries.h"
#include "account_site.h"
#include "running_game.h"

namespace account_test {
namespace {

constexpr char8_t HELD_BACK[] =
    u8"パスワードの間違いが続いたため、しばらく受け付けません。1分後に、もう一度お試しください。";

// One way of giving an account's password.
struct Door {
  const char* what;
  int slot;
  std::function<Fields(const std::string& pass)> request;
  std::string right_password;
  std::function<bool(const std::string& page)> let_in;
  std::u8string wrong_message;
};

const std::vector<Door>& doors() {
  static const std::vector<Door> list = {
      {"the move", 1, [](const std::string& p) { return turn("player", p); }, "playerpass",
       is_move_page, u8"パスワードが違います"},
      {"the settings form", 0,
       [](const std::string& p) {
         return Fields{{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", p}};
       },
       "adminpass", [](const std::string& page) { return page == "form\n"; },
       u8"管理人のパスワードが違います。"},
      {"the settings change", 0,
       [](const std::string& p) {
         return with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", p}});
       },
       "adminpass", [](const std::string& page) { return page == error_page(u8"設定変更しました。"); },
       u8"管理人のパスワードが違います。"},
  };
  return list;
}

// Waits for the next second when little of the present one is left, so
// that the requests of one case most likely share one reading of the clock.
void await_fresh_second() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_nsec > 300'000'000) usleep(static_cast<useconds_t>((1'000'000'000 - ts.tv_nsec) / 1000 + 1000));
}

class PasswordTries : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create();
    site.write_file("o_admin_s.html", "form\n");
    site.register_player("player", 1);
    site.register_player("other", 2, "", "otherpass");
    make_running(site);
    game = site.data();
  }
  std::string page(const Door& door, const std::string& pass) const {
    return site.page(door.request(pass));
  }
  int32_t wrong_until(int slot) const {
    return slot_int(site.data(), slot, layout::WRONG_PASSWORDS_UNTIL);
  }
  void set_wrong_until(int slot, int32_t t) const {
    std::string image = site.data();
    put_le32(image, slot_offset(slot, layout::WRONG_PASSWORDS_UNTIL), t);
    site.set_data(image);
  }
  // Wrong passwords until one is held back: how many were checked.
  int wrong_ones_checked(const Door& door) const {
    for (int n = 0; n <= PASSWORD_TRIES; ++n) {
      const std::string before = site.data();
      const std::string answer = page(door, "wrongpass");
      if (answer == error2_page(HELD_BACK)) {
        EXPECT_EQ(site.data(), before) << door.what << ": a held-back try changed the file";
        return n;
      }
      EXPECT_EQ(answer, error2_page(door.wrong_message)) << door.what;
    }
    return PASSWORD_TRIES + 1;
  }
  AccountSite site;
  std::string game;
};

TEST_F(PasswordTries, FiveWrongOnesThenEveryTryIsHeldBackTheRightOneToo) {
  for (const Door& door : doors()) {
    site.set_data(game);
    const int64_t start = std::time(nullptr);
    EXPECT_EQ(wrong_ones_checked(door), 5) << door.what;
    EXPECT_GE(wrong_until(door.slot), start + 60) << door.what;
    EXPECT_LE(wrong_until(door.slot), std::time(nullptr) + 60) << door.what;
    const std::string held = site.data();
    EXPECT_EQ(page(door, door.right_password), error2_page(HELD_BACK)) << door.what;
    EXPECT_EQ(site.data(), held) << door.what;
    // Every other account is left alone.
    EXPECT_TRUE(is_move_page(site.page(turn("other", "otherpass")))) << door.what;
    if (door.slot != 0) {
      EXPECT_EQ(site.page(doors()[1].request("adminpass")), "form\n") << door.what;
    } else {
      site.set_data(held);
      EXPECT_TRUE(is_move_page(site.page(turn("player", "playerpass")))) << door.what;
    }
  }
}

// The stored time against the clock: what five wrong passwords some
// seconds ago leave, and values that no count writes.
TEST_F(PasswordTries, TheStoredTimeDecidesHowManyTriesAreLeft) {
  struct Case {
    const char* what;
    int64_t owed;    // stored time - now; INT64_MIN/INT64_MAX: the ends of the stored range
    int checked;     // wrong passwords checked before one is held back
  };
  const Case cases[] = {
      {"none", -1000, 5},
      {"five wrong ones 60 s ago", 0, 5},
      {"five wrong ones 59 s ago", 1, 4},
      {"five wrong ones 12 s ago", 48, 1},
      {"five wrong ones 11 s ago", 49, 0},
      {"five wrong ones just now", 60, 0},
      {"damaged: 61 s ahead", 61, 5},
      {"damaged: a year ahead", 86400 * 365, 5},
      {"damaged: the largest time", INT64_MAX, 5},
      {"damaged: the smallest time", INT64_MIN, 5},
  };
  for (const Door& door : {doors()[0], doors()[1]}) {
    for (const Case& c : cases) {
      int tries = 0;
      for (; tries < 5; ++tries) {
        await_fresh_second();
        site.set_data(game);
        const int64_t now = std::time(nullptr);
        set_wrong_until(door.slot, c.owed == INT64_MAX   ? INT32_MAX
                                   : c.owed == INT64_MIN ? INT32_MIN
                                                         : static_cast<int32_t>(now + c.owed));
        const bool let_in = door.let_in(page(door, door.right_password));
        const int checked = wrong_ones_checked(door);
        if (std::time(nullptr) != now) continue;
        EXPECT_EQ(let_in, c.checked > 0) << door.what << ", " << c.what;
        EXPECT_EQ(checked, c.checked) << door.what << ", " << c.what;
        break;
      }
      EXPECT_LT(tries, 5) << c.what << ": every try crossed a second";
    }
  }
}

TEST_F(PasswordTries, ManyWrongOnesAtOnceAreCheckedFiveTimes) {
  for (const Door& door : {doors()[0], doors()[1]}) {
    site.set_data(game);
    const std::string body = form_body(door.request("wrongpass"));
    std::vector<CgiProcess> runs;
    for (int i = 0; i < 16; ++i) runs.push_back(site.start(CgiSite::post_env(body), body));
    int wrong = 0, held = 0;
    for (CgiProcess& p : runs) {
      const CgiResult r = finish(p);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      const std::string answer = page_body(r);
      if (answer == error2_page(door.wrong_message)) {
        ++wrong;
      } else if (answer == error2_page(HELD_BACK)) {
        ++held;
      } else {
        ADD_FAILURE() << door.what << ": " << answer;
      }
    }
    EXPECT_EQ(wrong, 5) << door.what;
    EXPECT_EQ(held, 11) << door.what;
  }
}

// A game start empties the roster but leaves the slots' stored times; the
// next player in a slot starts with the whole allowance.
TEST_F(PasswordTries, ANewPlayerInASlotIsNotHeldBackForTheLastOne) {
  set_wrong_until(1, static_cast<int32_t>(std::time(nullptr) + 60));
  std::string image = site.data();
  put_le32(image, layout::PLAYER_COUNT, 0);
  site.set_data(image);
  site.register_player("newcomer", 3, "", "newcomerpass");
  EXPECT_EQ(wrong_until(1), 0);
  EXPECT_TRUE(is_move_page(site.page(turn("newcomer", "newcomerpass"))));
}

TEST(PasswordTryRule, HoldsAtTheEndsOfTheStoredRange) {
  struct Case {
    int32_t stored;
    int64_t now;
    bool allowed;
    int32_t after_wrong;
  };
  constexpr int64_t T = 1'700'000'000;
  const Case cases[] = {
      {0, T, true, static_cast<int32_t>(T + 12)},
      {static_cast<int32_t>(T + 36), T, true, static_cast<int32_t>(T + 48)},
      {static_cast<int32_t>(T + 48), T, true, static_cast<int32_t>(T + 60)},
      {static_cast<int32_t>(T + 49), T, false, static_cast<int32_t>(T + 61)},
      {static_cast<int32_t>(T + 61), T, true, static_cast<int32_t>(T + 12)},
      {INT32_MAX, T, true, static_cast<int32_t>(T + 12)},
      {INT32_MIN, T, true, static_cast<int32_t>(T + 12)},
      // A clock past the stored range: held to its end, never wrapped.
      {INT32_MAX, int64_t{INT32_MAX}, true, INT32_MAX},
      {INT32_MIN, int64_t{INT32_MAX} * 4, true, INT32_MAX},
      {0, int64_t{INT32_MIN} - 100, true, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(password_try_allowed(c.stored, c.now), c.allowed) << c.stored << " at " << c.now;
    EXPECT_EQ(after_wrong_password(c.stored, c.now), c.after_wrong) << c.stored << " at " << c.now;
  }
}

}  // namespace
}  // namespace account_test
