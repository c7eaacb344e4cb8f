#pragma once
// What the network tests and the network bench share: free ports on 127.0.0.1, a UDP relay
// that delays, jitters, drops, duplicates and reorders, and quorvex-tool run in a process of
// its own. QUORVEX_TOOL_PATH names the tool.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quorvex::net::test {

using Bytes = std::vector<std::uint8_t>;

using Clock = std::chrono::steady_clock;

// A UDP port nobody holds now.
inline std::uint16_t free_port() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

inline int loopback_socket() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return s;
}

inline std::uint16_t port_of(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

inline void send_to(int s, std::uint16_t port, const Bytes& b) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  ::sendto(s, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// One client and the host at 127.0.0.1:host_port: every datagram either way is held for
// delay ± jitter ms (so that they overtake each other), dropped with probability `loss`
// and sent twice with probability `duplicate`. Seeded: the same impairment every run.
class Relay {
 public:
  struct Impairment {
    int delay_ms = 0, jitter_ms = 0;
    double loss = 0, duplicate = 0;
  };
  Relay(std::uint16_t host_port, Impairment how)
      : host_port_(host_port), how_(how), front_(loopback_socket()), back_(loopback_socket()) {
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(front_);
    ::close(back_);
  }
  std::uint16_t port() const { return port_of(front_); }

 private:
  struct Held {
    Clock::time_point due;
    bool to_host;
    Bytes bytes;
  };
  void run() {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> jitter(-how_.jitter_ms, how_.jitter_ms);
    std::multimap<Clock::time_point, Held> held;
    sockaddr_in client{};
    bool have_client = false;
    while (!stop_) {
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      ::poll(fds, 2, 2);
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        Bytes b(65536);
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got =
            ::recvfrom(fds[i].fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got < 0) continue;
        b.resize(static_cast<std::size_t>(got));
        if (i == 0) {
          client = from;
          have_client = true;
        }
        if (chance(random) < how_.loss) continue;
        const int copies = chance(random) < how_.duplicate ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
          const auto due = Clock::now() + std::chrono::milliseconds(how_.delay_ms + jitter(random));
          held.emplace(due, Held{due, i == 0, b});
        }
      }
      while (!held.empty() && held.begin()->first <= Clock::now()) {
        const Held& h = held.begin()->second;
        if (h.to_host) {
          send_to(back_, host_port_, h.bytes);
        } else if (have_client) {
          ::sendto(front_, h.bytes.data(), h.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&client), sizeof client);
        }
        held.erase(held.begin());
      }
    }
  }

  std::uint16_t host_port_;
  Impairment how_;
  int front_, back_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A quorvex-tool run in a process of its own, its stderr in a file; killed at the end of
// the test if it is still running.
class Tool {
 public:
  Tool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    err_ = dir / ("stderr-" + std::to_string(counter_++));
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<std::string> all = {QUORVEX_TOOL_PATH, "run"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      FILE* err = std::fopen(err_.c_str(), "w");
      if (err != nullptr) ::dup2(::fileno(err), 2);
      FILE* out = std::fopen("/dev/null", "w");
      if (out != nullptr) ::dup2(::fileno(out), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Tool() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, waiting up to `limit`; -1 when it did not end by then (it is killed).
  int wait(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!status_) {
      int raw = 0;
      rusage usage{};
      if (::wait4(pid_, &raw, WNOHANG, &usage) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      } else if (Clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return *status_;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    status_ = -1;
  }
  // The processor time it took, user and system, once it has ended.
  double cpu_seconds() const { return cpu_seconds_; }
  const std::filesystem::path& err_path() const { return err_; }
  std::string err() const {
    std::ifstream f(err_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  static inline std::atomic<int> counter_{0};
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path err_;
  double cpu_seconds_ = 0;
};

}  // namespace quorvex::net::test
