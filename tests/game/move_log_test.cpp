/*
 * Checks the text of a log entry for each kind of move, the escaping and length limit of the host
 * text, and how a context is filled from the environment, the player table and the arguments. The
 * entry tests start from one shared sample and compare whole strings, so a changed space or line
 * break fails them. The context test writes to the process environment and the global player table
 * and does not put them back.
 */
#include "game/move_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/japanese_text.h"
#include "store/game_state.h"

namespace {

MoveLogContext sample() {
  MoveLogContext m;
  m.time = "04/01 21:05";
  m.x = 3;
  m.y = 12;
  m.host = "192.0.2.9";
  m.mover = euc("太郎");
  m.comment = euc("よろしく");
  return m;
}

TEST(MoveLogEntries, ReadByteForByte) {
  MoveLogContext m = sample();
  const std::string tail = "\n" + euc("太郎「よろしく」");
  const std::string owner = euc("花子");
  const MoveDetail none{}, hanako{.captured = 0, .owner = owner};
  // The captured count is padded to two digits but not cut: 7 reads :07 and 123 reads :123. Two
  // entries have two spaces before "host", the others one. The lay_mine entry carries no
  // coordinates, so it does not give the mine's place away.
  const struct {
    MoveEvent event;
    MoveDetail detail;
    std::string entry;
  } cases[] = {
      {MoveEvent::claim, {.captured = 7, .owner = {}},
       "\n04/01 21:05 x:03 y:12 " + euc("奪取") + ":07  host : 192.0.2.9" + tail},
      {MoveEvent::claim, {.captured = 123, .owner = {}},
       "\n04/01 21:05 x:03 y:12 " + euc("奪取") + ":123  host : 192.0.2.9" + tail},
      {MoveEvent::claim_own_mine, none,
       "\n04/01 21:05 x:03 y:12 " + euc("自爆") + "  host : 192.0.2.9" + tail},
      {MoveEvent::claim_mine, hanako,
       "\n04/01 21:05 x:03 y:12 " + owner + euc("の地雷を踏む") + " host : 192.0.2.9" + tail},
      {MoveEvent::lay_mine, none, "\n04/01 21:05 " + euc("地雷を設置") + " host : 192.0.2.9" + tail},
      {MoveEvent::lay_on_own_mine, none,
       "\n04/01 21:05 x:03 y:12 " + euc("自分の地雷で自爆") + " host : 192.0.2.9" + tail},
      {MoveEvent::lay_on_mine, hanako,
       "\n04/01 21:05 x:03 y:12 " + euc("地雷を設置しようとして逆に") + owner + euc("の地雷を踏む") +
           " host : 192.0.2.9" + tail},
  };
  for (const auto& c : cases)
    EXPECT_EQ(move_entry(c.event, m, c.detail), c.entry) << static_cast<int>(c.event);
}

TEST(MoveLogEntries, PercentSignsInNamesAndCommentsStayText) {
  MoveLogContext m = sample();
  // Passed through a printf format, these would be taken for conversions.
  m.mover = "%s%n";
  m.comment = "100%";
  EXPECT_EQ(move_entry(MoveEvent::lay_mine, m), "\n04/01 21:05 " + euc("地雷を設置") + " host : 192.0.2.9\n%s%n" +
                                   euc("「") + "100%" + euc("」"));
}

TEST(LogHostText, EscapesMarkup) {
  EXPECT_EQ(log_host_text("<script>alert('x&y')</script>\""),
            "&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;&quot;");
  EXPECT_EQ(log_host_text("host.example.jp"), "host.example.jp");
  EXPECT_EQ(log_host_text(""), "");
}

TEST(LogHostText, IsBoundedWithoutCuttingAnEntity) {
  EXPECT_EQ(log_host_text(std::string(10000, 'a')), std::string(LOG_HOST_MAX, 'a'));
  EXPECT_EQ(log_host_text(std::string(LOG_HOST_MAX, 'b')), std::string(LOG_HOST_MAX, 'b'));
  // 254 bytes and then an entity of 5: the entity does not fit and is left out.
  EXPECT_EQ(log_host_text(std::string(254, 'c') + "&dd"), std::string(254, 'c'));
  // 251 + 4 = 255 bytes, so this entity just fits and the d after it would be byte 256. In the
  // case above, the text ends at the entity that does not fit: the d after it is not moved into
  // the free byte.
  EXPECT_EQ(log_host_text(std::string(251, 'c') + "<d"), std::string(251, 'c') + "&lt;");
  EXPECT_EQ(log_host_text(std::string(100000, '<')).size(), 252u);  // 63 entities of 4
}

TEST(MoveLogContextTest, TakesTimeHostNameAndComment) {
  // Cleared so that REMOTE_ADDR alone can supply the host, whatever environment the tests run in.
  // TZ is fixed below because the expected time is in UTC.
  for (const char* v : {"REMOTE_HOST", "HTTP_VIA", "HTTP_FORWARDED", "HTTP_X_FORWARDED_FOR"}) {
    ::unsetenv(v);
  }
  ::setenv("REMOTE_ADDR", "192.0.2.33", 1);
  ::setenv("TZ", "UTC", 1);
  std::memset(player_table, 0, sizeof player_table);
  set_field_text(player_table[2].name, euc("次郎"));
  // Coordinates 0 and 14, counted from 0, come out as 1 and 15. The slot, 2, selects the name
  // stored above.
  MoveLogContext m = move_log_context(986159100, 0, 14, 2, "hi");  // 2001-04-01 21:05 UTC
  EXPECT_EQ(m.time, "04/01 21:05");
  EXPECT_EQ(m.x, 1u);
  EXPECT_EQ(m.y, 15u);
  EXPECT_EQ(m.host, "192.0.2.33");
  EXPECT_EQ(m.mover, euc("次郎"));
  EXPECT_EQ(m.comment, "hi");
}

}  // namespace
