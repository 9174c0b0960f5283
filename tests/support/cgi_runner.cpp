/*
 * Starts a CGI program as a child process in a temporary directory and gathers what it prints, for
 * tests to check. The runs pass through spawn, which sets up three pipes, the environment and the
 * working directory; the callers then differ only in how standard input is fed. finish drains both
 * output pipes, reaps the child and turns its end into one status number. Between spawn and finish
 * the test process owns the descriptors, and the input end must be closed before a program that
 * reads to end of input can finish.
 */
#include "support/cgi_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

bool has(const CgiEnv& env, const char* name) {
  for (const auto& kv : env)
    if (kv.first == name) return true;
  return false;
}

// An entry of extra replaces the value of the same name or is appended, so a name given twice
// there ends with its last value. The two defaults come after the merge, so that a value from the
// test wins over them.
CgiEnv with_defaults(CgiEnv env, const CgiEnv& extra) {
  for (const auto& kv : extra) {
    bool replaced = false;
    for (auto& e : env)
      if (e.first == kv.first) { e.second = kv.second; replaced = true; }
    if (!replaced) env.push_back(kv);
  }
  if (!has(env, "REMOTE_ADDR")) env.emplace_back("REMOTE_ADDR", "192.0.2.1");
  if (!has(env, "TZ")) env.emplace_back("TZ", "UTC");
  return env;
}

// Loops because a pipe may take only part of the bytes at once. Giving up quietly on a closed pipe
// relies on spawn having ignored SIGPIPE; otherwise the signal would end the test process.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program closed its input early
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string game_cgi_path() { return GAME_CGI_PATH; }
std::string mail_capture_cgi_path() { return GAME_MAIL_CAPTURE_CGI_PATH; }
std::string quick_wait_cgi_path() { return GAME_QUICK_WAIT_CGI_PATH; }

const unsigned char CgiSite::TEST_KEY[16] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
                                             0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x90, 0x91};

CgiSite::CgiSite() {
  // mkdtemp writes the chosen name over the six X's, so the string must be modifiable and is
  // copied to dir_ only afterwards.
  std::string tmpl = (fs::temp_directory_path() / "game-cgi-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

CgiSite::~CgiSite() {
  // With an error code remove_all reports a failed removal there, where the other overload would
  // throw out of the destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string CgiSite::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

void CgiSite::write_file(std::string_view name, std::string_view bytes) const {
  std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path(name));
}

// A file that cannot be opened reads as an empty string, the same as an empty file; exists() tells
// the two apart.
std::string CgiSite::read_file(std::string_view name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool CgiSite::exists(std::string_view name) const { return fs::exists(path(name)); }

void CgiSite::remove(std::string_view name) const { fs::remove(path(name)); }

void CgiSite::write_conf(std::string_view extra_lines) const {
  std::string hex;
  static const char* digits = "0123456789abcdef";
  for (unsigned char b : TEST_KEY) {
    // High half first: 0x8d gives '8' and then 'd', so the 16 bytes become 32 digits.
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  write_file("game.conf", "password_key = " + hex + "\n" + std::string(extra_lines));
}

CgiProcess CgiSite::spawn(const CgiEnv& env, const std::string& program, int* in_fd,
                          int input) const {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these ends out of other children started meanwhile: a stray copy of a
  // writing end would hold back the end of file its reader waits for. The dup2 copies on 0, 1 and
  // 2 don't carry the flag and survive execve.
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // Sanitizer runtime settings: distinct exit codes so that a report can
  // never pass for the program's own exit status 1.
  env_strings.push_back("ASAN_OPTIONS=exitcode=86:detect_leaks=0");
  env_strings.push_back("UBSAN_OPTIONS=halt_on_error=1:exitcode=87:print_stacktrace=1");
  // These pointers reach into env_strings, so nothing may be added to it from here on: a
  // reallocation could leave them dangling.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = program;
  char* argv[] = {prog.data(), nullptr};

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(input >= 0 ? input : in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // _exit leaves the child without flushing stdio buffers or running exit handlers copied from
    // the test process. Status 126 means the directory could not be entered, 127 that the program
    // could not be executed.
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execve(prog.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // A program that does not read its input simply makes the write fail.
  ::signal(SIGPIPE, SIG_IGN);
  *in_fd = in_pipe[1];
  return CgiProcess{pid, out_pipe[0], err_pipe[0]};
}

CgiProcess CgiSite::start(const CgiEnv& env, std::string_view body, const std::string& program) const {
  int in_fd = -1;
  CgiProcess p = spawn(env, program, &in_fd);
  // Bodies in tests are small enough for the pipe.
  write_all(in_fd, body);
  ::close(in_fd);
  return p;
}

CgiProcess CgiSite::start_holding_input(const CgiEnv& env, const std::string& program,
                                        int* in_fd) const {
  return spawn(env, program, in_fd);
}

CgiResult CgiSite::run_reading_file(const CgiEnv& env, std::string_view body,
                                    const std::string& program, std::size_t* unread) const {
  // The file loses its name at once and lives on through fd, so nothing is left to delete on any
  // path.
  std::string name = (fs::temp_directory_path() / "game-cgi-input-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name.c_str());
  write_all(fd, body);
  ::lseek(fd, 0, SEEK_SET);
  int in_fd = -1;
  CgiProcess p = spawn(env, program, &in_fd, fd);
  ::close(in_fd);
  // The position is read only after the child has ended. With a body of 10 bytes of which it read
  // 4, the offset is 4 and *unread becomes 6.
  CgiResult r = finish(p);
  // The program's standard input shared this descriptor's position.
  *unread = body.size() - static_cast<std::size_t>(::lseek(fd, 0, SEEK_CUR));
  ::close(fd);
  return r;
}

CgiResult CgiSite::run_piecewise(const CgiEnv& env, const std::vector<std::string>& pieces) const {
  int in_fd = -1;
  CgiProcess p = spawn(env, game_cgi_path(), &in_fd);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) ::usleep(100 * 1000);  // lets the program see the pieces apart
    write_all(in_fd, pieces[i]);
  }
  ::close(in_fd);
  return finish(p);
}

// Polls both pipes together, since a child blocked on a full error pipe would never finish its
// output. Each poll gets the whole timeout_ms again. The descriptors are closed here while p keeps
// their numbers, so call it once per process.
CgiResult finish(CgiProcess& p, int timeout_ms) {
  CgiResult r;
  struct pollfd fds[2] = {{p.out_fd, POLLIN, 0}, {p.err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  bool timed_out = false;
  while (open_fds > 0) {
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { timed_out = true; break; }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, and the closing loop below does too, so none is closed
        // twice.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  // Must come before waitpid, which would otherwise block on a child that is still running.
  if (timed_out) ::kill(p.pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {}
  // A child killed by SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (timed_out) ADD_FAILURE() << "game.cgi did not finish within " << timeout_ms << " ms";
  if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error:") != std::string::npos)
    ADD_FAILURE() << "sanitizer report from game.cgi:\n" << r.err;
  return r;
}

CgiResult CgiSite::run(const CgiEnv& env, std::string_view body, const std::string& program) const {
  CgiProcess p = start(env, body, program);
  return finish(p);
}

CgiEnv CgiSite::get_env(std::string_view query, const CgiEnv& extra) {
  return with_defaults({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", std::string(query)}}, extra);
}

// CONTENT_LENGTH is the body's size in bytes unless extra names it, which lets a test declare a
// length that differs from what it sends.
CgiEnv CgiSite::post_env(std::string_view body, const CgiEnv& extra) {
  return with_defaults({{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(body.size())}},
                       extra);
}

CgiResult CgiSite::get(std::string_view query, const CgiEnv& extra) const {
  return run(get_env(query, extra));
}

CgiResult CgiSite::post(std::string_view body, const CgiEnv& extra) const {
  return run(post_env(body, extra), body);
}

std::string page_body(const CgiResult& result) {
  static const std::string header = "Content-type: text/html\n\n";
  if (result.out.compare(0, header.size(), header) != 0) {
    ADD_FAILURE() << "page does not start with the CGI header:\n" << result.out.substr(0, 200);
    return result.out;
  }
  return result.out.substr(header.size());
}
