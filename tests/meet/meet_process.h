#pragma once
// quorvex-meet in a process of its own, on the addresses a test gives it (127.0.0.1 unless
// told), its journal kept in a file for the test to read.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quorvex::meet::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The server, its journal in a file; ended by SIGKILL at the end if still running.
class MeetProcess {
 public:
  explicit MeetProcess(std::vector<std::string> args = {"--bind", "127.0.0.1", "--port", "0"}) {
    journal_ = std::filesystem::temp_directory_path() /
               ("quorvex-meet-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<std::string> all = {QUORVEX_MEET_PATH};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int err = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    const std::regex listening("listening on port ([0-9]+)");
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until && port_ == 0) {
      std::smatch m;
      const std::string text = journal();
      if (std::regex_search(text, m, listening))
        port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
      std::this_thread::sleep_for(5ms);
    }
  }
  ~MeetProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(journal_, ec);
  }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string journal() const {
    std::ifstream f(journal_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // SIGTERM, then the exit status within `limit` (-1 when it did not end).
  int stop(std::chrono::milliseconds limit = 5s) {
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return *status_;
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::optional<int> status_;
  std::filesystem::path journal_;
};

}  // namespace quorvex::meet::test
