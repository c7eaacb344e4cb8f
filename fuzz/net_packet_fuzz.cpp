// The network packet reader on arbitrary bytes. A refused packet is a normal outcome; a
// sanitizer report, or a message read that breaks the bounds every reader of it relies on
// (more files, ticks or presses than a packet may hold, a key no press makes), or one that
// does not write back to the very bytes it was read from, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/protocol.h"

namespace {

void check(const quorvex::net::Message& m) {
  using namespace quorvex::net;
  if (const auto* hello = std::get_if<Hello>(&m)) {
    if (hello->files.size() > kMaxFiles || hello->program_version.size() > kMaxVersionBytes) {
      std::abort();
    }
    for (const FileDigest& f : hello->files) {
      if (!valid_file_name(f.name)) std::abort();
    }
  } else if (const auto* keys = std::get_if<Keys>(&m)) {
    if (keys->ticks.size() > kMaxTicksPerPacket || keys->first_tick < 0 || keys->ack < -1) {
      std::abort();
    }
    for (const std::int16_t early : {keys->early_ms, keys->low_early_ms}) {
      if (early != kNoEarly && (early < -kMaxEarlyMs || early > kMaxEarlyMs)) std::abort();
    }
    for (const auto& tick : keys->ticks) {
      if (tick.size() > kMaxPressesPerTick) std::abort();
      for (const auto& key : tick) {
        if (key.size() > 2 || (key.size() == 2 && key[0] != '\0')) std::abort();
      }
    }
  } else if (const auto* feed = std::get_if<Feed>(&m)) {
    if (feed->events.size() > kMaxFeedEvents || feed->through < -1) std::abort();
    for (std::size_t i = 0; i < feed->events.size(); ++i) {
      const FeedEvent& e = feed->events[i];
      if (e.tick < 0 || (i > 0 && e.tick < feed->events[i - 1].tick)) std::abort();
      if (e.close && (i + 1 != feed->events.size() || !e.key.empty())) std::abort();
      if (e.key.size() > 2 || (e.key.size() == 2 && e.key[0] != '\0')) std::abort();
    }
  } else if (const auto* start = std::get_if<Start>(&m)) {
    if (start->delay < kMinDelay || start->delay > kMaxDelay) std::abort();
  } else if (const auto* change = std::get_if<DelayChange>(&m)) {
    if (change->tick < 0 || change->delay < kMinDelay || change->delay > kMaxDelay) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = quorvex::net::decode(std::span(data, size));
  if (!message) return 0;
  check(*message);
  const auto bytes = quorvex::net::encode(*message);
  if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) std::abort();
  return 0;
}
