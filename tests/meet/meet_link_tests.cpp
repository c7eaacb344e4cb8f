// The game's own link to quorvex-meet over UDP on 127.0.0.1: a host met by a code takes
// straight in only the machines the server introduced to it.

#include <gtest/gtest.h>

#include "net/sockets/meet_link.h"
#include "tests/meet/meet_support.h"

namespace quorvex::meet {
namespace {

using namespace net;
using namespace test;

// A machine that knows the host's address and port but never gave the code connects
// straight to it: the host lets it go at once and its game hears nothing of it, while the
// joiner the server introduced comes in.
TEST(MeetLinkHost, TakesStraightInOnlyTheMachinesTheServerIntroduced) {
  MeetProcess server;
  ASSERT_NE(server.port(), 0) << server.journal();
  const std::uint16_t port = free_loopback_port(AF_INET, SOCK_DGRAM);
  ASSERT_NE(port, 0);
  std::string error;
  auto host = MeetLink::host({"127.0.0.1", server.port()}, port, error, nullptr);
  ASSERT_TRUE(host) << error;

  // The stranger, from an address of its own, serviced beside the host.
  ENetAddress own{}, to{};
  enet_address_set_host_ip(&own, "127.0.0.5");
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = port;
  ENetHost* stranger = enet_host_create(&own, 1, 2, 0, 0);
  ASSERT_NE(stranger, nullptr);
  enet_host_connect(stranger, &to, 2, 0);
  bool let_in = false, let_go = false;
  std::optional<LinkEvent> heard;
  for (auto until = Clock::now() + 3s; Clock::now() < until && !let_go;) {
    if (auto e = host->poll(5)) heard = e;
    ENetEvent e;
    while (enet_host_service(stranger, &e, 0) > 0) {
      let_in = let_in || e.type == ENET_EVENT_TYPE_CONNECT;
      let_go = let_go || e.type == ENET_EVENT_TYPE_DISCONNECT;
    }
  }
  enet_host_destroy(stranger);
  // Its connection stood, then went at once, and the host's game never heard of it.
  EXPECT_TRUE(let_in);
  EXPECT_TRUE(let_go);
  EXPECT_FALSE(heard.has_value()) << "the host heard from a machine never introduced";

  auto joiner =
      MeetLink::join({"127.0.0.1", server.port()}, host->code(), MeetRole::player, error, nullptr);
  ASSERT_TRUE(joiner) << error;
  std::optional<LinkEvent> came;
  for (auto until = Clock::now() + 5s; Clock::now() < until && !came;) {
    came = host->poll(5);
    (void)joiner->poll(0);
  }
  ASSERT_TRUE(came.has_value());
  EXPECT_EQ(came->kind, LinkEvent::Kind::connected);
  EXPECT_FALSE(host->relayed(came->peer));
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace quorvex::meet
