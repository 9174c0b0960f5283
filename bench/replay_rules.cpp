// What the history list's replay costs with nothing else: the logs of game
// 1 in the working directory are parsed once, then replayed REPEATS times
// from the parsed entries (the claim test, the captures, the blasts and the
// bookkeeping of names and mines, but no reading, parsing or page), with the
// game's blast range. Prints the median time of one replay of all the logs
// and per entry.
//
//   replay_rules [REPEATS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/game_logs.h"
#include "history/game_snapshot.h"
#include "history/history_request.h"
#include "history/log_entry.h"
#include "history/replay.h"

namespace {

// An entry with its own copies of the texts that the replay reads.
struct ParsedEntry {
  LogEntry entry;
  std::string line, owner;  // the mover line, whose name and comment the replay reads
};

std::vector<std::vector<ParsedEntry>> parse_logs() {
  std::vector<std::vector<ParsedEntry>> logs;
  for (int which = 0; which <= MAX_ARCHIVE; ++which) {
    LogOpening opening = open_game_log(1, which);
    if (opening.error) continue;
    std::vector<ParsedEntry> entries;
    LogParser parser([&](const LogEntry& e) {
      // Name and comment are views of one line, "NAME「COMMENT」", in the parser's buffer.
      const std::size_t size = e.mover.empty() ? 0 : e.mover.size() + e.comment.size() + 4;
      entries.push_back({e, std::string(e.mover.data(), size), std::string(e.owner)});
    });
    if (stream_game_log(opening.log, parser)) std::exit(1);
    close_game_log(opening.log);
    // The views now point at the entry's own copies; the time is not read.
    for (ParsedEntry& p : entries) {
      const std::string_view line = p.line;
      p.entry.mover = line.substr(0, p.entry.mover.size());
      p.entry.comment = line.substr(line.empty() ? 0 : p.entry.mover.size() + 2, p.entry.comment.size());
      p.entry.owner = p.owner;
      p.entry.time = {};
    }
    logs.push_back(std::move(entries));
  }
  return logs;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  GameSnapshot snapshot;
  if (open_game_snapshot(1, snapshot)) return 1;
  const int range = snapshot.mine_range;
  const auto logs = parse_logs();
  std::size_t entries = 0, faults = 0;
  for (const auto& log : logs) entries += log.size();
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& log : logs) {
      Replay replay(range);
      for (const ParsedEntry& p : log) faults += replay.apply(p.entry).fault != ReplayFault::none;
    }
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (faults != 0) return 1;  // the fixture replays cleanly; anything else measures the wrong thing
  std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
  const double median = times[repeats / 2];
  std::printf("%zu logs, %zu entries: %.0f us a replay of them all, %.0f ns an entry\n", logs.size(), entries,
              median, median * 1000 / static_cast<double>(entries));
}
