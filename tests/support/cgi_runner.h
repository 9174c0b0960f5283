#pragma once
// Runs the built game.cgi the way a web server does: in a fresh temporary
// working directory, with exactly the environment the test gives, the body
// on standard input; returns standard output as bytes and the exit status.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using CgiEnv = std::vector<std::pair<std::string, std::string>>;

struct CgiResult {
  std::string out;   // standard output, byte for byte
  std::string err;   // standard error (sanitizer reports land here)
  int status = -1;   // exit status, or 128 + signal number
};

// A started process, for tests that run many at once.
struct CgiProcess {
  int pid = -1;
  int out_fd = -1, err_fd = -1;
};

// Path of the program under test, fixed at build time.
std::string game_cgi_path();
// The build's second binary, whose reminders go to a capturing program.
std::string mail_capture_cgi_path();
// The build's game.cgi that waits TEST_LOCK_WAIT_MS for a lock, not 5 s.
std::string quick_wait_cgi_path();

class CgiSite {
 public:
  CgiSite();
  ~CgiSite();
  CgiSite(const CgiSite&) = delete;
  CgiSite& operator=(const CgiSite&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;
  void write_file(std::string_view name, std::string_view bytes) const;
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;
  void remove(std::string_view name) const;

  // A game.conf with a fixed test key (bytes 0x80.. as the site's set-up
  // draws them) and the given extra lines.
  void write_conf(std::string_view extra_lines = {}) const;
  static const unsigned char TEST_KEY[16];

  // Exactly `env`; nothing inherited.
  CgiResult run(const CgiEnv& env, std::string_view body = {},
                const std::string& program = game_cgi_path()) const;
  CgiProcess start(const CgiEnv& env, std::string_view body = {},
                   const std::string& program = game_cgi_path()) const;
  // The body in pieces, written with a pause between them, as a slow client
  // or a web server that forwards a body as it arrives hands it over.
  CgiResult run_piecewise(const CgiEnv& env, const std::vector<std::string>& pieces) const;
  // Started with standard input a pipe whose writing end goes to *in_fd, for
  // the test to write and close when it likes.
  CgiProcess start_holding_input(const CgiEnv& env, const std::string& program, int* in_fd) const;
  // Standard input a file of `body`; *unread: how many of its bytes the
  // program left unread.
  CgiResult run_reading_file(const CgiEnv& env, std::string_view body, const std::string& program,
                             std::size_t* unread) const;

  // GET with QUERY_STRING, or POST with the body and its CONTENT_LENGTH, plus
  // REMOTE_ADDR 192.0.2.1 and TZ UTC unless `extra` sets them.
  CgiResult get(std::string_view query, const CgiEnv& extra = {}) const;
  CgiResult post(std::string_view body, const CgiEnv& extra = {}) const;
  static CgiEnv get_env(std::string_view query, const CgiEnv& extra = {});
  static CgiEnv post_env(std::string_view body, const CgiEnv& extra = {});

 private:
  // Standard input `input` when it is a descriptor, else a pipe written through *in_fd.
  CgiProcess spawn(const CgiEnv& env, const std::string& program, int* in_fd, int input = -1) const;
  std::string dir_;
};

// Waits for a started process and collects its output; a process that
// runs past `timeout_ms` is killed and fails the test.
CgiResult finish(CgiProcess& process, int timeout_ms = 30000);

// The page after the CGI header line and its empty line; fails the test
// when the header is missing.
std::string page_body(const CgiResult& result);
