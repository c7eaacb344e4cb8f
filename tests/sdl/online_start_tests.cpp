// A network game's start in the real host, headless through SDL's dummy driver: the host's
// wait for a player ends at Esc, the close or a signal with status 0, and a join that cannot
// start ends with status 1 saying why; neither starts the game.

#include <SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "hosts/sdl/online.h"
#include "hosts/sdl/sdl_run.h"
#include "tests/sdl/case_names.h"

namespace quorvex::sdl {
namespace {

struct StartCase {
  const char* what;
  NetworkOptions network;
  std::function<void()> person;  // what the person does while the wait goes on
  int status;
  std::string said;  // a line on stderr
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

void push_event(SDL_EventType type, SDL_Scancode key = SDL_SCANCODE_UNKNOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = key;
  SDL_PushEvent(&e);
}

// A UDP port bound and never read: whatever is sent there gets no answer.
class SilentPort {
 public:
  SilentPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~SilentPort() { ::close(fd_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

NetworkOptions hosting() {
  NetworkOptions n;
  n.mode = NetworkOptions::Mode::host;
  n.port = 0;
  return n;
}

NetworkOptions joining(const std::string& host, std::uint16_t port) {
  NetworkOptions n;
  n.mode = NetworkOptions::Mode::join;
  n.address = {host, port};
  return n;
}

class OnlineStart : public testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
  }
};

const SilentPort silent;

TEST_P(OnlineStart, EndsBeforeTheGameWithItsStatusAndSaysWhy) {
  const StartCase& c = GetParam();
  ASSERT_NE(silent.port(), 0);
  SdlOptions options;
  // No data: the wait ends before the data would matter.
  options.data_directory = ".";
  options.network = c.network;
  RunHooks hooks;
  int passes = 0;
  // Some passes of the wait first, so that it is under way.
  hooks.each_pass = [&] {
    if (++passes == 5 && c.person) c.person();
  };
  bool started = false;
  testing::internal::CaptureStderr();
  const int status = run_with(
      options, [&](Machine&) { started = true; }, hooks);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status) << err;
  EXPECT_FALSE(started);
  EXPECT_NE(err.find("quorvex: " + c.said + "\n"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineStart,
    testing::Values(
        StartCase{"the host's wait, Esc", hosting(),
                  [] { push_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE); }, 0, "no player came"},
        StartCase{"the host's wait, the close", hosting(), [] { push_event(SDL_QUIT); }, 0,
                  "no player came"},
        StartCase{"the host's wait, a signal", hosting(), [] { ::kill(::getpid(), SIGTERM); }, 0,
                  "waiting for a player"},
        StartCase{"a join, Esc", joining("127.0.0.1", silent.port()),
                  [] { push_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE); }, 0,
                  "gave up joining 127.0.0.1:" + std::to_string(silent.port())},
        StartCase{"a join without an answer", joining("127.0.0.1", silent.port()), nullptr, 1,
                  "no answer from 127.0.0.1:" + std::to_string(silent.port()) + " within 10 s"},
        StartCase{"a join to a name that does not resolve", joining("nowhere.invalid", 24601),
                  nullptr, 1, "the name nowhere.invalid does not resolve"}),
    CaseName());

TEST(WaitTitle, SaysTheAddressesInOneAndTheLastTwoLinesAfterThem) {
  WaitTitle title;
  for (const char* line :
       {"listening on 10.0.0.2:24601", "listening on 127.0.0.1:24601", "waiting for a player"}) {
    title.add(line);
  }
  EXPECT_EQ(title.text(),
            "Quorvex - listening on 10.0.0.2:24601, 127.0.0.1:24601 - waiting for a player");
  // A host that refuses joiner after joiner keeps the latest refusal in sight, and no more.
  for (int i = 1; i <= 3; ++i) {
    title.add("a player was refused: reason " + std::to_string(i));
    title.add("waiting for a player");
  }
  EXPECT_EQ(title.text(),
            "Quorvex - listening on 10.0.0.2:24601, 127.0.0.1:24601 - a player was refused: "
            "reason 3 - waiting for a player");
}

}  // namespace
}  // namespace quorvex::sdl
