#include "account/mail_agent.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "account/sendmail_program.h"
#include "io/file_io.h"

namespace {

// The agent gets a fixed environment, never the request's: the CGI
// variables carry the client's headers and whatever the server holds.
// sendmail needs a PATH for the programs it runs; TZ keeps the Date header
// it adds in the site's zone.
struct AgentEnvironment {
  std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  std::string tz;
  char* entries[3] = {};

  AgentEnvironment() {
    std::size_t n = 0;
    entries[n++] = path.data();
    if (const char* zone = std::getenv("TZ"); zone != nullptr) {
      tz = std::string("TZ=") + zone;
      entries[n++] = tz.data();
    }
  }
  AgentEnvironment(const AgentEnvironment&) = delete;
  AgentEnvironment& operator=(const AgentEnvironment&) = delete;
};

// The agent's standard input is the pipe; its standard output goes to our
// standard error, so that nothing it prints can land in the page. "-i":
// the message ends where the pipe ends, not at a line holding a lone "."
// (a password may hold one). The agent's process, or -1 with `error` set.
pid_t start_agent(const std::string& recipient, int input, int& error) {
  const char* program = sendmail_program();
  char* argv[] = {const_cast<char*>(program), const_cast<char*>("-i"), const_cast<char*>("--"),
                  const_cast<char*>(recipient.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  AgentEnvironment environment;
  pid_t pid = -1;
  error = posix_spawn(&pid, program, &actions, nullptr, argv, environment.entries);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Returns 0, or the error that stopped the writing.
int write_all(int fd, std::string_view bytes) {
  return write_fully(fd, bytes.data(), bytes.size());
}

// 0, or the error that kept the agent from being waited for.
int wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool failed(int& error, int value) {
  error = value;
  return false;
}

}  // namespace

bool send_mail(const std::string& recipient, std::string_view message, int& error) {
  error = 0;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failed(error, errno);
  const pid_t pid = start_agent(recipient, pipe_fds[0], error);
  ::close(pipe_fds[0]);
  if (pid < 0) {
    ::close(pipe_fds[1]);
    return false;
  }
  // An agent that stops reading must not kill this process before it can
  // answer: a failed write is reported below.
  ::signal(SIGPIPE, SIG_IGN);
  const int write_error = write_all(pipe_fds[1], message);
  ::close(pipe_fds[1]);
  int status = 0;
  if (int wait_error = wait_for(pid, status); wait_error != 0) return failed(error, wait_error);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed(error, 0);
  if (write_error != 0) return failed(error, write_error);
  return true;
}
