// The meeting server's messages: every one reads back as written, each direction's reader
// refuses the other's and every packet that breaks a rule, and codes read as people type them.

#include <gtest/gtest.h>

#include <functional>

#include "net/meet_messages.h"

namespace quorvex::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Shared by the tests below. The result of parse_code is dereferenced unchecked, so the text here
// has to stay a valid code.
const MeetCode kCode = *parse_code("K7QM-2P9X");

// An IPv6 endpoint whose address has a long run of zeros and a group with a leading zero, so that
// it also exercises the shortening in format_endpoint. direct_endpoints has to pass it over.
MeetEndpoint v6_endpoint() {
  MeetEndpoint e;
  e.family = 6;
  e.address = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  e.port = 24601;
  return e;
}

TEST(MeetMessages, EveryMessageReadsBackAsWritten) {
  // Two address families in one list, so a reader that took both for the same length would lose
  // its place at the second.
  const std::vector<MeetEndpoint> local = {ipv4_endpoint(0xC0A80007, 24601), v6_endpoint()};
  // The edges of what is accepted: version 9 shows that the reader hands on a version other than
  // kMeetVersion, 0xFFFFFFFF needs all four bytes of a peer number, and the last Relay carries
  // exactly kMaxPacketBytes, where one byte more is refused in the next test.
  const std::vector<MeetRequest> requests = {
      MeetRegister{kMeetVersion, local},
      MeetRegister{9, {}},
      MeetLookup{kMeetVersion, MeetRole::watcher, kCode, local},
      MeetKeepAlive{},
      MeetPunched{7},
      MeetDirect{0xFFFFFFFF},
      MeetGoRelay{3},
      MeetRelay{kRelayReliable, {2, 3, 4}, {1, 2, 3}},
      MeetRelay{0, {9}, Bytes(kMaxPacketBytes, 0xAB)},
  };
  for (const MeetRequest& m : requests) {
    // Equality after the round trip catches a field that writer and reader treat differently. The
    // index in the failure text is the variant's alternative, which tells the messages apart.
    const auto back = decode_meet_request(encode_meet(m));
    ASSERT_TRUE(back.has_value()) << "request " << m.index();
    EXPECT_EQ(*back, m) << "request " << m.index();
  }
  // Introduce comes with and without local addresses, as an empty list is valid. The Relayed
  // carries 5, 0, 0, bytes that the request reader refuses when they arrive bare.
  const std::vector<MeetReply> replies = {
      MeetRegistered{5, kCode, 15},
      MeetRefused{MeetRefusal::too_many_tries},
      MeetIntroduce{8, MeetRole::host, MeetTransport::websocket, v6_endpoint(), local},
      MeetIntroduce{9, MeetRole::watcher, MeetTransport::udp, local[0], {}},
      MeetRelaying{8},
      MeetRelayed{8, kRelayReliable, {5, 0, 0}},
      MeetGone{8},
      MeetKeepAlive{},
      MeetClosing{},
  };
  for (const MeetReply& m : replies) {
    const auto back = decode_meet_reply(encode_meet(m));
    ASSERT_TRUE(back.has_value()) << "reply " << m.index();
    EXPECT_EQ(*back, m) << "reply " << m.index();
  }
  // The server's own path for a relayed packet writes the same bytes.
  const Bytes packet = {4, 5, 6};
  // encode_relayed takes the packet without a MeetReply around it, so the two writers have to be
  // kept in step: a change to the layout of Relayed belongs in both.
  EXPECT_EQ(encode_relayed(8, kRelayReliable, packet),
            encode_meet(MeetReply{MeetRelayed{8, kRelayReliable, packet}}));
}

TEST(MeetMessages, RefusesEveryPacketThatBreaksARule) {
  // Encodes a sound message and then damages its bytes, for faults that the message types cannot
  // express, such as a wrong length or a count that disagrees with what follows.
  auto with = [](auto m, const std::function<void(Bytes&)>& change) {
    Bytes b = encode_meet(m);
    change(b);
    return b;
  };
  // Set by hand, since parse_code would refuse the letter O. The reader therefore has to check
  // each character of a code against the alphabet itself.
  MeetCode bad_code = kCode;
  bad_code.chars[3] = 'O';
  struct Case {
    const char* name;
    Bytes packet;
  };
  // The patched positions follow the wire layout: byte 4 of a Register is its first endpoint's
  // family, byte 2 of a Relay its number of targets. Setting that to 3 claims three targets where
  // one and a single payload byte follow. If the layout moves, move these too: a packet refused
  // for some other reason would still pass.
  const std::vector<Case> requests = {
      {"empty", {}},
      {"a game's own packet", {5, 0, 0}},
      {"a reply", encode_meet(MeetReply{MeetGone{3}})},
      {"over the limit", Bytes(kMaxMeetPacketBytes + 1, 0x46)},
      {"trailing byte", with(MeetRequest{MeetKeepAlive{}}, [](Bytes& b) { b.push_back(0); })},
      {"truncated", with(MeetRequest{MeetPunched{7}}, [](Bytes& b) { b.pop_back(); })},
      {"peer number 0", encode_meet(MeetRequest{MeetGoRelay{0}})},
      {"a code with a look-alike",
       encode_meet(MeetRequest{MeetLookup{1, MeetRole::player, bad_code, {}}})},
      {"looking up as a host", encode_meet(MeetRequest{MeetLookup{1, MeetRole::host, kCode, {}}})},
      {"an address family 5",
       with(MeetRequest{MeetRegister{1, {ipv4_endpoint(1, 2)}}}, [](Bytes& b) { b[4] = 5; })},
      {"an endpoint cut short", with(MeetRequest{MeetRegister{1, {v6_endpoint()}}},
                                     [](Bytes& b) { b.resize(b.size() - 3); })},
      {"more local addresses than taken",
       encode_meet(
           MeetRequest{MeetRegister{1, std::vector<MeetEndpoint>(kMaxLocalEndpoints + 1)}})},
      {"a relay to nobody", encode_meet(MeetRequest{MeetRelay{0, {}, {1}}})},
      {"a relay to too many", encode_meet(MeetRequest{MeetRelay{
                                  0, std::vector<std::uint32_t>(kMaxRelayTargets + 1, 1), {1}}})},
      {"a relay naming a peer twice", encode_meet(MeetRequest{MeetRelay{0, {4, 5, 4}, {1}}})},
      {"a relay of nothing", encode_meet(MeetRequest{MeetRelay{0, {4}, {}}})},
      {"a relay longer than a game's packet",
       encode_meet(MeetRequest{MeetRelay{0, {4}, Bytes(kMaxPacketBytes + 1, 1)}})},
      {"a relay flag unknown", encode_meet(MeetRequest{MeetRelay{2, {4}, {1}}})},
      {"a relay count past its end",
       with(MeetRequest{MeetRelay{0, {4}, {1}}}, [](Bytes& b) { b[2] = 3; })},
  };
  for (const Case& c : requests) EXPECT_FALSE(decode_meet_request(c.packet).has_value()) << c.name;
  // A refusal of 0 or 9 can be built directly because the enum holds values it does not name. In
  // an Introduce, byte 5 is the role and byte 6 the transport, after the type and the four-byte
  // number.
  const std::vector<Case> replies = {
      {"a request", encode_meet(MeetRequest{MeetPunched{7}})},
      {"a refusal 0", encode_meet(MeetReply{MeetRefused{MeetRefusal{0}}})},
      {"a refusal unknown", encode_meet(MeetReply{MeetRefused{MeetRefusal{9}}})},
      {"keep-alive seconds 0", encode_meet(MeetReply{MeetRegistered{1, kCode, 0}})},
      {"registered with number 0", encode_meet(MeetReply{MeetRegistered{0, kCode, 15}})},
      {"introduce an unknown transport",
       with(MeetReply{MeetIntroduce{1, MeetRole::host, MeetTransport::udp, {}, {}}},
            [](Bytes& b) { b[6] = 3; })},
      {"introduce role 0",
       with(MeetReply{MeetIntroduce{1, MeetRole::host, MeetTransport::udp, {}, {}}},
            [](Bytes& b) { b[5] = 0; })},
      {"relayed of nothing", encode_relayed(3, 0, {})},
      {"relayed from nobody", encode_relayed(0, 0, Bytes{1})},
      {"trailing byte", with(MeetReply{MeetClosing{}}, [](Bytes& b) { b.push_back(1); })},
  };
  for (const Case& c : replies) EXPECT_FALSE(decode_meet_reply(c.packet).has_value()) << c.name;
}

TEST(MeetMessages, CodesReadAsPeopleTypeThemAndShowInTwoGroups) {
  EXPECT_EQ(format_code(kCode), "K7QM-2P9X");
  // Case does not matter, and one hyphen or space may stand between the two groups or be left out.
  for (const char* same : {"K7QM-2P9X", "k7qm-2p9x", "K7QM2P9X", "k7Qm 2P9x"}) {
    const auto code = parse_code(same);
    ASSERT_TRUE(code.has_value()) << same;
    EXPECT_EQ(*code, kCode) << same;
  }
  // Seven or nine characters, a doubled, misplaced or unknown separator, and a leading space are
  // all refused. Look-alikes are refused too, not read as the character they resemble.
  for (const char* not_one :
       {"", "K7QM-2P9", "K7QM-2P9XX", "K7QM--2P9X", "K7Q-M2P9X", "K7QM_2P9X", "K0QM-2P9X",
        "K7QO-2P9X", "K7QM-2P1X", "K7QI-2P9X", "K7QL-2P9X", " K7QM2P9X"}) {
    EXPECT_FALSE(parse_code(not_one).has_value()) << not_one;
  }
  // 31 is the 26 letters and 10 digits less the five look-alikes checked below.
  EXPECT_EQ(kCodeAlphabet.size(), 31u);
  for (const char look_alike : {'0', 'O', '1', 'I', 'L'}) {
    EXPECT_EQ(kCodeAlphabet.find(look_alike), std::string_view::npos) << look_alike;
  }
}

TEST(MeetMessages, AddressesAndRefusalsReadAsAPersonWritesThem) {
  // The number holds the address with its first part in the highest byte: C0, 00, 02, 07 reads
  // 192, 0, 2, 7.
  EXPECT_EQ(format_endpoint(ipv4_endpoint(0xC0000207, 24601)), "192.0.2.7:24601");
  // The brackets keep the colons of the address apart from the one before the port.
  EXPECT_EQ(format_endpoint(v6_endpoint()), "[2001:db8::7]:24601");
  // Only some refusals quote the code, so it goes in by pointer and may be null for one that does
  // not, as in the next line.
  EXPECT_EQ(refusal_text(MeetRefusal::no_game, &kCode), "no game with the code K7QM-2P9X");
  EXPECT_EQ(refusal_text(MeetRefusal::too_many_tries, nullptr), "too many tries: wait a minute");
  EXPECT_EQ(meet_no_answer_text("meet.example.org"),
            "the meeting server meet.example.org does not answer");
}

// A side is reached at its public address first, then at each of its addresses at home that
// a home network gives out, once: never the loopback (this machine's own), a public
// address, IPv6 or a port of nothing. A side by WebSocket is reached at none.
TEST(MeetMessages, ASideIsTriedAtItsPublicAddressThenAtItsAddressesAtHomeEachOnce) {
  const MeetEndpoint seen = ipv4_endpoint(0xCB000507, 51000);
  const auto home = [](std::uint32_t address, std::uint16_t port = 24601) {
    return ipv4_endpoint(address, port);
  };
  // One address or more from each home range: 10, 172.16 and 172.31 as the two ends of their
  // block, 192.168, and the link-local 169.254.
  const std::vector<MeetEndpoint> kept = {home(0x0A000005), home(0xAC100001), home(0xAC1F0001),
                                          home(0xC0A80107), home(0xA9FE0102)};
  std::vector<MeetEndpoint> local = kept;
  // Near misses: 172.15 and 172.32 lie just outside the block, 192.169 just past 192.168. A kept
  // address comes again with port 0 and then unchanged, and the public endpoint is repeated among
  // the local ones.
  for (const MeetEndpoint& passed_over :
       {home(0x7F000001), home(0xAC0F0001), home(0xAC200001), home(0x64400001), home(0xC0A90001),
        home(0xC0000207), home(0xC0A80107, 0), home(0xC0A80107), seen, v6_endpoint()}) {
    local.push_back(passed_over);
  }
  // The order matters as well as the content: the public endpoint leads, and the home addresses
  // keep the order in which the side listed them.
  std::vector<MeetEndpoint> expected = {seen};
  expected.insert(expected.end(), kept.begin(), kept.end());
  EXPECT_EQ(direct_endpoints({1, MeetRole::host, MeetTransport::udp, seen, local}), expected);
  // The same addresses give nothing here, so the transport alone decides it.
  EXPECT_TRUE(direct_endpoints({1, MeetRole::host, MeetTransport::websocket, seen, local}).empty());
}

}  // namespace
}  // namespace quorvex::net
