#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/game_log.h"
#include "store_test_support.h"

namespace {

TEST(GameLogName, IsTheNumberZeroFilledToAtLeastFourDigits) {
  EXPECT_EQ(log_file_name(1), "bbsd0001.log");
  EXPECT_EQ(log_file_name(12345), "bbsd12345.log");
  EXPECT_EQ(log_archive_name(1, 9), "bbsd0001.log.9");
}

using GameLog = InSiteDir;

TEST_F(GameLog, AppendAddsTheEntryAndOneLineEndAsText) {
  append_log("abc", 1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "abc\n");
  append_log("\n%s %n\n", 1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "abc\n\n%s %n\n\n");
  EXPECT_FALSE(site.exists("bbsd0002.log"));
}

// The current log and archives 1..9 as letters: '.' for a missing file.
std::string archives(const CgiSite& site) {
  std::string s = site.exists("bbsd0001.log") ? site.read_file("bbsd0001.log") : ".";
  for (int n = 1; n <= 9; ++n) {
    std::string name = log_archive_name(1, n);
    s += '|';
    s += site.exists(name) ? site.read_file(name) : std::string(".");
  }
  return s;
}

void write_archives(const CgiSite& site, const std::string& current, const std::string& present) {
  if (!current.empty()) site.write_file("bbsd0001.log", current);
  for (char n : present) site.write_file(log_archive_name(1, n - '0'), std::string(1, n));
}

TEST_F(GameLog, RotationShiftsArchivesAndDropsTheNinth) {
  struct Case {
    const char* what;
    std::string current, present, after;
  } cases[] = {
      {"all nine", "C", "123456789", ".|C|1|2|3|4|5|6|7|8"},
      {"gaps move up", "C", "13", ".|C|1|.|3|.|.|.|.|."},
      {"no archives", "C", "", ".|C|.|.|.|.|.|.|.|."},
      {"no current log", "", "13", ".|1|.|3|.|.|.|.|.|."},
      {"nothing", "", "", ".|.|.|.|.|.|.|.|.|."},
  };
  for (const Case& c : cases) {
    CgiSite dir;
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    write_archives(dir, c.current, c.present);
    rotate_log(1);
    EXPECT_EQ(archives(dir), c.after) << c.what;
    EXPECT_FALSE(dir.exists("bbsd0001_tmp")) << c.what;
    ASSERT_EQ(chdir(site.dir().c_str()), 0);
  }
}

// A rotation cut short by a kill, as it lies on disk, is finished by the
// next rotation, which then has no log of its own left to archive: the old
// log is archive 1 once, the archives moved up once, and archive 9 (here
// the "9") is the only one dropped.
TEST_F(GameLog, ARotationCutShortIsFinishedByTheNext) {
  struct Case {
    const char* what;
    const char* present;      // archives, as in write_archives
    std::string tmp;        // "=log": linked to the log; "moved": the log renamed there; empty: none
    const char* tmp_name;   // the game's own name, or the one all games once shared
    bool log_is_archive_1;  // the log and archive 1 are one file
    std::string after;
  } cases[] = {
      {"cut after the link", "123456789", "=log", "bbsd0001_tmp", false, ".|C|1|2|3|4|5|6|7|8"},
      {"cut after archive 9 went", "12345678", "=log", "bbsd0001_tmp", false, ".|C|1|2|3|4|5|6|7|8"},
      {"cut after 8 became 9 (\"9\" is the old 8)", "12345679", "=log", "bbsd0001_tmp", false,
       ".|C|1|2|3|4|5|6|7|9"},
      {"cut after 1 became 2", "2345678", "=log", "bbsd0001_tmp", false, ".|C|2|3|4|5|6|7|8|."},
      {"renamed, cut after 8 became 9", "12345679", "moved", "bbsd0001_tmp", false,
       ".|C|1|2|3|4|5|6|7|9"},
      {"renamed, cut after 1 became 2", "2345678", "moved", "bbsd0001_tmp", false,
       ".|C|2|3|4|5|6|7|8|."},
      {"the shared name, linked, cut after the link", "123456789", "=log", "bbsd_tmp", false,
       ".|C|1|2|3|4|5|6|7|8"},
      {"the shared name, linked, cut after 1 became 2", "2345678", "=log", "bbsd_tmp", false,
       ".|C|2|3|4|5|6|7|8|."},
      {"cut before the log's own name went", "", "", "", true, ".|C|.|.|.|.|.|.|.|."},
  };
  for (const Case& c : cases) {
    CgiSite dir;
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    write_archives(dir, "C", c.present);
    if (c.tmp == "=log") {
      ASSERT_EQ(::link("bbsd0001.log", c.tmp_name), 0);
    }
    if (c.tmp == "moved") {
      ASSERT_EQ(::rename("bbsd0001.log", c.tmp_name), 0);
    }
    if (c.log_is_archive_1) {
      ASSERT_EQ(::link("bbsd0001.log", "bbsd0001.log.1"), 0);
    }
    rotate_log(1);
    EXPECT_EQ(archives(dir), c.after) << c.what;
    EXPECT_FALSE(dir.exists("bbsd0001_tmp")) << c.what;
    EXPECT_FALSE(dir.exists("bbsd_tmp")) << c.what;
    ASSERT_EQ(chdir(site.dir().c_str()), 0);
  }
}

// What lies under "bbsd_tmp", the name that all games once shared, is
// taken only while it is linked to this game's log: a file of one link
// there may hold any game's log, and one linked to another game's log is
// that game's. Both stay as they are, and this game's log is archived as
// if they were not there.
TEST_F(GameLog, AForeignOrLeftOverRotationNameIsNeverTaken) {
  write_archives(site, "C", "12");
  site.write_file("bbsd_tmp", "T");
  rotate_log(1);
  EXPECT_EQ(archives(site), ".|C|1|2|.|.|.|.|.|.");
  EXPECT_EQ(site.read_file("bbsd_tmp"), "T");

  site.remove("bbsd_tmp");
  site.write_file("bbsd0001.log", "D");
  site.write_file("bbsd0002.log", "other game");
  ASSERT_EQ(::link("bbsd0002.log", "bbsd_tmp"), 0);
  rotate_log(1);
  EXPECT_EQ(archives(site), ".|D|C|1|2|.|.|.|.|.");
  EXPECT_EQ(site.read_file("bbsd_tmp"), "other game");
  EXPECT_EQ(site.read_file("bbsd0002.log"), "other game");
  EXPECT_FALSE(site.exists("bbsd0002.log.1"));
}

// A start's retry finds the new log that the start cut short left: empty,
// or holding just the start's entry. It keeps that rotation instead of
// archiving once more; any other log is archived.
TEST_F(GameLog, ANewLogLeftByAStartCutShortIsStartedAgainNotArchived) {
  struct Case {
    const char* what;
    std::string current, after;
  } cases[] = {
      {"empty", "", "S\n|1|.|.|.|.|.|.|.|."},
      {"just this start", "S\n", "S\n|1|.|.|.|.|.|.|.|."},
      {"another start", "R\n", "S\n|R\n|1|.|.|.|.|.|.|."},
      {"this start and more", "S\nmove\n", "S\n|S\nmove\n|1|.|.|.|.|.|.|."},
      {"no log", "-", "S\n|1|.|.|.|.|.|.|.|."},
  };
  for (const Case& c : cases) {
    CgiSite dir;
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    write_archives(dir, "", "1");
    if (c.current != "-") dir.write_file("bbsd0001.log", c.current);
    start_new_log("S", 1);
    EXPECT_EQ(archives(dir), c.after) << c.what;
    ASSERT_EQ(chdir(site.dir().c_str()), 0);
  }
}

TEST_F(GameLog, AnEntryThatEndsTheLogAlreadyIsNotWrittenTwice) {
  append_log_unless_last("end", 1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "end\n");
  append_log_unless_last("end", 1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "end\n");
  append_log("move", 1);
  append_log_unless_last("end", 1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "end\nmove\nend\n");
  append_log_unless_last("nd", 1);  // a tail of the last entry is not the entry
  EXPECT_EQ(site.read_file("bbsd0001.log"), "end\nmove\nend\nnd\n");
}

TEST_F(GameLog, AFailedSaveWithdrawsOnlyTheEntriesSinceTheLastSave) {
  append_log("saved", 1);
  log_entries_saved();
  append_log("one", 1);
  append_log("two", 1);
  withdraw_unsaved_log_entries(2);  // another game's save: not this log
  EXPECT_EQ(site.read_file("bbsd0001.log"), "saved\none\ntwo\n");
  withdraw_unsaved_log_entries(1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "saved\n");
}

TEST_F(GameLog, AWithdrawalAfterARotationLeavesTheArchiveAlone) {
  append_log("end of the old game", 1);
  rotate_log(1);
  append_log("start of the new game", 1);
  withdraw_unsaved_log_entries(1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "");
  EXPECT_EQ(site.read_file("bbsd0001.log.1"), "end of the old game\n");
}

std::string entry_text(int i) {
  // Longer than a pipe's atomic write, so only the lock keeps it whole.
  std::string body(6000, static_cast<char>('A' + i % 26));
  return "entry " + std::to_string(i) + " " + body;
}

// Many writers at once, and viewers among them: every entry is in the log
// exactly once and whole, and each view shows whole entries only.
TEST(GameLogConcurrency, SimultaneousAppendsLoseAndInterleaveNothing) {
  CgiSite site;
  site.write_file("bbsd0001.log", "");
  const int n = 60;
  std::vector<CgiProcess> writers, viewers;
  {
    HeldLock hold(site.path("bbsd0001.log"), F_WRLCK);
    ASSERT_TRUE(hold.ok());
    for (int i = 0; i < n; ++i) {
      writers.push_back(start_probe(site, "append", {{"ENTRY", entry_text(i)}}));
      if (i % 6 == 0) viewers.push_back(start_probe(site, "print_log"));
    }
  }
  std::set<std::string> all;
  for (int i = 0; i < n; ++i) all.insert(entry_text(i));
  for (CgiProcess& p : writers) EXPECT_EQ(finish(p).status, 0);
  for (CgiProcess& p : viewers) {
    CgiResult r = finish(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
  }
  std::string log = site.read_file("bbsd0001.log");
  std::set<std::string> seen;
  std::size_t count = 0;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t nl = log.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    std::string e = log.substr(at, nl - at);
    EXPECT_EQ(all.count(e), 1u) << "torn entry at " << at;
    seen.insert(e);
    ++count;
    at = nl + 1;
  }
  EXPECT_EQ(count, static_cast<std::size_t>(n));
  EXPECT_EQ(seen, all);
}

// A move's whole path, data file lock first, then the log's: both files
// end up with every request's change.
TEST(GameLogConcurrency, SimultaneousMovesKeepDataAndLogInStep) {
  CgiSite site;
  site.write_file("data0001.cgi", std::string(3788, '\0'));
  const int n = 50;
  std::vector<CgiProcess> procs;
  {
    HeldLock hold(site.path("data0001.cgi"), F_WRLCK);
    ASSERT_TRUE(hold.ok());
    for (int i = 0; i < n; ++i)
      procs.push_back(start_probe(site, "increment", {{"ENTRY", "move " + std::to_string(i)}}));
  }
  for (CgiProcess& p : procs) EXPECT_EQ(finish(p).out, "ok");
  std::string data = site.read_file("data0001.cgi");
  EXPECT_EQ(static_cast<uint8_t>(data[292]), n);
  std::set<std::string> seen;
  std::string log = site.read_file("bbsd0001.log");
  for (std::size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
    seen.insert(log.substr(at, nl - at));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), n);
}

}  // namespace
