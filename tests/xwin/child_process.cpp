/*
 * Starts a program with fork and execve, keeps what it writes and reaps it. The constructor gets
 * arguments, environment and descriptors ready before the fork, which leaves the child nothing but
 * system calls to make. On a pseudo-terminal a reader thread appends the output to output_ under
 * output_mutex_ until the other side is let go. The exit status is stored once in status_, and
 * from then on pid_ is neither signalled nor waited for.
 */
#include "tests/xwin/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quorvex::xwin {

namespace {

std::vector<std::string> child_environment(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : options.environment) {
      // The "=" is compared too: HOME matches HOME=/a but leaves HOMEPAGE=/b alone.
      replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : options.environment) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The result points into the given strings and ends with the null execve needs, so the vector must
// stay alive and unchanged until then.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Runs in the parent before any chdir, so a relative path counts from our directory, not from
// options.directory.
int open_output(const std::string& path) {
  const int fd = path.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                              : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

// The child's side between fork and exec: only calls that are safe in a child of a process
// with threads. Its own descriptors are all close-on-exec, so the program sees only these.
[[noreturn]] void become(const char* directory, int in, int out, int err, int inherited,
                         bool terminal, char** argv, char** envp) {
  if (terminal) {
    // Only a session leader can take a controlling terminal, so setsid has to come before the
    // ioctl.
    setsid();
    ioctl(out, TIOCSCTTY, 0);
  }
  // The copies made by dup2 do not inherit close-on-exec and so survive execve.
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (inherited >= 0) fcntl(inherited, F_SETFD, 0);
  if (directory != nullptr && chdir(directory) != 0) _exit(126);
  execve(argv[0], argv, envp);
  // A failed start shows up as exit status 127, a failed chdir as 126; the constructor does not
  // throw for either.
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);

  const int err = open_output(options.stderr_path);
  int in = -1, out = -1;
  if (options.terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int child_side = -1;
    if (openpty(&terminal_, &child_side, nullptr, nullptr, &size) != 0) {
      close(err);
      throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(child_side, F_SETFD, FD_CLOEXEC);
    in = out = child_side;
  } else {
    in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    out = open_output(options.stdout_path);
  }
  const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
  pid_ = fork();
  if (pid_ == 0) {
    become(directory, in, out, err, options.inherited_fd, options.terminal, argv.data(),
           envp.data());
  }
  // Saved at once, as the closes below may change errno.
  const int fork_errno = errno;
  close(err);
  // The parent must let go of its copy, or the reader would never see the terminal's end.
  close(out);
  if (in != out) close(in);
  if (pid_ < 0) {
    if (terminal_ >= 0) close(terminal_);
    throw std::runtime_error(std::string("cannot start ") + args[0] + ": " +
                             std::strerror(fork_errno));
  }
  if (terminal_ >= 0) {
    // Read as it comes, or a program that writes more than the terminal holds would stall.
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(terminal_, buffer, sizeof buffer);
        if (n > 0) {
          std::lock_guard lock(output_mutex_);
          output_.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          return;  // EIO: the program and everything it started have let go of the terminal
        }
      }
    });
  }
}

ChildProcess::~ChildProcess() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for_exit(std::chrono::seconds(5));
  }
  // The reader uses terminal_, so it is joined before the descriptor is closed.
  if (reader_.joinable()) reader_.join();
  if (terminal_ >= 0) close(terminal_);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // waitpid is asked at least once even with a timeout of zero, which is how running() polls.
  while (!status_) {
    int raw = 0;
    const pid_t got = waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
      // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      // Joining here makes output_ complete before the status is handed out.
      if (reader_.joinable()) reader_.join();
    } else if (got < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return status_;
}

void ChildProcess::send_signal(int signal) {
  // Once reaped, the number may belong to another process.
  if (!status_) kill(pid_, signal);
}

std::string ChildProcess::terminal_output() {
  std::lock_guard lock(output_mutex_);
  return output_;
}

}  // namespace quorvex::xwin
