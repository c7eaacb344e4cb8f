#pragma once
// The internet on one machine, for the network tests: network namespaces that the test makes
// and removes (it runs as root). A "public" bridge holds the server's machine, a place for
// the lossy relay and whatever else a test puts there; routers on it translate addresses
// with nftables for the machines behind each, either keeping a port per socket (masquerade)
// or choosing a new one for each destination (masquerade fully-random); their forward policy
// is drop but for established and related packets, and they answer nothing unasked from
// outside. As nftables' masquerade does, they do not send a packet from inside for their own
// public address back inside: two machines behind one router reach each other only at their
// own addresses, through the home's switch. A player can also stand on IPv6 alone, with no
// IPv4 route at all.
//
// Only the lab's own addresses: 172.16.0.0/24 and fd51:7ab0:1c3e::/64 on the public side,
// 192.168.N.0/24 behind router N (the router .1, its machines from .2). Every namespace is named
// after this process (qvlab-PID-...), all of them go when the lab does, and those of a process that
// no longer runs (a test killed at its time limit) go when the next lab is made.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/net/net_support.h"
#include "tests/test_support.h"

namespace quorvex::net::test {

// How a router maps a machine's socket to a public port.
enum class Mapping {
  keeping,  // one public port per socket, whatever the destination
  random,   // a new public port for each destination
};

inline const char* name_of(Mapping m) { return m == Mapping::keeping ? "keeping" : "random"; }

// One machine of the lab.
struct LabHost {
  std::string netns;  // for Tool, in_netns and the relay
  std::string ipv4;   // its own IPv4 address, "" when it has none
  std::string ipv6;   // its own IPv6 address, "" when it has none
  // The IPv4 address the public side sees it by: its router's, or its own.
  std::string seen_as;
};

// Runs f on a thread of its own inside the namespace and returns what it returns; the
// sockets it makes belong to that namespace, wherever they are used afterwards.
template <typename F>
auto in_netns(const std::string& netns, F f) -> decltype(f()) {
  std::optional<decltype(f())> result;
  int error = 0;
  std::thread([&] {
    const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
      error = errno;
    } else {
      result.emplace(f());
    }
    if (ns >= 0) ::close(ns);
  }).join();
  if (!result) {
    throw std::runtime_error("cannot enter the network namespace " + netns + ": " +
                             std::strerror(error));
  }
  return std::move(*result);
}

class NatLab {
 public:
  static constexpr const char* kServer = "172.16.0.2";
  static constexpr const char* kServer6 = "fd51:7ab0:1c3e::2";
  static constexpr const char* kRelay = "172.16.0.3";

  // Why the lab cannot be made on this machine, or "" when it can; found out once.
  static const std::string& unavailable() {
    static const std::string why = find_out_why();
    return why;
  }

  NatLab() : prefix_("qvlab-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)) {
    remove_stale();
    try {
      public_ = make_netns("pub");
      ip({"-n", public_, "link", "add", "br0", "type", "bridge"});
      ip({"-n", public_, "link", "set", "br0", "up"});
      server_ = on_public("server", kServer, kServer6);
      relay_place_ = on_public("relay", kRelay, "fd51:7ab0:1c3e::3");
    } catch (...) {
      remove_all();
      throw;
    }
  }
  ~NatLab() { remove_all(); }
  NatLab(const NatLab&) = delete;
  NatLab& operator=(const NatLab&) = delete;

  // Where the meeting server or a public host runs.
  const LabHost& server() const { return server_; }
  // Where the lossy relay runs.
  const LabHost& relay_place() const { return relay_place_; }

  // Another machine on the public side, with IPv4 and IPv6.
  LabHost on_public() {
    const int n = ++publics_;
    return on_public("pub" + std::to_string(n), "172.16.0." + std::to_string(20 + n),
                     "fd51:7ab0:1c3e::" + std::to_string(20 + n));
  }

  // A machine on the public side with IPv6 alone: no IPv4 address, no IPv4 route.
  LabHost on_ipv6_only() {
    const int n = ++ipv6_onlys_;
    return on_public("v6-" + std::to_string(n), "", "fd51:7ab0:1c3e::" + std::to_string(40 + n));
  }

  // A new router of the kind on the public side, and the first machine behind it. The
  // home's switch is a namespace of its own, as a home router's switch is apart from its
  // filter: a bridge inside the router would send the frames between its machines through
  // the router's forward chain.
  LabHost behind(Mapping kind) {
    const int n = ++routers_;
    const std::string lan = "192.168." + std::to_string(n) + ".";
    const LabHost router =
        on_public("router" + std::to_string(n), "172.16.0." + std::to_string(100 + n), "");
    Home& home = homes_[router.ipv4];
    home.lan = lan;
    home.switch_netns = make_netns("home" + std::to_string(n));
    ip({"-n", home.switch_netns, "link", "add", "br0", "type", "bridge"});
    ip({"-n", home.switch_netns, "link", "set", "br0", "up"});
    on_lan(home, router.netns, lan + "1");
    in_netns(router.netns, [] {
      std::ofstream("/proc/sys/net/ipv4/ip_forward") << "1\n";
      return 0;
    });
    const std::string rules = std::string(R"(
table ip nat {
  chain prerouting { type nat hook prerouting priority dstnat; policy accept; }
  chain postrouting {
    type nat hook postrouting priority srcnat; policy accept;
    oifname "wan" masquerade)") +
                              (kind == Mapping::random ? " fully-random" : "") + R"(
  }
}
table inet filter {
  chain input {
    type filter hook input priority filter; policy drop;
    iifname "lo" accept
    iifname "lan" accept
    ct state established,related accept
  }
  chain forward {
    type filter hook forward priority filter; policy drop;
    ct state established,related accept
    iifname "lan" oifname "wan" accept
  }
}
)";
    const auto file = scratch_.write(router.netns + ".nft", rules);
    run(ip_path(), {"netns", "exec", router.netns, nft_path(), "-f", file.string()});
    return beside(router.ipv4);
  }

  // Another machine at the home of `neighbour`, which stands behind a router of this lab:
  // on the same switch, behind the same router.
  LabHost beside(const LabHost& neighbour) { return beside(neighbour.seen_as); }

  // The lossy relay at the relay's place: what reaches its port there goes on to `to` at
  // to_port, and back.
  std::unique_ptr<Relay> relay(std::uint16_t port, const LabHost& to, std::uint16_t to_port,
                               Relay::Impairment how) {
    return in_netns(relay_place_.netns, [&] {
      return std::make_unique<Relay>(ipv4_endpoint(kRelay, port), ipv4_endpoint(kRelay, 0),
                                     ipv4_endpoint(to.ipv4.c_str(), to_port), how);
    });
  }

  // Runs `ip ARGS...` with the lab's ip; throws with its words when it fails.
  void ip(const std::vector<std::string>& args) { run(ip_path(), args); }

  // The names of the namespaces that stand now, of this lab's.
  std::vector<std::string> standing() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix_ + "-", 0) == 0) names.push_back(name);
    }
    return names;
  }

 private:
  static std::atomic<int>& counter() {
    static std::atomic<int> n{0};
    return n;
  }

  static std::string find_program(const char* name) {
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
      const std::string path = std::string(dir) + "/" + name;
      if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
  }
  static const std::string& ip_path() {
    static const std::string path = find_program("ip");
    return path;
  }
  static const std::string& nft_path() {
    static const std::string path = find_program("nft");
    return path;
  }

  static std::string find_out_why() {
    if (::geteuid() != 0) return "the lab of network namespaces needs root";
    if (ip_path().empty() || nft_path().empty()) {
      return "the lab of network namespaces needs ip (iproute2) and nft (nftables); "
             "scripts/install-deps installs them";
    }
    // A namespace with an nftables table in it, made and removed: what every lab does.
    const std::string probe = "qvlab-" + std::to_string(::getpid()) + "-probe";
    const auto made = testing::run_binary(ip_path(), "netns add " + probe);
    if (made.status != 0) return "network namespaces are not allowed here: " + made.err;
    const auto table = testing::run_binary(
        ip_path(), "netns exec " + probe + " " + nft_path() + " add table ip t");
    testing::run_binary(ip_path(), "netns delete " + probe);
    if (table.status != 0)
      return "nftables is not allowed in a network namespace here: " + table.err;
    return {};
  }

  // Runs the program with args (the lab's own words, never a peer's); throws when it fails.
  static void run(const std::string& program, const std::vector<std::string>& args) {
    std::string words;
    for (const auto& a : args) words += " '" + a + "'";
    const auto result = testing::run_binary(program, words);
    if (result.status != 0) {
      throw std::runtime_error(program + words + " failed: " + result.out + result.err);
    }
  }

  // A router's home: its switch, its network's first three parts, and how many machines
  // stand behind it.
  struct Home {
    std::string switch_netns;
    std::string lan;
    int machines = 0;
  };

  // A port of the home's switch into the namespace, as `lan` with the address.
  void on_lan(Home& home, const std::string& netns, const std::string& address) {
    const std::string port = "p" + std::to_string(++ports_);
    ip({"-n", home.switch_netns, "link", "add", port, "type", "veth", "peer", "name", "lan",
        "netns", netns});
    ip({"-n", home.switch_netns, "link", "set", port, "master", "br0", "up"});
    ip({"-n", netns, "addr", "add", address + "/24", "dev", "lan"});
    ip({"-n", netns, "link", "set", "lan", "up"});
  }

  // A new machine behind the router the public side sees as `router`.
  LabHost beside(const std::string& router) {
    const auto it = homes_.find(router);
    if (it == homes_.end()) throw std::logic_error("no router of this lab at " + router);
    Home& home = it->second;
    const int m = ++home.machines;
    LabHost host;
    host.netns =
        make_netns("behind" + home.lan.substr(8, home.lan.size() - 9) + "-" + std::to_string(m));
    host.ipv4 = home.lan + std::to_string(1 + m);
    host.seen_as = router;
    on_lan(home, host.netns, host.ipv4);
    ip({"-n", host.netns, "route", "add", "default", "via", home.lan + "1"});
    return host;
  }

  std::string make_netns(const std::string& name) {
    const std::string netns = prefix_ + "-" + name;
    ip({"netns", "add", netns});
    made_.push_back(netns);
    ip({"-n", netns, "link", "set", "lo", "up"});
    return netns;
  }

  // A namespace whose interface `wan` is a port of the public bridge; IPv6 without the
  // wait for duplicate address detection, which nothing here needs.
  LabHost on_public(const std::string& name, const std::string& ipv4, const std::string& ipv6) {
    LabHost host{make_netns(name), ipv4, ipv6, ipv4};
    const std::string port = "p" + std::to_string(++ports_);
    ip({"-n", public_, "link", "add", port, "type", "veth", "peer", "name", "wan", "netns",
        host.netns});
    ip({"-n", public_, "link", "set", port, "master", "br0", "up"});
    if (!ipv4.empty()) ip({"-n", host.netns, "addr", "add", ipv4 + "/24", "dev", "wan"});
    if (!ipv6.empty()) {
      ip({"-n", host.netns, "addr", "add", ipv6 + "/64", "dev", "wan", "nodad"});
    }
    ip({"-n", host.netns, "link", "set", "wan", "up"});
    return host;
  }

  // Removes every namespace of this lab; the processes still in one keep it until they end.
  void remove_all() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      testing::run_binary(ip_path(), "netns delete '" + *it + "'");
    }
    made_.clear();
  }

  // Removes the namespaces of labs whose process no longer runs.
  static void remove_stale() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("qvlab-", 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + 6, nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        testing::run_binary(ip_path(), "netns delete '" + name + "'");
      }
    }
  }

  std::string prefix_;
  testing::ScratchDir scratch_;
  std::vector<std::string> made_;
  std::string public_;
  LabHost server_, relay_place_;
  std::map<std::string, Home> homes_;  // by the router's public address
  int ports_ = 0, publics_ = 0, ipv6_onlys_ = 0, routers_ = 0;
};

}  // namespace quorvex::net::test
