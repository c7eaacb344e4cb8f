#pragma once
// A program started for a test, with its output in files or on a pseudo-terminal, waited for
// with a time limit, killed and reaped if the test ends before it does.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvex::xwin {

struct ChildOptions {
  std::vector<std::string> argv;
  // Variables set (a value) or removed (none) in the child's copy of our environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::string directory;    // where it starts; empty: ours
  std::string stdout_path;  // empty: /dev/null (or the terminal)
  std::string stderr_path;  // empty: /dev/null
  // Standard input and output on a pseudo-terminal of 80 x 25, as in a terminal window; what
  // the program writes there is kept for terminal_output().
  bool terminal = false;
  int inherited_fd = -1;  // one more descriptor the child keeps open under its own number
};

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Its exit status (128 + the signal's number when a signal ended it) once it has ended,
  // waiting up to the timeout for that; none while it still runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running() { return !wait_for_exit(std::chrono::milliseconds(0)).has_value(); }
  void send_signal(int signal);
  // Everything written on the terminal so far; after the end, all of it.
  std::string terminal_output();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  int terminal_ = -1;  // the pseudo-terminal's controlling side
  std::thread reader_;
  std::mutex output_mutex_;
  std::string output_;
};

}  // namespace quorvex::xwin
