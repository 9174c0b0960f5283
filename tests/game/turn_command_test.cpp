/*
 * Posts moves to the real binary and checks in what order faults are reported and what an accepted
 * move leaves in the data file and the log. Tests craft the game in the global state, call save()
 * before posting, and must load it back, as play() does, before reading results from that state.
 * Refused moves are checked by comparing the data file's bytes before and after. Tests that
 * compare times run inside within_one_second, since the program reads its own clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "move_site.h"
#include "support/held_lock.h"

namespace {

class TurnCommand : public MoveSite {
 protected:
  void SetUp() override {
    MoveSite::SetUp();
    // The order gives the slots: taro 1, hanako 2, jiro 3, and the tests use these numbers
    // directly. The passwords of hanako and jiro have the shortest and longest accepted lengths, 4
    // and 16 bytes.
    add_player("taro", "secret1");
    add_player("hanako", "abcd");
    add_player("jiro", "0123456789abcdef");
    save();
  }
  // Claims a start cell, which needs no neighbouring cell, so a refusal comes from what the test
  // changed.
  static Move good() { return Move{"taro", "secret1", 0, "7", "7", "hi"}; }
  std::string page_of(const std::string& body) const { return page_body(site.post(body)); }
};

TEST_F(TurnCommand, FormErrorsAreReportedFirstInTheirOrder) {
  const std::string bad_number = "error2:" + euc("パラメータが不正") + "\n";
  const std::string no_name = "error2:" + euc("名前を入力してください") + "\n";
  const std::string long_name = "error2:" + euc("名前が長すぎます") + "\n";
  const std::string bad_pass = "error2:" + euc("パスワードは４〜１６文字です") + "\n";
  const std::string bad_command = "error2:" + euc("パラメータが不正です") + "\n";
  const std::string long_comment = "error2:" + euc("コメントが長すぎます。") + "\n";
  const std::string tag = "error2:" + euc("コメントにタグは使えません") + "\n";
  const std::string unknown = "error2:" + euc("未登録のユーザー名です。") + "\n";
  // Many cases carry several faults at once, and the page shows which check comes first: game
  // number, missing name, long name, password length, command, comment length, tag, unknown name.
  // Limits are probed from both sides: game 1000 gets as far as the name check and 1001 does not;
  // a name of 33 bytes is looked up and one of 34 is too long. The comment that starts with a tag
  // and counts 3 + 28 = 31 bytes is reported for its length. Administrator, the name in slot 0,
  // counts as unregistered.
  struct Case {
    std::string game;
    Move move;
    std::string page;
  } cases[] = {
      {"0", good(), bad_number},
      {"-1", Move{"", "x", 7, "1", "1", "<b>"}, bad_number},
      {"1001", good(), bad_number},
      {"abc", good(), bad_number},
      {"1000", Move{"", "secret1", 0, "7", "7", "hi"}, no_name},
      {"1", Move{"", "", 9, "7", "7", "<b>"}, no_name},
      {"1", Move{std::string(34, 'n'), "", 9, "7", "7", "<b>"}, long_name},
      {"1", Move{std::string(33, 'n'), "secret1", 0, "7", "7", "hi"}, unknown},
      {"1", Move{"taro", "abc", 9, "7", "7", "<b>"}, bad_pass},
      {"1", Move{"taro", "0123456789abcdefg", 0, "7", "7", "hi"}, bad_pass},
      {"1", Move{"taro", "secret1", 2, "7", "7", "<b>"}, bad_command},
      {"1", Move{"taro", "secret1", -1, "7", "7", "hi"}, bad_command},
      {"1", Move{"taro", "secret1", 0, "7", "7", "<b>0123456789012345678901234567"}, long_comment},
      {"1", Move{"taro", "secret1", 0, "7", "7", "<b>bold</b>"}, tag},
      {"1", Move{"taro", "secret1", 0, "7", "7", "never closed <"}, tag},
      {"1", Move{"nobody", "secret1", 0, "7", "7", "hi"}, unknown},
      {"1", Move{"Administrator", "secret1", 0, "7", "7", "hi"}, unknown},
  };
  const std::string before = file_bytes();
  for (const Case& c : cases) {
    CgiResult r = site.post(body(c.move, c.game));
    EXPECT_EQ(r.status, 0) << c.game << " " << c.move.name;
    EXPECT_EQ(page_body(r), c.page) << c.game << " " << c.move.name << " " << c.move.pass;
  }
  EXPECT_EQ(file_bytes(), before);
  EXPECT_FALSE(site.exists("bbsd0001.log"));
}

TEST_F(TurnCommand, AGameNotOpenForMovesWinsOverAWrongNameOrPassword) {
  struct Case {
    int32_t state;
    int64_t start_offset;
  } cases[] = {{STATE_CREATED, -3600}, {STATE_FINISHED, -3600}, {STATE_WAITING, -3600},
               {STATE_RUNNING, 60}};
  // The last case is a running game whose start lies 60 seconds ahead: it is closed to moves just
  // like the other states.
  for (const Case& c : cases) {
    game_header.state = c.state;
    game_header.start_time = static_cast<int32_t>(now + c.start_offset);
    save();
    const std::string before = file_bytes();
    // A correct move, a wrong password and an unknown name must all get the same page, so the
    // state is checked before the player is.
    for (const Move& m : {good(), Move{"taro", "wrong12", 0, "7", "7", "hi"},
                          Move{"nobody", "secret1", 1, "7", "7", "hi"}}) {
      EXPECT_EQ(page_of(body(m)), "no_start:\n") << "state " << c.state;
    }
    // A form error still comes first.
    const std::string too_long(31, 'c');
    // Move keeps only the pointer to the comment, so the string has to outlive the call to body().
    EXPECT_EQ(page_of(body(Move{"taro", "secret1", 0, "7", "7", too_long.c_str()})),
              "error2:" + euc("コメントが長すぎます。") + "\n");
    EXPECT_EQ(file_bytes(), before);
  }
}

TEST_F(TurnCommand, TheWholePasswordMustBeGiven) {
  const std::string wrong = "error2:" + euc("パスワードが違います") + "\n";
  // All cases play on one saved game, so the two accepted moves claim different start cells:
  // hanako takes (7,7) and jiro (7,9).
  struct Case {
    Move move;
    bool accepted;
  } cases[] = {
      {Move{"taro", "secret", 0, "7", "7", "a"}, false},    // a prefix
      {Move{"taro", "secret12", 0, "7", "7", "a"}, false},  // longer
      {Move{"taro", "Secret1", 0, "7", "7", "a"}, false},
      {Move{"hanako", "abc", 0, "7", "7", "a"}, false},  // refused for its length anyway
      {Move{"hanako", "abcd", 0, "7", "7", "a"}, true},  // 4 bytes
      {Move{"jiro", "0123456789abcde", 0, "7", "9", "a"}, false},
      {Move{"jiro", "0123456789abcdef", 0, "7", "9", "a"}, true},  // 16 bytes
  };
  for (const Case& c : cases) {
    std::string page = page_of(body(c.move));
    if (c.accepted) {
      EXPECT_EQ(page.substr(0, page.find('\n')), "o_put.html") << c.move.name << " " << c.move.pass;
    } else {
      EXPECT_NE(page, "o_put.html") << c.move.pass;
      // A password under 4 bytes is stopped by the form check with another message, so the text
      // for a wrong one is expected only from 4 bytes up.
      if (c.move.pass.size() >= 4) {
        EXPECT_EQ(page, wrong) << c.move.name << " " << c.move.pass;
      }
    }
  }
}

TEST_F(TurnCommand, AGameWithoutItsDataFileIsAFatalError) {
  CgiResult r = site.post(body(good(), "5"));
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 is a test for a prefix: the error still arrives as a page with its
  // header, and the rest of the text is left open.
  EXPECT_EQ(r.out.rfind("Content-type: text/html\n\nError : ", 0), 0u) << r.out;
}

TEST_F(TurnCommand, ACommentOfThirtyBytesIsTakenAndStored) {
  // Each kana takes two bytes in EUC-JP, so 10 x 2 + 10 = 30. The limit counts bytes, not
  // characters.
  const std::string comment = euc("あいうえおかきくけこ") + "0123456789";  // 30 bytes
  ASSERT_EQ(comment.size(), 30u);
  std::string page = play(Move{"taro", "secret1", 0, "7", "7", comment.c_str()});
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_put.html");
  EXPECT_EQ(std::string(player_table[1].comment), comment);
  EXPECT_NE(log().find("\ntaro" + euc("「") + comment + euc("」") + "\n"), std::string::npos);
}

TEST_F(TurnCommand, AJapaneseNameAndCommentReachTheLogAsTheyCame) {
  const std::string name = euc("太郎"), comment = euc("よろしく");
  std::string page;
  within_one_second([&] {
    // Every attempt starts afresh: new_game takes a new now and drops the players from SetUp, so
    // this name gets slot 1, and the old log must go because the whole file is compared below.
    new_game();
    site.remove("bbsd0001.log");
    add_player(name, "secret1");
    save();
    page = play(Move{name, "secret1", 0, "7", "7", comment.c_str()});
  });
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_put.html");
  EXPECT_EQ(cell(6, 6), 1);
  EXPECT_EQ(log(), std::string("\n") + utc_text(now, "%m/%d %H:%M") + " x:07 y:07 " + euc("奪取") +
                       ":00  host : 192.0.2.1\n" + name + euc("「") + comment + euc("」") + "\n");
}

TEST_F(TurnCommand, StrayClosingBracketsLeaveTheComment) {
  play(Move{"taro", "secret1", 0, "7", "7", "a>b>"});
  // Only '>' is dropped in silence; a '<' has the whole move refused.
  EXPECT_EQ(std::string(player_table[1].comment), "ab");
  EXPECT_NE(log().find("\ntaro" + euc("「ab」") + "\n"), std::string::npos) << log();
}

TEST_F(TurnCommand, WithoutACommentTheLogSaysSoAndTheStoredOneStays) {
  // A null comment makes body() leave the field out altogether, which differs from sending an
  // empty one. The "hello" below comes from add_player.
  play(Move{"taro", "secret1", 0, "7", "7", nullptr});
  EXPECT_EQ(std::string(player_table[1].comment), "hello");
  EXPECT_NE(log().find("\ntaro" + euc("「(コメント無し)」") + "\n"), std::string::npos) << log();
}

TEST_F(TurnCommand, CoordinatesAreCountedFromOneAndAnyIntIsSafe) {
  // The program takes 1 off each coordinate, and for the smallest int that result does not fit an
  // int. The command decides which error page is expected: o_put_error.html for 0,
  // o_mine_error.html for 1.
  struct Case {
    std::string x, y;
    int command;
    const char* page;
  } cases[] = {
      {"0", "7", 0, "o_put_error.html"},            // x -1
      {"7", "16", 0, "o_put_error.html"},           // y 15
      {"-2147483648", "7", 0, "o_put_error.html"},  // the smallest int less one
      {"7", "-2147483648", 0, "o_put_error.html"},
      {"-2147483648", "-2147483648", 1, "o_mine_error.html"},
      {"2147483647", "7", 1, "o_mine_error.html"},
      {"-99999999999999999999", "7", 0, "o_put_error.html"},  // clamped to the smallest int
  };
  const std::string before = file_bytes();
  for (const Case& c : cases) {
    std::string page = page_of(body(Move{"taro", "secret1", c.command, c.x, c.y, "hi"}));
    EXPECT_EQ(page.substr(0, page.find('\n')), c.page) << c.x << "," << c.y;
  }
  EXPECT_EQ(file_bytes(), before);
  // (7,7) counted from 1 is the start cell (6,6) counted from 0.
  play(good());
  // The claim succeeds after all the refusals, so they did not use up taro's turn.
  EXPECT_EQ(cell(6, 6), 1);
}

// Every cell but (15,15) counted from 1 is owned or mined: the claim of it
// fills the board and finishes the game after its page.
TEST_F(TurnCommand, TheMoveThatFillsTheBoardEndsTheGame) {
  for (int command : {0, 1}) {
    std::string page;
    within_one_second([&] {
      new_game();
      site.remove("bbsd0001.log");
      int taro = add_player("taro", "secret1");
      int hanako = add_player("hanako", "abcd");
      // A chequered board: taro holds the cells with an odd sum. That puts (13,14) and (14,13) in
      // his hands, next to the one cell left to claim.
      for (int x = 0; x < BOARD_SIZE; ++x)
        for (int y = 0; y < BOARD_SIZE; ++y) cell(x, y) = static_cast<int8_t>((x + y) % 2 ? taro : hanako);
      // A buried mine counts as filled, so it must not keep the game open.
      cell(3, 3) = static_cast<int8_t>(-hanako);
      cell(14, 14) = CELL_CRATER;
      save();
      page = play(Move{"taro", "secret1", command, "15", "15", "last"});
    });
    const char* expected_page = command == 0 ? "o_put.html" : "o_mine.html";
    EXPECT_EQ(page.substr(0, page.find('\n')), expected_page);
    EXPECT_EQ(game_header.state, STATE_FINISHED);
    EXPECT_EQ(game_header.last_update, now);
    const int64_t start = now - 3600;
    // The next start is the first whole number of days after the start that lies more than 600
    // seconds ahead. Here (3600 + 600) / 86400 is 0, so it is start + 86400.
    EXPECT_EQ(game_header.next_start, start + 86400 * ((now + 600 - start) / 86400 + 1));
    // Nothing is captured: both straight neighbours are taro's already, and the diagonal holds
    // only hanako's cells down to her mine, with none of taro's to close it.
    std::string entry = command == 0 ? " x:15 y:15 " + euc("奪取") + ":00  host : "
                                     : " " + euc("地雷を設置") + " host : ";
    // The end of the game is a second entry, after the one of the move that caused it.
    EXPECT_EQ(log(), std::string("\n") + utc_text(now, "%m/%d %H:%M") + entry + "192.0.2.1\ntaro" + euc("「last」") +
                         "\n" + "\n" + euc("ゲーム終了。") + "\n");
    expect_invariants();
    // Later moves find the game closed.
    EXPECT_EQ(page_of(body(Move{"hanako", "abcd", 0, "1", "1", "x"})), "no_start:\n");
  }
}

TEST_F(TurnCommand, AMoveThatLeavesAFreeCellDoesNotEndTheGame) {
  for (int x = 0; x < BOARD_SIZE; ++x)
    for (int y = 0; y < BOARD_SIZE; ++y) cell(x, y) = 2;
  // Two free cells: the claim takes (0,0) and leaves (0,1). Taro holds nothing here, so his score
  // is 0 and hanako's cells beside it are enough for the claim.
  cell(0, 0) = CELL_EMPTY;
  cell(0, 1) = CELL_EMPTY;
  save();
  play(Move{"taro", "secret1", 0, "1", "1", "x"});
  EXPECT_EQ(game_header.state, STATE_RUNNING);
  EXPECT_EQ(log().find(euc("ゲーム終了。")), std::string::npos);
}

// A move page whose template is missing: the claim was logged and saved
// before the page, and the end of the full board never comes in that request.
TEST_F(TurnCommand, AMissingMovePageEndsAfterTheMoveWasSavedAndBeforeTheGameEnds) {
  for (int command : {0, 1}) {
    new_game();
    site.remove("bbsd0001.log");
    int taro = add_player("taro", "secret1");
    for (int x = 0; x < BOARD_SIZE; ++x)
      for (int y = 0; y < BOARD_SIZE; ++y) cell(x, y) = static_cast<int8_t>(taro);
    cell(14, 14) = CELL_CRATER;
    save();
    const char* tmpl = command == 0 ? "o_put.html" : "o_mine.html";
    // Removed after the save and only for this one request; it is put back below so that just one
    // template is missing at a time.
    site.remove(tmpl);
    CgiResult r = post(Move{"taro", "secret1", command, "15", "15", "last"});
    site.write_file(tmpl, std::string(tmpl) + "\n");
    EXPECT_EQ(r.status, 1) << tmpl;
    EXPECT_EQ(page_body(r), std::string("Error : ") + tmpl + " : No such file or directory");
    load();
    // A mine is stored as the negative slot of its owner, a claimed cell as the positive one.
    EXPECT_EQ(cell(14, 14), command == 0 ? taro : -taro) << tmpl;
    // The saved board is full, yet the state is still running: the request ended at the page,
    // ahead of the step that closes the game.
    EXPECT_EQ(game_header.state, STATE_RUNNING) << tmpl;
    EXPECT_NE(log().find(euc("「last」")), std::string::npos) << tmpl;
    EXPECT_EQ(log().find(euc("ゲーム終了。")), std::string::npos) << tmpl;
  }
}

// A log that cannot be opened ends the move before its save: the game stays
// as it was and no page claims the move.
TEST_F(TurnCommand, AMoveWhoseLogCannotBeWrittenIsLostWhole) {
  cell(4, 4) = 1;  // taro's
  save();
  // A directory under the log's name makes opening it for writing fail even for root, which
  // permission bits would not do.
  ASSERT_EQ(::mkdir(site.path("bbsd0001.log").c_str(), 0755), 0);
  const std::string before = file_bytes();
  // A claim of the start cell (7,7) and a mine next to taro's cell.
  for (const Move& m : {Move{"taro", "secret1", 0, "7", "7", "hi"},
                        Move{"taro", "secret1", 1, "6", "6", "hi"}}) {
    CgiResult r = post(m);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(page_body(r), "Error : bbs data open : Is a directory");
    EXPECT_EQ(file_bytes(), before);
  }
}

// Moves of one game at the same moment queue behind its lock: each load,
// change and save stands whole, so no mine laid is lost from the file.
TEST_F(TurnCommand, SimultaneousMovesLoseNothing) {
  // Clears the start cells too, so taro's row is all that the mines can adjoin.
  for (int8_t& c : game_header.map) c = CELL_EMPTY;
  for (int x = 0; x < BOARD_SIZE; ++x) cell(x, 7) = 1;  // taro's row; a mine beside each cell
  // Enough for the 30 mines below. save() recounts scores and buried mines but leaves mines_left
  // as set here.
  player_table[1].mines_left = 40;
  save();
  std::vector<CgiProcess> runs;
  {
    // Holding the lock while all 30 processes start makes them pile up behind it. They are
    // finished only after this block, since waiting for one while the lock is held would never
    // end.
    HeldLock hold(site.path("data0001.cgi"), F_WRLCK);
    ASSERT_TRUE(hold.ok());
    for (int x1 = 1; x1 <= BOARD_SIZE; ++x1) {
      // Counted from 1, these are the rows on either side of taro's row, which is 7 counted from
      // 0.
      for (const char* y1 : {"7", "9"}) {
        const std::string b = body(Move{"taro", "secret1", 1, std::to_string(x1), y1, "m"});
        runs.push_back(site.start(CgiSite::post_env(b), b));
      }
    }
  }
  for (CgiProcess& p : runs) {
    CgiResult r = finish(p);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(page_body(r).rfind("o_mine.html\n", 0), 0u) << r.out;
  }
  load();
  // 40 - 30 = 10. Had two processes loaded the same state, one save would overwrite the other and
  // fewer mines would be counted.
  EXPECT_EQ(player_table[1].mines_left, 10);
  EXPECT_EQ(player_table[1].mines_buried, 30);
  expect_invariants();
  const std::string entry = euc("地雷を設置");
  std::size_t entries = 0;
  for (std::size_t at = log().find(entry); at != std::string::npos; at = log().find(entry, at + 1)) ++entries;
  EXPECT_EQ(entries, 30u);
}

}  // namespace
