#include "net/lockstep.h"

#include <algorithm>
#include <cstring>

#include "digest/sha256.h"
#include "net/clock.h"
#include "net/delay.h"
#include "net/lines.h"

namespace quorvex::net {

namespace {

// This machine's digests kept for the other's to come: a digest every kDigestTicks, and the
// other at most two delays behind, so some four windows' worth.
constexpr std::size_t kKeptDigests = 16;
// How long finish() waits for the other to take the last keys, polling this often.
constexpr std::uint32_t kKeysDrainMs = 3000;
constexpr std::uint32_t kFinishPollMs = 10;

// Whether the screen shows what it showed when `kept` last took it, and `kept` takes it
// now. Compared whole rather than by a print of it: a print of every byte costs several
// times what the game's own tick does.
bool unchanged_since(const VideoMemory& v, std::vector<std::uint8_t>& kept) {
  constexpr std::size_t graphics = VideoMemory::graphics_size;
  constexpr std::size_t size = graphics + VideoMemory::text_size + 1;
  bool same = kept.size() == size;
  if (!same) kept.assign(size, 0);
  if (std::memcmp(kept.data(), v.graphics(), graphics) != 0) {
    same = false;
    std::memcpy(kept.data(), v.graphics(), graphics);
  }
  for (std::size_t i = 0; i < VideoMemory::text_size; ++i) {
    const std::uint8_t b = v.text_byte(i);
    if (kept[graphics + i] != b) {
      same = false;
      kept[graphics + i] = b;
    }
  }
  const auto mode = static_cast<std::uint8_t>(v.mode());
  if (kept.back() != mode) {
    same = false;
    kept.back() = mode;
  }
  return same;
}

void add_u64(Sha256& h, std::uint64_t v) {
  std::array<std::uint8_t, 8> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  h.update(b);
}

}  // namespace

Sha256Digest machine_digest(Machine& machine, std::int64_t tick) {
  Sha256 h;
  add_u64(h, static_cast<std::uint64_t>(tick));
  const VideoMemory& v = machine.video();
  h.update(std::span(v.graphics(), VideoMemory::graphics_size));
  std::array<std::uint8_t, VideoMemory::palette_entries * 3> palette{};
  for (std::size_t i = 0; i < VideoMemory::palette_entries; ++i) {
    const Rgb666 c = v.palette(i);
    palette[i * 3] = c.red;
    palette[i * 3 + 1] = c.green;
    palette[i * 3 + 2] = c.blue;
  }
  h.update(palette);
  std::array<std::uint8_t, VideoMemory::text_size> text{};
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = v.text_byte(i);
  h.update(text);
  add_u64(h, static_cast<std::uint64_t>(v.mode()));
  add_u64(h, static_cast<std::uint64_t>(v.cursor_row() * 256 + v.cursor_column()));
  const KeyboardQueue& keys = machine.keyboard();
  add_u64(h, keys.size());
  add_u64(h, keys.press_count());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    add_u64(h, keys.waiting(i).size());
    h.update(keys.waiting(i));
  }
  add_u64(h, machine.random().state());
  return h.finish();
}

Lockstep::Lockstep(Link& link, PeerId peer, Seat seat, int delay, Machine& machine)
    : link_(link),
      peer_(peer),
      seat_(seat),
      delay_(std::clamp(delay, kMinDelay, kMaxDelay)),
      machine_(machine),
      // Ticks before the first delay have no keys from anyone, on both machines alike.
      last_assigned_(delay_ - 1),
      their_complete_(delay_ - 1),
      their_ack_(delay_ - 1),
      last_heard_ms_(now_ms()) {}

void Lockstep::local_key(std::int64_t, const KeyString& key) {
  local_buffer_.push_back(map_ ? map_(key) : key);
}

void Lockstep::service() {
  while (auto event = link_.poll(0)) handle(*event);
}

void Lockstep::handle(const LinkEvent& event) {
  if (event.peer != peer_) {
    if (bystanders_) {
      bystanders_(event);
      return;
    }
    // Anyone else is told why there is no place for them, then let go.
    if (const auto* hello = std::get_if<Hello>(&event.message);
        event.kind == LinkEvent::Kind::message && hello != nullptr) {
      link_.send(event.peer,
                 Refuse{hello->role == Role::watcher ? RefuseReason::watchers_not_taken
                                                     : RefuseReason::game_full},
                 true);
      link_.disconnect_later(event.peer);
    }
    return;
  }
  switch (event.kind) {
    case LinkEvent::Kind::connected:
      return;
    case LinkEvent::Kind::disconnected:
      other_gone_ = true;
      return;
    case LinkEvent::Kind::message:
      break;
  }
  last_heard_ms_ = now_ms();
  if (const auto* keys = std::get_if<Keys>(&event.message)) {
    take_keys(*keys);
  } else if (const auto* digest = std::get_if<Digest>(&event.message)) {
    take_digest(*digest);
  } else if (const auto* leave = std::get_if<Leave>(&event.message)) {
    other_said_leave_ = true;
    if (leave->reason == LeaveReason::disagreement) disagree(leave->tick);
  } else if (const auto* change = std::get_if<DelayChange>(&event.message)) {
    take_delay_change(*change);
  } else if (const auto* ping = std::get_if<Ping>(&event.message); ping && !ping->reply) {
    link_.send(peer_, Ping{ping->sequence, true, now_ms()}, true);
  }
}

void Lockstep::take_keys(const Keys& keys) {
  const std::int64_t ack_before = their_ack_, complete_before = their_complete_;
  // Acknowledgements only move forward, and never past what was sent.
  their_ack_ = std::clamp(keys.ack, their_ack_, std::max(their_ack_, sent_through_));
  forget_acknowledged();
  for (std::size_t i = 0; i < keys.ticks.size(); ++i) {
    const std::int64_t t = keys.first_tick + static_cast<std::int64_t>(i);
    if (t <= their_complete_ || t > entered_ + kWindowTicks) continue;
    if (theirs_.try_emplace(t, keys.ticks[i]).second) sync_.arrived(t, now_ms());
  }
  sync_.reported(keys.early_ms, keys.low_early_ms);
  while (theirs_.count(their_complete_ + 1) != 0) ++their_complete_;
  if (their_ack_ == ack_before && their_complete_ == complete_before) {
    const std::uint32_t now = now_ms();
    if (now - useless_since_ms_ >= 1000) {
      useless_since_ms_ = now;
      useless_ = 0;
    }
    if (++useless_ > kUselessPackets) {
      link_.drop(peer_);
      other_gone_ = true;
    }
  }
}

void Lockstep::take_digest(const Digest& digest) {
  if (digest.tick % kDigestTicks != 0 || digest.tick < entered_ - kWindowTicks ||
      digest.tick > entered_ + kWindowTicks) {
    return;
  }
  their_digests_[digest.tick] = digest.sha256;
  compare(digest.tick);
  // Digests the other sent for ticks this machine has long passed were compared; what is
  // left below the window is dropped, so neither map grows.
  while (!their_digests_.empty() && their_digests_.begin()->first < entered_ - kWindowTicks) {
    their_digests_.erase(their_digests_.begin());
  }
}

void Lockstep::compare(std::int64_t tick) {
  const auto ours = our_digests_.find(tick);
  const auto theirs = their_digests_.find(tick);
  if (ours == our_digests_.end() || theirs == their_digests_.end()) return;
  if (ours->second != theirs->second) disagree(tick);
  our_digests_.erase(ours);
  their_digests_.erase(theirs);
}

void Lockstep::disagree(std::int64_t tick) {
  if (end_ != End::none) return;
  end_ = End::disagreement;
  end_tick_ = tick;
}

void Lockstep::send_keys(bool waiting) {
  // New keys go at once when this machine is about to wait (the other is likely waiting for
  // them too), else at most every kSendGapMs; what was sent goes again every kRepeatMs.
  const bool news = last_assigned_ > sent_through_;
  const std::uint32_t gap = since(last_sent_ms_);
  if (news ? !waiting && gap < kSendGapMs : gap < kRepeatMs) return;
  Keys k;
  k.ack = their_complete_;
  k.first_tick = surely_taken() + 1;
  for (std::int64_t t = k.first_tick; t <= last_assigned_ && k.ticks.size() < kMaxTicksPerPacket;
       ++t) {
    const auto it = mine_.find(t);
    k.ticks.push_back(it == mine_.end() ? std::vector<KeyString>{} : it->second);
  }
  k.early_ms = sync_.early_ms();
  k.low_early_ms = sync_.low_early_ms();
  link_.send(peer_, k, false);
  link_.flush();
  // A paced tick's new keys go twice, in packets of their own: one lost costs the other no
  // wait. Packets as close as an unpaced game sends them are their own second chances, and
  // copies of them would only look like a flood.
  if (news && gap >= kRepeatMs) {
    link_.send(peer_, k, false);
    link_.flush();
  }
  last_sent_ms_ = now_ms();
  sent_through_ = last_assigned_;
}

KeySource::State Lockstep::state_at(std::int64_t tick) {
  service();
  if (end_ != End::none) return State::closed;
  if (tick > asked_) {
    asked_ = tick;
    sync_.due(tick, now_ms());
  }
  if (tick <= their_complete_) {
    if (waiting_since_ms_) {
      ++stalls_;
      stalled_ms_ += since(*waiting_since_ms_);
      waiting_since_ms_.reset();
    }
    return State::ready;
  }
  if (other_gone_ || since(last_heard_ms_) > kSilenceMs) {
    end_ = other_said_leave_ ? End::other_left : End::lost;
    end_tick_ = tick;
    return State::closed;
  }
  if (!waiting_since_ms_) waiting_since_ms_ = now_ms();
  send_keys(true);
  return State::not_ready;
}

std::uint32_t Lockstep::waiting_ms() const {
  return waiting_since_ms_ ? since(*waiting_since_ms_) : 0;
}

void Lockstep::assign_local(std::int64_t tick) {
  // Up to the tick this one's keys go to; a tick the host skipped gets none, as on the other.
  while (last_assigned_ < tick) {
    ++last_assigned_;
    std::vector<KeyString> keys;
    if (last_assigned_ == tick) {
      // More presses than a tick carries wait for the next.
      const std::size_t n = std::min(local_buffer_.size(), kMaxPressesPerTick);
      keys.assign(local_buffer_.begin(), local_buffer_.begin() + static_cast<std::ptrdiff_t>(n));
      local_buffer_.erase(local_buffer_.begin(),
                          local_buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    mine_[last_assigned_] = std::move(keys);
  }
}

void Lockstep::at_tick_start(std::int64_t tick, const VideoMemory& screen,
                             std::vector<KeyString>& presses) {
  service();
  if (tick % kDigestTicks == 0 && tick > 0) {
    our_digests_[tick] = machine_digest(machine_, tick);
    link_.send(peer_, Digest{tick, our_digests_[tick]}, true);
    compare(tick);
    while (our_digests_.size() > kKeptDigests) our_digests_.erase(our_digests_.begin());
  }
  for (KeySource* source : local_sources_) {
    std::vector<KeyString> computer;
    source->at_tick_start(tick, screen, computer);
    local_buffer_.insert(local_buffer_.end(), computer.begin(), computer.end());
  }
  // A screen the same as the tick before's: between rounds, where a change of the delay goes.
  const bool still = unchanged_since(screen, last_screen_) && tick > 0;
  choose_delay(tick);
  change_delay(tick, still);
  assign_local(tick + delay_);
  send_keys(false);

  const auto mine = mine_.find(tick);
  const auto theirs = theirs_.find(tick);
  const std::vector<KeyString> none;
  by_seat(mine == mine_.end() ? none : mine->second,
          theirs == theirs_.end() ? none : theirs->second, presses);
  entered_ = tick;
  theirs_.erase(theirs_.begin(), theirs_.upper_bound(tick));
  forget_acknowledged();
}

void Lockstep::by_seat(const std::vector<KeyString>& own, const std::vector<KeyString>& other,
                       std::vector<KeyString>& presses) const {
  const auto& first = seat_ == Seat::host ? own : other;
  const auto& second = seat_ == Seat::host ? other : own;
  presses.insert(presses.end(), first.begin(), first.end());
  presses.insert(presses.end(), second.begin(), second.end());
}

void Lockstep::known_presses(std::int64_t tick, std::vector<KeyString>& presses) const {
  const std::vector<KeyString> none;
  const auto mine = mine_.find(tick);
  const std::vector<KeyString>& own = mine == mine_.end() ? none : mine->second;
  if (tick > their_complete_) {
    presses.insert(presses.end(), own.begin(), own.end());
    return;
  }
  const auto theirs = theirs_.find(tick);
  by_seat(own, theirs == theirs_.end() ? none : theirs->second, presses);
}

std::int64_t Lockstep::surely_taken() const {
  // This machine entered `entered_` with the other's keys for it, which the other assigned
  // on entering entered_ - delay, with every key of ours up to there: whatever it says, it
  // needs none of those again. So a peer that acknowledges nothing makes this machine hold
  // no more than its delays' worth.
  return std::max(their_ack_, entered_ - delay_);
}

void Lockstep::forget_acknowledged() {
  mine_.erase(mine_.begin(), mine_.upper_bound(std::min(entered_, surely_taken())));
}

void Lockstep::take_delay_change(const DelayChange& change) {
  // Only the host names changes, for ticks to come and within the window; the latest holds.
  if (seat_ != Seat::joiner || change.tick > entered_ + kWindowTicks) return;
  change_ = change;
}

void Lockstep::choose_delay(std::int64_t tick) {
  if (!adapt_ || seat_ != Seat::host || change_ || tick == 0 || tick % kAdaptTicks != 0) return;
  const std::int16_t ours = sync_.low_early_ms(), theirs = sync_.their_low_early_ms();
  if (ours == kNoEarly || theirs == kNoEarly) return;
  const int wanted = delay_for_early(delay_, std::min(ours, theirs));
  // Longer at once, for the keys come late; shorter only when asked twice in a row, so that
  // one quiet spell does not bring the waits back.
  lower_votes_ = wanted < delay_ ? lower_votes_ + 1 : 0;
  if (wanted > delay_ || lower_votes_ >= 2) {
    lower_votes_ = 0;
    const int next = wanted > delay_ ? wanted : delay_ - 1;
    change_ = DelayChange{tick + kChangeAheadTicks, static_cast<std::uint8_t>(next)};
    link_.send(peer_, *change_, true);
  }
}

void Lockstep::change_delay(std::int64_t tick, bool still) {
  if (!change_ || tick < change_->tick || !still) return;
  const int next = change_->delay;
  change_.reset();
  if (next == delay_) return;
  // The keys of ticks up to here plus the old delay went with the old one, and a longer delay
  // sends those up to here plus the new one at once: a shorter delay keeps later presses
  // waiting until their ticks come, none lost and none out of order.
  sync_.restart(std::max<std::int64_t>(tick - 1 + delay_, tick + next));
  delay_ = next;
  ++delay_changes_;
  if (told_) told_(delay_, tick);
}

Leave Lockstep::finish(std::int64_t tick, bool tick_limit) {
  if (end_ == End::none && tick_limit && tick % kDigestTicks == 0) {
    our_digests_[tick] = machine_digest(machine_, tick);
    link_.send(peer_, Digest{tick, our_digests_[tick]}, true);
    compare(tick);
  }
  // A link already lost has nobody left to tell.
  if (end_ == End::lost) other_gone_ = true;
  // The other plays on until it has entered every tick this machine sent keys for.
  const auto other_waits = [&] {
    return !other_gone_ && end_ == End::none && their_ack_ < last_assigned_;
  };
  const std::uint32_t start = now_ms();
  while (other_waits() && since(start) < kKeysDrainMs) {
    send_keys(true);
    if (auto event = link_.poll(kFinishPollMs)) handle(*event);
  }
  const LeaveReason reason = end_ == End::disagreement ? LeaveReason::disagreement
                             : tick_limit              ? LeaveReason::tick_limit
                                                       : LeaveReason::ended;
  const Leave leave{reason, end_ == End::disagreement ? end_tick_ : tick};
  if (!other_gone_) {
    link_.send(peer_, leave, true);
    link_.disconnect_later(peer_);
    link_.flush();
  }
  return leave;
}

std::string Lockstep::end_message() const {
  switch (end_) {
    case End::none:
      return {};
    case End::other_left:
      return std::string(kOtherPlayerLeft);
    case End::lost:
      return std::string(kConnectionLost);
    case End::disagreement:
      return disagreement_text(end_tick_);
  }
  return {};
}

}  // namespace quorvex::net
