#pragma once
// What the network tests and the network bench share: free ports on 127.0.0.1, a UDP relay
// that delays, jitters, drops, duplicates and reorders, and quorvex-tool run in a process of
// its own, in this machine's network or in a network namespace of the test's (tests/net/
// nat_lab.h). QUORVEX_TOOL_PATH names the tool.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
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

// An IPv4 address and port; port 0 binds any free one.
inline sockaddr_in ipv4_endpoint(const char* address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &a.sin_addr);
  a.sin_port = htons(port);
  return a;
}

inline int bound_socket(const sockaddr_in& at) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  return s;
}

inline int loopback_socket() { return bound_socket(ipv4_endpoint("127.0.0.1", 0)); }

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
// The second form takes the client at `front` and sends on to `host` from any port of
// `back`'s address: in a namespace of the lab, its sockets made there.
class Relay {
 public:
  struct Impairment {
    int delay_ms = 0, jitter_ms = 0;
    double loss = 0, duplicate = 0;
  };
  Relay(std::uint16_t host_port, Impairment how)
      : Relay(ipv4_endpoint("127.0.0.1", 0), ipv4_endpoint("127.0.0.1", 0),
              ipv4_endpoint("127.0.0.1", host_port), how) {}
  Relay(const sockaddr_in& front, const sockaddr_in& back, const sockaddr_in& host, Impairment how)
      : host_(host), how_(how), front_(bound_socket(front)), back_(bound_socket(back)) {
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
          ::sendto(back_, h.bytes.data(), h.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&host_), sizeof host_);
        } else if (have_client) {
          ::sendto(front_, h.bytes.data(), h.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&client), sizeof client);
        }
        held.erase(held.begin());
      }
    }
  }

  sockaddr_in host_;
  Impairment how_;
  int front_, back_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A quorvex-tool run in a process of its own, its stderr in a file; killed at the end of
// the test if it is still running. Given `netns`, it runs in that network namespace (one in
// /run/netns, as `ip netns` keeps them), or not at all.
class Tool {
 public:
  // Another program than the tool's run: its path, then its arguments.
  struct Program {
    std::vector<std::string> argv;
  };
  Tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
       const std::string& netns = {})
      : Tool(dir, run_of(args), netns) {}
  Tool(const std::filesystem::path& dir, const Program& program, const std::string& netns = {}) {
    err_ = dir / ("stderr-" + std::to_string(counter_++));
    std::vector<std::string> all = program.argv;
    const std::string netns_path = "/run/netns/" + netns;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!netns.empty()) {
        const int ns = ::open(netns_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) ::_exit(126);
        ::close(ns);
      }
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
  // Stops it (SIGSTOP) or lets it go on (SIGCONT), as a machine that freezes and comes back.
  void signal(int number) { ::kill(pid_, number); }
  // Asks it to end (SIGTERM).
  void stop() { ::kill(pid_, SIGTERM); }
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
  static Program run_of(const std::vector<std::string>& args) {
    Program p{{QUORVEX_TOOL_PATH, "run"}};
    p.argv.insert(p.argv.end(), args.begin(), args.end());
    return p;
  }
  static inline std::atomic<int> counter_{0};
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path err_;
  double cpu_seconds_ = 0;
};

}  // namespace quorvex::net::test
