// The meeting server's message readers, both directions, on arbitrary bytes. A refused packet
// is a normal outcome; a sanitizer report, a message read that breaks the bounds the server
// and the game rely on (more addresses or targets than taken, a number 0, a code outside the
// alphabet, a relayed packet empty or longer than a game's, an introduction that would have
// a game try anything but the public address and addresses at home), or one that does not
// write back to the very bytes it was read from, is a finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/meet_messages.h"

namespace {

using namespace quorvex::net;

void check_endpoints(const std::vector<MeetEndpoint>& list) {
  if (list.size() > kMaxLocalEndpoints) std::abort();
  for (const MeetEndpoint& e : list) {
    if (e.family != 4 && e.family != 6) std::abort();
  }
}

void check_packet(std::span<const std::uint8_t> packet, std::uint8_t flags) {
  if (packet.empty() || packet.size() > kMaxPacketBytes || (flags & ~kRelayReliable) != 0) {
    std::abort();
  }
}

void check(const MeetRequest& m) {
  if (const auto* r = std::get_if<MeetRegister>(&m)) check_endpoints(r->local);
  if (const auto* l = std::get_if<MeetLookup>(&m)) {
    check_endpoints(l->local);
    if (!valid_code(l->code) || l->role == MeetRole::host) std::abort();
  }
  if (const auto* relay = std::get_if<MeetRelay>(&m)) {
    check_packet(relay->packet, relay->flags);
    if (relay->to.empty() || relay->to.size() > kMaxRelayTargets) std::abort();
    if (std::find(relay->to.begin(), relay->to.end(), 0u) != relay->to.end()) std::abort();
  }
}

void check(const MeetReply& m) {
  if (const auto* i = std::get_if<MeetIntroduce>(&m)) {
    check_endpoints(i->local);
    if (i->peer == 0) std::abort();
    // Whatever a server says, a game tries the public address and addresses at home alone,
    // each once.
    const auto tries = direct_endpoints(*i);
    if (tries.size() > 1 + kMaxLocalEndpoints) std::abort();
    for (std::size_t n = 0; n < tries.size(); ++n) {
      if (tries[n].family != 4 || (!(n == 0 && tries[n] == i->seen) && !at_home(tries[n]))) {
        std::abort();
      }
      if (std::find(tries.begin(), tries.begin() + static_cast<std::ptrdiff_t>(n), tries[n]) !=
          tries.begin() + static_cast<std::ptrdiff_t>(n)) {
        std::abort();
      }
    }
  }
  if (const auto* r = std::get_if<MeetRegistered>(&m)) {
    if (!valid_code(r->code) || r->number == 0) std::abort();
  }
  if (const auto* relayed = std::get_if<MeetRelayed>(&m)) {
    check_packet(relayed->packet, relayed->flags);
    if (relayed->from == 0) std::abort();
  }
}

template <typename Message>
void round_trip(const std::optional<Message>& message, std::span<const std::uint8_t> data) {
  if (!message) return;
  check(*message);
  const auto bytes = encode_meet(*message);
  if (!std::equal(bytes.begin(), bytes.end(), data.begin(), data.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  round_trip(decode_meet_request(bytes), bytes);
  round_trip(decode_meet_reply(bytes), bytes);
  return 0;
}
