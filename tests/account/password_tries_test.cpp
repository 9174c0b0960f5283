// The limits on wrong passwords, per client and per account, through the
// real binary: the player's move, the administrator's settings form and
// settings change, from one client and from many; what the game's tries
// file holds at its edges, damaged, or on a full disk; requests at once.
// The rule itself at the ends of the stored range (the sanitizer build
// catches any overflow).

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "rules/password_tries.h"
#include "account_site.h"
#include "running_game.h"
#include "store/tries_file.h"

namespace account_test {
namespace {

constexpr char8_t HELD_BACK[] =
    u8"パスワードの間違いが続いたため、しばらく受け付けません。1分後に、もう一度お試しください。";
constexpr char TRIES_FILE[] = "tries0001.cgi";
constexpr char STRACE[] = "/usr/bin/strace";

// The client that CgiSite names unless told otherwise.
constexpr char CLIENT[] = "192.0.2.1";
CgiEnv from(const std::string& address) { return {{"REMOTE_ADDR", address}}; }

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

// The counts a tries file holds: those of its newer good copy.
GameTries decoded(const std::string& bytes) {
  GameTries newest{};
  bool found = false;
  for (std::size_t copy = 0; copy < 2; ++copy) {
    if (bytes.size() < (copy + 1) * tries_layout::COPY_SIZE) break;
    uint8_t image[tries_layout::COPY_SIZE];
    std::memcpy(image, bytes.data() + copy * tries_layout::COPY_SIZE, sizeof image);
    GameTries t{};
    if (decode_tries(image, t) && (!found || t.sequence > newest.sequence)) {
      newest = t;
      found = true;
    }
  }
  return newest;
}

std::string encoded(const GameTries& tries) {
  uint8_t image[tries_layout::COPY_SIZE];
  encode_tries(tries, image);
  return std::string(reinterpret_cast<const char*>(image), sizeof image);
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
  void fresh_game() const {
    site.set_data(game);
    ::unlink(site.path(TRIES_FILE).c_str());
  }
  std::string page(const Door& door, const std::string& pass, const std::string& client = CLIENT) const {
    return page_body(site.request(door.request(pass), from(client)));
  }
  // Only a regular file is read: the test never blocks on a FIFO put there.
  std::string tries_bytes() const {
    struct stat st{};
    return ::lstat(site.path(TRIES_FILE).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? site.read_file(TRIES_FILE)
                                                                                   : "";
  }
  GameTries tries() const { return decoded(tries_bytes()); }
  void set_tries(const GameTries& t) const { site.write_file(TRIES_FILE, encoded(t)); }
  std::string slot_name(int slot) const {
    return slot_text(site.data(), slot, layout::NAME, layout::NAME_SIZE);
  }
  // Wrong passwords until one is held back: how many were checked. No
  // answer changes the game; a held-back one changes no count either.
  int wrong_ones_checked(const Door& door, const std::string& client = CLIENT,
                         int at_most = PASSWORD_TRIES_MAX) const {
    for (int n = 0; n < at_most; ++n) {
      const std::string before = site.data(), counted = tries_bytes();
      const std::string answer = page(door, "wrongpass", client);
      EXPECT_EQ(site.data(), before) << door.what << ": a wrong password changed the game";
      if (answer == error2_page(HELD_BACK)) {
        EXPECT_EQ(tries_bytes(), counted) << door.what << ": a held-back try was counted";
        return n;
      }
      EXPECT_EQ(answer, error2_page(door.wrong_message)) << door.what;
    }
    return at_most;
  }
  static constexpr int PASSWORD_TRIES_MAX = 6;
  AccountSite site;
  std::string game;
};

TEST_F(PasswordTries, FiveWrongOnesHoldBackTheClientAndNoOtherOne) {
  for (const Door& door : doors()) {
    fresh_game();
    EXPECT_EQ(wrong_ones_checked(door), 5) << door.what;
    // The client is held back, with the right password too, on every account.
    const std::string held = tries_bytes();
    EXPECT_EQ(page(door, door.right_password), error2_page(HELD_BACK)) << door.what;
    EXPECT_EQ(site.page(turn("other", "otherpass")), error2_page(HELD_BACK)) << door.what;
    EXPECT_EQ(tries_bytes(), held) << door.what;
    // Another client gets in, to the account that was guessed at as well.
    EXPECT_TRUE(is_move_page(page_body(site.request(turn("other", "otherpass"), from("198.51.100.2")))))
        << door.what;
    EXPECT_TRUE(door.let_in(page(door, door.right_password, "198.51.100.3"))) << door.what;
  }
}

// One client guessing on and on: its held-back tries count for nothing,
// so the account's bound is never near and the account's owner gets in.
TEST_F(PasswordTries, OneClientGuessingOnCannotShutTheAccount) {
  for (const Door& door : {doors()[0], doors()[1]}) {
    fresh_game();
    const int64_t start = std::time(nullptr);
    for (int i = 0; i < 40; ++i) page(door, "wrongpass", "198.51.100.66");
    EXPECT_LE(tries().accounts[door.slot].until, std::time(nullptr) + 5 * 60) << door.what;
    EXPECT_GE(tries().accounts[door.slot].until, start + 5 * 60) << door.what;
    EXPECT_TRUE(door.let_in(page(door, door.right_password, "203.0.113.9"))) << door.what;
  }
}

// Sixty wrong ones from twenty clients (more than the file keeps) reach
// the account's bound: every client is then held back on that account,
// and on that account alone.
TEST_F(PasswordTries, ManyClientsTogetherReachTheAccountsBound) {
  for (const Door& door : {doors()[0], doors()[1]}) {
    fresh_game();
    int checked = 0;
    for (int c = 0; c < 20; ++c)
      checked += wrong_ones_checked(door, "198.51.100." + std::to_string(c + 10), 3);
    EXPECT_EQ(checked, 60) << door.what;
    for (const char* client : {"198.51.100.10", "198.51.100.40", "203.0.113.9"})
      EXPECT_EQ(page(door, door.right_password, client), error2_page(HELD_BACK)) << door.what << client;
    const Door& other_door = door.slot == 0 ? doors()[0] : doors()[1];
    EXPECT_TRUE(other_door.let_in(page(other_door, other_door.right_password, "203.0.113.9"))) << door.what;
  }
}

// A peer that names a new client in each X-Forwarded-For is counted
// itself; the site's own proxy is believed.
TEST_F(PasswordTries, OnePeerCannotPassForManyClients) {
  const Door& door = doors()[1];
  auto forwarded = [&](const char* peer, int n) {
    CgiEnv env = from(peer);
    env.emplace_back("HTTP_X_FORWARDED_FOR", "client-" + std::to_string(n));
    return page_body(site.request(door.request("wrongpass"), env));
  };
  fresh_game();
  int checked = 0;
  for (int n = 0; n < 8; ++n) checked += forwarded("198.51.100.9", n) == error2_page(door.wrong_message);
  EXPECT_EQ(checked, 5);
  EXPECT_TRUE(door.let_in(page(door, door.right_password, "203.0.113.9")));

  fresh_game();
  site.write_conf("trusted_forwarder_address = 198.51.100.9\n");
  checked = 0;
  for (int n = 0; n < 16; ++n) checked += forwarded("198.51.100.9", n / 2) == error2_page(door.wrong_message);
  EXPECT_EQ(checked, 16);
  site.write_conf();
}

// The stored times against the clock: what wrong ones some seconds ago
// leave in each bucket, and values that no count writes.
TEST_F(PasswordTries, TheStoredTimesDecideHowManyTriesAreLeft) {
  enum Bucket { client_short, client_long, account };
  struct Case {
    const char* what;
    Bucket bucket;
    int64_t owed;  // stored time - now; INT64_MIN/INT64_MAX: the ends of the stored range
    int checked;   // wrong passwords checked before one is held back
  };
  const Case cases[] = {
      {"none", client_short, -1000, 5},
      {"five wrong ones 60 s ago", client_short, 0, 5},
      {"five wrong ones 59 s ago", client_short, 1, 4},
      {"five wrong ones 12 s ago", client_short, 48, 1},
      {"five wrong ones 11 s ago", client_short, 49, 0},
      {"five wrong ones just now", client_short, 60, 0},
      {"damaged: 61 s ahead", client_short, 61, 5},
      {"damaged: the largest time", client_short, INT64_MAX, 5},
      {"damaged: the smallest time", client_short, INT64_MIN, 5},
      {"seven wrong ones in the hour", client_long, 2520, 3},
      {"nine wrong ones in the hour", client_long, 3240, 1},
      {"ten wrong ones in the hour", client_long, 3241, 0},
      {"client, damaged: an hour and a second ahead", client_long, 3601, 5},
      {"the account: 55 wrong ones in the hour", account, 3300, 5},
      {"the account: 57 wrong ones in the hour", account, 3420, 3},
      {"the account: 59 wrong ones in the hour", account, 3540, 1},
      {"the account: 60 wrong ones in the hour", account, 3541, 0},
      {"the account, damaged: an hour and a second ahead", account, 3601, 5},
      {"the account, damaged: the largest time", account, INT64_MAX, 5},
  };
  for (const Door& door : {doors()[0], doors()[1]}) {
    for (const Case& c : cases) {
      int tries_made = 0;
      for (; tries_made < 5; ++tries_made) {
        await_fresh_second();
        fresh_game();
        const int64_t now = std::time(nullptr);
        const int32_t stored = c.owed == INT64_MAX   ? INT32_MAX
                               : c.owed == INT64_MIN ? INT32_MIN
                                                     : static_cast<int32_t>(now + c.owed);
        GameTries t{};
        if (c.bucket == account) {
          std::strcpy(t.accounts[door.slot].name, slot_name(door.slot).c_str());
          t.accounts[door.slot].until = stored;
        } else {
          std::strcpy(t.clients[3].key, CLIENT);
          (c.bucket == client_short ? t.clients[3].short_until : t.clients[3].long_until) = stored;
        }
        set_tries(t);
        const bool let_in = door.let_in(page(door, door.right_password));
        const int checked = wrong_ones_checked(door);
        if (std::time(nullptr) != now) continue;
        EXPECT_EQ(let_in, c.checked > 0) << door.what << ", " << c.what;
        EXPECT_EQ(checked, c.checked) << door.what << ", " << c.what;
        break;
      }
      EXPECT_LT(tries_made, 5) << c.what << ": every try crossed a second";
    }
  }
}

TEST_F(PasswordTries, ManyWrongOnesAtOnceAreCheckedFiveTimes) {
  for (const Door& door : {doors()[0], doors()[1]}) {
    fresh_game();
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

// A game start empties the roster but leaves the slots' counts; the next
// player in a slot starts with the whole allowance.
TEST_F(PasswordTries, ANewPlayerInASlotIsNotHeldBackForTheLastOne) {
  GameTries t{};
  std::strcpy(t.accounts[1].name, "player");
  t.accounts[1].until = static_cast<int32_t>(std::time(nullptr) + 3600);
  set_tries(t);
  EXPECT_EQ(site.page(turn("player", "playerpass")), error2_page(HELD_BACK));
  std::string image = site.data();
  put_le32(image, layout::PLAYER_COUNT, 0);
  site.set_data(image);
  site.register_player("newcomer", 3, "", "newcomerpass");
  EXPECT_TRUE(is_move_page(site.page(turn("newcomer", "newcomerpass"))));
}

// A name of the longest length is kept whole: the count stays with its
// player from one wrong password to the next.
TEST_F(PasswordTries, TheLongestNameKeepsItsCount) {
  const std::string name(layout::NAME_LIMIT, 'n');
  site.register_player(name, 3, "", "longpass");
  const std::string three_wrong = [&] {
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(page_body(site.request(turn(name, "wrongpass"), from("198.51.100." + std::to_string(c + 1)))),
                error2_page(u8"パスワードが違います"));
    return tries_bytes();
  }();
  const GameTries t = decoded(three_wrong);
  EXPECT_EQ(std::string(t.accounts[3].name), name);
  EXPECT_GT(t.accounts[3].until, static_cast<int32_t>(std::time(nullptr)));
}

// A tries file that holds no whole copy counts as none, and so does a name
// that holds no regular file; nothing of it blocks or stops a request. Of
// two copies the newer good one counts, so a save cut short loses one count.
TEST_F(PasswordTries, ADamagedTriesFileCountsAsNone) {
  const Door& door = doors()[1];
  GameTries held{};
  std::strcpy(held.clients[0].key, CLIENT);
  held.clients[0].short_until = static_cast<int32_t>(std::time(nullptr) + 60);
  held.sequence = 7;
  const std::string good = encoded(held);
  auto flipped = [](std::string bytes, std::size_t at) {
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x20);
    return bytes;
  };
  GameTries late = held;
  late.sequence = 0x90000000;  // a damaged copy is no copy of any number
  GameTries newer = held;
  newer.sequence = 8;
  newer.clients[0].short_until = 0;
  struct Case {
    const char* what;
    std::string bytes;  // "<dir>", "<fifo>", "<link>": no regular file
    int checked;        // NEVER: none is held back
  };
  constexpr int NEVER = PASSWORD_TRIES_MAX;
  const Case cases[] = {
      {"empty", "", 5},
      {"cut short", good.substr(0, good.size() - 1), 5},
      {"a flipped byte", flipped(good, tries_layout::CLIENT_TABLE + 1), 5},
      {"a flipped checksum", flipped(good, tries_layout::CHECKSUM), 5},
      {"no magic", flipped(good, tries_layout::MAGIC), 5},
      {"text of another kind", std::string(tries_layout::FILE_SIZE, 'x'), 5},
      // Nothing is kept, and the operator hears of it at each try.
      {"a directory", "<dir>", NEVER},
      {"a FIFO", "<fifo>", NEVER},
      {"a link to a file outside", "<link>", NEVER},
      {"the good copy first, a damaged newer one", good + flipped(encoded(newer), 40), 0},
      {"a damaged copy first, the good one second", flipped(encoded(newer), 40) + good, 0},
      {"the good copy beside a newer good one", good + encoded(newer), 5},
      {"a good copy numbered high beside a damaged one", encoded(late) + flipped(encoded(newer), 40), 0},
  };
  const std::string outside = site.path("outside");
  for (const Case& c : cases) {
    fresh_game();
    site.write_file("outside", good);
    if (c.bytes == "<dir>") {
      ASSERT_EQ(::mkdir(site.path(TRIES_FILE).c_str(), 0700), 0);
    } else if (c.bytes == "<fifo>") {
      ASSERT_EQ(::mkfifo(site.path(TRIES_FILE).c_str(), 0600), 0);
    } else if (c.bytes == "<link>") {
      ASSERT_EQ(::symlink(outside.c_str(), site.path(TRIES_FILE).c_str()), 0);
    } else {
      site.write_file(TRIES_FILE, c.bytes);
    }
    EXPECT_EQ(wrong_ones_checked(door), c.checked) << c.what;
    EXPECT_EQ(site.read_file("outside"), good) << c.what;
    if (c.bytes == "<dir>") ::rmdir(site.path(TRIES_FILE).c_str());
  }
}

// A save writes the copy that the counts were not read from, so that a
// save cut short leaves the last one whole.
TEST_F(PasswordTries, ASaveLeavesTheOtherCopyWhole) {
  fresh_game();
  page(doors()[1], "wrongpass");
  const std::string first = tries_bytes();
  ASSERT_EQ(first.size(), tries_layout::COPY_SIZE);
  page(doors()[1], "wrongpass");
  const std::string second = tries_bytes();
  ASSERT_EQ(second.size(), tries_layout::FILE_SIZE);
  EXPECT_EQ(second.substr(0, tries_layout::COPY_SIZE), first);
  EXPECT_EQ(tries().sequence, 2u);
  page(doors()[1], "wrongpass");
  EXPECT_EQ(tries_bytes().substr(tries_layout::COPY_SIZE), second.substr(tries_layout::COPY_SIZE));
  EXPECT_EQ(tries().sequence, 3u);
  EXPECT_EQ(wrong_ones_checked(doors()[1]), 2);
}

// The file keeps the clients counted most recently: a new one takes the
// place of the one counted longest ago, never that of a client held back
// just now.
TEST_F(PasswordTries, TheClientCountedLongestAgoGivesWay) {
  const Door& door = doors()[1];
  fresh_game();
  GameTries t{};
  const auto now = static_cast<int32_t>(std::time(nullptr));
  for (int c = 0; c < tries_layout::CLIENTS; ++c) {
    std::strcpy(t.clients[c].key, ("198.51.100." + std::to_string(c + 1)).c_str());
    t.clients[c].last_counted = now - 100 + (c == 5 ? -50 : c);
  }
  set_tries(t);
  EXPECT_EQ(wrong_ones_checked(door, "203.0.113.9"), 5);
  EXPECT_EQ(wrong_ones_checked(door, "203.0.113.10", 1), 1);
  const GameTries after = tries();
  std::vector<std::string> keys;
  for (const ClientTries& c : after.clients) keys.emplace_back(c.key);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "198.51.100.6"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "198.51.100.1"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "203.0.113.9"), 1);
  EXPECT_EQ(page(door, door.right_password, "203.0.113.9"), error2_page(HELD_BACK));
}

// A full disk loses the count, never the game: the answer is the wrong
// password's, the data file is as it was, and the operator hears of it.
TEST_F(PasswordTries, AFullDiskLosesTheCountNotTheGame) {
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  fresh_game();
  const std::string program = site.path("faulty-game.cgi");
  site.write_file("faulty-game.cgi", "#!/bin/sh\nexec " + std::string(STRACE) + " -qq -o /dev/null -P " +
                                         site.path(TRIES_FILE) +
                                         " -e trace=pwrite64 -e inject=pwrite64:error=ENOSPC " +
                                         game_cgi_path() + "\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const Door& door = doors()[1];
  const std::string body = form_body(door.request("wrongpass"));
  const CgiResult r = site.run(CgiSite::post_env(body), body, program);
  EXPECT_EQ(page_body(r), error2_page(door.wrong_message));
  EXPECT_EQ(r.err, "game.cgi: game 1: password tries write : No space left on device\n");
  EXPECT_EQ(site.data(), game);
  EXPECT_EQ(tries().sequence, 0u);
  EXPECT_TRUE(door.let_in(page(door, door.right_password)));
}

TEST(PasswordTryRule, HoldsAtTheEndsOfTheStoredRange) {
  struct Case {
    TryLimit limit;
    int32_t stored;
    int64_t now;
    bool allowed;
    int32_t after_wrong;
  };
  constexpr int64_t T = 1'700'000'000;
  auto at = [](int64_t t) { return static_cast<int32_t>(t); };
  const Case cases[] = {
      {CLIENT_SHORT_LIMIT, 0, T, true, at(T + 12)},
      {CLIENT_SHORT_LIMIT, at(T + 36), T, true, at(T + 48)},
      {CLIENT_SHORT_LIMIT, at(T + 48), T, true, at(T + 60)},
      {CLIENT_SHORT_LIMIT, at(T + 49), T, false, at(T + 61)},
      {CLIENT_SHORT_LIMIT, at(T + 61), T, true, at(T + 12)},
      {CLIENT_SHORT_LIMIT, INT32_MAX, T, true, at(T + 12)},
      {CLIENT_SHORT_LIMIT, INT32_MIN, T, true, at(T + 12)},
      {CLIENT_LONG_LIMIT, 0, T, true, at(T + 360)},
      {CLIENT_LONG_LIMIT, at(T + 3240), T, true, at(T + 3600)},
      {CLIENT_LONG_LIMIT, at(T + 3241), T, false, at(T + 3601)},
      {CLIENT_LONG_LIMIT, at(T + 3601), T, true, at(T + 360)},
      {ACCOUNT_LIMIT, 0, T, true, at(T + 60)},
      {ACCOUNT_LIMIT, at(T + 3540), T, true, at(T + 3600)},
      {ACCOUNT_LIMIT, at(T + 3541), T, false, at(T + 3601)},
      {ACCOUNT_LIMIT, at(T + 3601), T, true, at(T + 60)},
      // A clock past the stored range: held to its end, never wrapped.
      {CLIENT_SHORT_LIMIT, INT32_MAX, int64_t{INT32_MAX}, true, INT32_MAX},
      {ACCOUNT_LIMIT, INT32_MIN, int64_t{INT32_MAX} * 4, true, INT32_MAX},
      {CLIENT_SHORT_LIMIT, 0, int64_t{INT32_MIN} - 100, true, INT32_MIN},
      {CLIENT_LONG_LIMIT, 0, int64_t{INT32_MIN} - 1000, true, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(try_allowed(c.limit, c.stored, c.now), c.allowed) << c.limit.tries << ": " << c.stored << " at " << c.now;
    EXPECT_EQ(after_wrong_try(c.limit, c.stored, c.now), c.after_wrong)
        << c.limit.tries << ": " << c.stored << " at " << c.now;
  }
}

// The file's bytes, written by hand: the layout that reader and writer share.
TEST(TriesFileLayout, EncodesLittleEndianAtTheNamedOffsets) {
  GameTries t{};
  t.sequence = 0x01020304;
  std::strcpy(t.accounts[20].name, "p01");
  t.accounts[20].until = -2;
  std::strcpy(t.clients[15].key, "192.0.2.1");
  t.clients[15].short_until = 0x11223344;
  t.clients[15].long_until = 0x55667788;
  t.clients[15].last_counted = 0x0a0b0c0d;
  uint8_t image[tries_layout::COPY_SIZE];
  encode_tries(t, image);
  const std::string bytes(reinterpret_cast<const char*>(image), sizeof image);
  using namespace tries_layout;
  EXPECT_EQ(bytes.substr(0, 8), std::string("TRY1\x04\x03\x02\x01", 8));
  const std::size_t a = ACCOUNT_TABLE + 20 * ACCOUNT_SIZE;
  EXPECT_EQ(bytes.substr(a, 4), std::string("p01\0", 4));
  EXPECT_EQ(bytes.substr(a + ACCOUNT_UNTIL, 4), "\xfe\xff\xff\xff");
  const std::size_t c = CLIENT_TABLE + 15 * CLIENT_SIZE;
  EXPECT_EQ(bytes.substr(c, 10), std::string("192.0.2.1\0", 10));
  EXPECT_EQ(bytes.substr(c + CLIENT_SHORT_UNTIL, 12), "\x44\x33\x22\x11\x88\x77\x66\x55\x0d\x0c\x0b\x0a");
  EXPECT_EQ(c + CLIENT_SIZE + 4, COPY_SIZE);
  GameTries back{};
  ASSERT_TRUE(decode_tries(image, back));
  EXPECT_EQ(encoded(back), bytes);
  // One byte changed anywhere: the copy is no copy, and holds nothing.
  for (std::size_t at : {MAGIC, SEQUENCE, a + ACCOUNT_UNTIL, c + CLIENT_LAST_COUNTED, CHECKSUM + 3}) {
    uint8_t damaged[COPY_SIZE];
    std::memcpy(damaged, image, COPY_SIZE);
    damaged[at] ^= 1;
    EXPECT_FALSE(decode_tries(damaged, back)) << at;
    EXPECT_EQ(back.sequence, 0u) << at;
    EXPECT_EQ(back.clients[15].key[0], '\0') << at;
  }
}

}  // namespace
}  // namespace account_test
