// The log's end on the game page: the tail's pieces, and print_log run in a
// process of its own on a real log file.
#include "page/log_tail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/store_test_support.h"

namespace {

std::string lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// What reading the log with fgets into 256 bytes and printing the last
// `keep` reads gives: the model the tail must match.
std::string fgets_tail(const std::string& content, std::size_t keep) {
  std::vector<std::string> pieces;
  if (!content.empty()) {
    FILE* f = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) pieces.emplace_back(buf);
    std::fclose(f);
  }
  std::string tail;
  std::size_t first = pieces.size() > keep ? pieces.size() - keep : 0;
  for (std::size_t i = first; i < pieces.size(); ++i) tail += pieces[i];
  return tail;
}

TEST(LogTail, KeepsTheLast48Pieces) {
  const std::string long_line = std::string(600, 'L') + "\n";  // 255 + 255 + 91
  struct Case {
    const char* what;
    std::string log;
    std::string tail;
  } cases[] = {
      {"empty", "", ""},
      {"10 lines whole", lines(1, 10), lines(1, 10)},
      {"100 lines: 53 to 100", lines(1, 100), lines(53, 100)},
      {"48 lines exactly", lines(1, 48), lines(1, 48)},
      {"a 600-byte line inside the tail", lines(1, 5) + long_line + lines(1, 45),
       long_line + lines(1, 45)},
      {"a 600-byte line cut to its last piece", long_line + lines(1, 47),
       std::string(90, 'L') + "\n" + lines(1, 47)},
      {"a 255-byte line is two pieces", std::string(255, 'A') + "\n" + lines(1, 47),
       std::string("\n").append(lines(1, 47))},
      {"an unterminated last line", lines(1, 60) + "tail", lines(14, 60) + "tail"},
      {"empty lines count", std::string(60, '\n'), std::string(48, '\n')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_tail(c.log), c.tail) << c.what;
    EXPECT_EQ(log_tail(c.log), fgets_tail(c.log, 48)) << c.what;
  }
}

TEST(LogTail, MatchesLineBufferReadsOnMixedLogs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string log;
    int n = static_cast<int>(rng() % 80);
    for (int i = 0; i < n; ++i) {
      std::size_t len = rng() % 4 == 0 ? rng() % 800 : rng() % 60;
      log += std::string(len, static_cast<char>('a' + i % 26));
      if (i + 1 < n || rng() % 2) log += '\n';
    }
    ASSERT_EQ(log_tail(log), fgets_tail(log, 48)) << "round " << round;
  }
}

// Logs whose tails begin in awkward places: inside a long line, at a line
// of exactly two pieces, after lines of several pieces, at the log's start.
std::vector<std::string> window_logs() {
  const std::string piece(255, 'p');
  std::vector<std::string> logs = {
      lines(1, 100),
      lines(1, 30),
      lines(1, 20) + std::string(600, 'L') + "\n" + lines(1, 47),
      lines(1, 20) + std::string(5 * 255 + 17, 'M') + "\n" + lines(1, 44),
      lines(1, 9) + piece + piece.substr(1) + "\n" + lines(1, 46),
      lines(1, 9) + std::string(3000, 'U'),  // an unterminated last line
      lines(1, 60) + std::string(40, '\n'),
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 8; ++round) {
    std::string log;
    for (int i = 0; i < 90; ++i) {
      std::size_t len = rng() % 3 == 0 ? rng() % 900 : rng() % 40;
      log += std::string(len, static_cast<char>('a' + i % 26)) + "\n";
    }
    logs.push_back(log);
  }
  return logs;
}

// A window at the end of the log, cut at every offset, gives the tail that
// the whole log gives, or no answer; it answers whenever it holds a line end
// before the tail's start, and always when it is the whole log.
TEST(LogTail, AWindowAtTheEndGivesTheWholeLogsTailOrNothing) {
  for (const std::string& log : window_logs()) {
    const std::string expected(log_tail(log));
    const std::size_t tail_begin = log.size() - expected.size();
    for (std::size_t from = 0; from <= log.size(); ++from) {
      std::string_view window = std::string_view(log).substr(from);
      std::optional<std::size_t> start = log_tail_start(window, from == 0);
      std::size_t line_end = log.find('\n', from);
      if (from == 0 || line_end < tail_begin) {
        ASSERT_TRUE(start.has_value()) << "log of " << log.size() << ", window from " << from;
      }
      if (start) {
        ASSERT_EQ(window.substr(*start), expected)
            << "log of " << log.size() << ", window from " << from;
      }
    }
  }
}

// print_log reads the end of a long log first and more only while the tail
// may begin before it: the page is the same as from the whole log.
TEST(PrintLog, ShowsTheSameTailOfLogsLongerThanItsFirstRead) {
  struct Case {
    const char* what;
    std::string log;
  } cases[] = {
      {"3,000 short lines", lines(1, 3000)},
      {"a tail inside a 30,000-byte line", lines(1, 2000) + std::string(30000, 'L') + "\n" +
                                               lines(1, 20)},
      {"a 100,000-byte unterminated last line", lines(1, 2000) + std::string(100000, 'U')},
      {"one line of 200,000 bytes", std::string(200000, 'W') + "\n"},
      {"lines of 255 bytes", [] {
         std::string log;
         for (int i = 0; i < 300; ++i) log += std::string(254, static_cast<char>('a' + i % 26)) + "\n";
         return log;
       }()},
  };
  for (const Case& c : cases) {
    CgiSite site;
    site.write_file("bbsd0001.log", c.log);
    CgiResult r = run_probe(site, "print_log");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, log_tail(c.log)) << c.what;
    EXPECT_EQ(r.out, fgets_tail(c.log, 48)) << c.what;
  }
}

// The log's end is read into the page itself: also when the page so far
// leaves less room than that read takes.
TEST(PrintLog, ShowsTheTailAfterAPageOfAnyLength) {
  const std::string log = lines(1, 3000);
  for (std::size_t before : {0u, 1u, 50000u, 53248u, 60000u, 65535u, 65536u, 140000u}) {
    CgiSite site;
    site.write_file("bbsd0001.log", log);
    CgiResult r = run_probe(site, "print_log", {{"PAGE_BEFORE", std::to_string(before)}});
    EXPECT_EQ(r.out, std::string(before, 'p') + fgets_tail(log, 48)) << before;
  }
}

TEST(PrintLog, ShowsTheTailAndNothingWithoutALog) {
  CgiSite site;
  CgiResult r = run_probe(site, "print_log");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(site.exists("bbsd0001.log"));  // viewing creates nothing
  site.write_file("bbsd0001.log", lines(1, 100));
  r = run_probe(site, "print_log");
  EXPECT_EQ(r.out, lines(53, 100));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
