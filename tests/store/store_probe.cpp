// One store or template operation per process, chosen by the environment,
// so that tests can run the real code in real, concurrent processes the way
// game.cgi's handlers do:
//   PROBE=open       open_game_file(GAME, MODE), then close; then, when given,
//                    go on for AFTER_CLOSE_MS as the rest of a request would
//   PROBE=create     open to create; "exists" when the file holds a game, else
//                    save (turn_seconds TURN) and "created"
//   PROBE=increment  open to update, load, turn_seconds + 1 (and append ENTRY
//                    to the log when given), save, close
//   PROBE=append     append_log(ENTRY, GAME)
//   PROBE=print_log  print_log(GAME), after PAGE_BEFORE bytes of 'p' when given
//   PROBE=page       (load GAME to read when LOAD=1) show_template_page(TEMPLATE, GAME, MESSAGE)
//   PROBE=fatal      print "page:", fatal_error(MESSAGE, ERRNO), naming game FATAL_GAME
//   PROBE=readonly_save  open to read, load, append ENTRY, save (the write fails)
//   PROBE=short_save under a file size limit of LIMIT bytes (1000 when not
//                    given), which cuts the save there: with MODE "update"
//                    load the game, change every byte of its address field and
//                    append ENTRY, else open to create; then save
// Every operation waits LOCK_WAIT_MS for a lock when that is given, else 5 s.

#include <sys/resource.h>

#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/operator_line.h"
#include "page/output.h"
#include "page/template.h"
#include "store/fatal_error.h"
#include "store/file_lock.h"
#include "store/game_file.h"
#include "page/log_tail.h"
#include "store/game_log.h"
#include "store/game_state.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// MODE names a GameFileMode: "create", "update" or "read".
GameFileMode mode() {
  const std::string m = env("MODE");
  if (m == "create") return GameFileMode::create;
  if (m == "update") return GameFileMode::update;
  if (m != "read") std::abort();
  return GameFileMode::read;
}

uint32_t game() { return static_cast<uint32_t>(std::strtoul(env("GAME").c_str(), nullptr, 10)); }

void increment() {
  GameFile f = open_game_file(game(), GameFileMode::update);
  load_game(f);
  game_header.turn_seconds += 1;
  if (!env("ENTRY").empty()) append_log(env("ENTRY"), game());
  save_game(f);
  close_game_file(f);
  out("ok");
}

void create() {
  GameFile f = open_game_file(game(), GameFileMode::create);
  if (holds_game(f)) {
    out("exists");
    return;
  }
  game_header.turn_seconds = std::atoi(env("TURN").c_str());
  save_game(f);
  close_game_file(f);
  out("created");
}

void page() {
  if (env("LOAD") == "1") {
    GameFile f = open_game_file(game(), GameFileMode::read);
    load_game(f);
    close_game_file(f);
  }
  show_template_page(env("TEMPLATE").c_str(), static_cast<int>(game()), env("MESSAGE"));
}

void readonly_save() {
  GameFile f = open_game_file(game(), GameFileMode::read);
  load_game(f);
  append_log(env("ENTRY"), game());
  save_game(f);
}

// The limit is set just before the save, so that it cuts that write alone.
void save_cut_short(GameFile& f) {
  std::signal(SIGXFSZ, SIG_IGN);  // the write then comes back short
  const rlim_t cut = env("LIMIT").empty() ? 1000 : std::strtoul(env("LIMIT").c_str(), nullptr, 10);
  struct rlimit limit{cut, cut};
  setrlimit(RLIMIT_FSIZE, &limit);
  save_game(f);
}

void short_save() {
  if (env("MODE") != "update") {
    GameFile f = open_game_file(game(), GameFileMode::create);
    save_cut_short(f);
    return;
  }
  GameFile f = open_game_file(game(), GameFileMode::update);
  load_game(f);
  std::memset(game_header.hp, 'x', sizeof game_header.hp - 1);  // from the file's first byte on
  append_log(env("ENTRY"), game());
  save_cut_short(f);
}

}  // namespace

int main() {
  set_operator_program("game.cgi");  // the probe stands in for it
  if (!env("LOCK_WAIT_MS").empty()) lock_wait_ms = std::atoi(env("LOCK_WAIT_MS").c_str());
  std::string op = env("PROBE");
  if (op == "open") {
    GameFile f = open_game_file(game(), mode());
    close_game_file(f);
    out("opened");
    const long after_ms = std::atol(env("AFTER_CLOSE_MS").c_str());
    struct timespec pause{after_ms / 1000, after_ms % 1000 * 1000000};
    if (after_ms > 0) nanosleep(&pause, nullptr);
  } else if (op == "create") {
    create();
  } else if (op == "increment") {
    increment();
  } else if (op == "append") {
    append_log(env("ENTRY"), game());
  } else if (op == "print_log") {
    out(std::string(static_cast<std::size_t>(std::atol(env("PAGE_BEFORE").c_str())), 'p'));
    print_log(game());
  } else if (op == "page") {
    page();
  } else if (op == "fatal") {
    out("page:");
    set_operator_game(static_cast<uint32_t>(std::atoi(env("FATAL_GAME").c_str())));
    fatal_error(env("MESSAGE").c_str(), std::atoi(env("ERRNO").c_str()));
  } else if (op == "readonly_save") {
    readonly_save();
  } else if (op == "short_save") {
    short_save();
  } else {
    std::fprintf(stderr, "unknown PROBE %s\n", op.c_str());
    return 2;
  }
  return 0;
}
