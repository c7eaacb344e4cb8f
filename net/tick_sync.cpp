/*
 * Pairs the moment a tick's keys came with the moment the tick was due, whichever is told first,
 * and turns the differences into a slowing for this machine. arrived() and due() feed measure(),
 * which fills a sliding window that early_ms() and low_early_ms() read. ahead_ms() sets the mean
 * against the other's report, and slowing_us() scales the result. restart() empties the window, so
 * the slowing is 0 until both figures exist again.
 */
#include "net/tick_sync.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvex::net {

namespace {

// Ticks whose keys came before they were due and are kept for it: an honest other is at most
// two delays ahead.
constexpr std::size_t kKeptArrivals = 64;

std::int16_t bounded(std::int64_t ms) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(ms, -kMaxEarlyMs, kMaxEarlyMs));
}

}  // namespace

void TickSync::arrived(std::int64_t tick, std::uint32_t now_ms) {
  if (tick < measured_from_) return;
  // Tested before last_due_ below: the waiting tick is last_due_ itself and would be turned away
  // there.
  if (waiting_ && waiting_->first == tick) {
    // Read as signed, the difference survives the clock's wrap: due at 4294967290 with keys at 5
    // gives 11, measured as -11.
    measure(tick, -static_cast<std::int64_t>(static_cast<std::int32_t>(now_ms - waiting_->second)));
    waiting_.reset();
    return;
  }
  if (tick <= last_due_) return;
  // A later packet repeating these keys leaves the first moment in place.
  arrived_.try_emplace(tick, now_ms);
  // Keys far ahead of any due tick are forgotten first: the nearest are measured next.
  while (arrived_.size() > kKeptArrivals) arrived_.erase(std::prev(arrived_.end()));
}

void TickSync::due(std::int64_t tick, std::uint32_t now_ms) {
  if (tick <= last_due_) return;
  last_due_ = tick;
  // One tick waits at a time; keys for an older one that come after this go unmeasured.
  waiting_.reset();
  const auto it = arrived_.find(tick);
  if (it != arrived_.end()) {
    measure(tick, static_cast<std::int32_t>(now_ms - it->second));
  } else if (tick >= measured_from_) {
    waiting_.emplace(tick, now_ms);
  }
  arrived_.erase(arrived_.begin(), arrived_.upper_bound(tick));
}

void TickSync::measure(std::int64_t tick, std::int64_t early_ms) {
  if (tick < measured_from_) return;
  early_.push_back(bounded(early_ms));
  if (early_.size() > kLowTicks) early_.pop_front();
}

void TickSync::reported(std::int16_t early_ms, std::int16_t low_early_ms) {
  // Until this machine measures again after a restart, what the other says may still be of
  // the old delay.
  const bool fresh = early_.size() >= kLeastTicks;
  their_early_ = fresh ? early_ms : kNoEarly;
  their_low_ = fresh ? low_early_ms : kNoEarly;
}

std::int16_t TickSync::early_ms() const {
  if (early_.size() < kLeastTicks) return kNoEarly;
  const std::size_t n = std::min(early_.size(), kMeanTicks);
  std::int64_t sum = 0;
  for (std::size_t i = early_.size() - n; i < early_.size(); ++i) sum += early_[i];
  return bounded(
      static_cast<std::int64_t>(std::lround(static_cast<double>(sum) / static_cast<double>(n))));
}

std::int16_t TickSync::low_early_ms() const {
  if (early_.size() < kLeastTicks) return kNoEarly;
  std::vector<std::int16_t> sorted(early_.begin(), early_.end());
  // 364 measures give index 10; 33 or fewer give 0, the lowest.
  const std::size_t at = sorted.size() * 3 / 100;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
  return sorted[at];
}

std::optional<double> TickSync::ahead_ms() const {
  const std::int16_t ours = early_ms();
  if (ours == kNoEarly || their_early_ == kNoEarly) return std::nullopt;
  return (static_cast<double>(their_early_) - static_cast<double>(ours)) / 2;
}

std::int64_t TickSync::slowing_us() const {
  const std::optional<double> ahead = ahead_ms();
  if (!ahead || *ahead < kAgreeMs) return 0;
  // 30 ms ahead gives half of kMaxSlowing, 824 us.
  const double fraction = kMaxSlowing * std::min(1.0, *ahead / kFullSlowingMs);
  return std::llround(fraction * static_cast<double>(kTickUs));
}

void TickSync::restart(std::int64_t last_old_tick) {
  // The start never moves back, and keys already held for later ticks stay to be measured.
  measured_from_ = std::max(measured_from_, last_old_tick + 1);
  early_.clear();
  arrived_.erase(arrived_.begin(), arrived_.lower_bound(measured_from_));
  if (waiting_ && waiting_->first < measured_from_) waiting_.reset();
  their_early_ = kNoEarly;
  their_low_ = kNoEarly;
}

}  // namespace quorvex::net
