#include "players/planner.h"

#include <algorithm>
#include <cstring>

namespace quorvex::players {

namespace {

constexpr std::uint8_t kNever = 255;
constexpr std::uint8_t kMine = 1, kTheirs = 2, kBoth = 3;

int turn_heading(int heading, int direction) {
  return static_cast<int>(turned(static_cast<Heading>(heading), direction));
}

std::uint8_t bit(int heading) { return static_cast<std::uint8_t>(1 << (heading - 1)); }

// The field with the searched path drawn on it, for match/'s pixel tests.
struct TrailReader {
  const Field& field;
  const std::vector<std::uint8_t>& trail;
  int operator()(float x, float y) const {
    const int v = field.read_pixel(x, y);
    if (v != 0) return v;
    return trail[static_cast<std::size_t>(Field::index(static_cast<int>(x), static_cast<int>(y)))];
  }
};

}  // namespace

Planner::Planner()
    : own_trail_(Field::cells, 0),
      other_first_(Field::cells + Field::width + 1, kNever),
      seen_(Field::cells + Field::width + 1, 0),
      distance_(Field::cells + Field::width + 1, 0),
      owner_(Field::cells + Field::width + 1, 0),
      state_seen_((Field::cells + Field::width + 1) * 8, 0) {
  queue_.reserve(Field::cells);
}

bool Planner::blocked_for_me(const Field& field, int x, int y, int heading, int frame,
                             bool fear_other) const {
  if (outside_field(static_cast<float>(x), static_cast<float>(y))) return true;
  if (pixels_crash(TrailReader{field, own_trail_}, static_cast<float>(x), static_cast<float>(y),
                   static_cast<Heading>(heading))) {
    return true;
  }
  if (!fear_other) return false;
  // Two heads entering one pixel in the same frame both live, but a pixel the other worm drew
  // in an earlier frame is set.
  const int first = other_first_[static_cast<std::size_t>(Field::index(x, y))];
  return first < frame || (first == frame && frame > 1);
}

int Planner::survive(const Field& field, int x, int y, int heading, int done, int limit,
                     bool fear_other) {
  if (done >= limit) return done;
  // Out of patience: this many ways on means room enough.
  if (--nodes_left_ < 0) return limit;
  int best = done;
  for (int direction : {0, -1, 1}) {
    const int h = turn_heading(heading, direction);
    const int nx = x + Field::dx(h), ny = y + Field::dy(h);
    if (blocked_for_me(field, nx, ny, h, done + 1, fear_other)) continue;
    auto& mark = own_trail_[static_cast<std::size_t>(Field::index(nx, ny))];
    ++mark;
    best = std::max(best, survive(field, nx, ny, h, done + 1, limit, fear_other));
    --mark;
    if (best >= limit) break;
  }
  return best;
}

void Planner::reach_of_other(const Field& field, Head other, int depth) {
  std::memset(other_first_.data(), kNever, other_first_.size());
  if (!other.known() || depth <= 0) return;
  ++state_stamp_;
  struct State {
    int cell, heading;
  };
  std::vector<State> now{{Field::index(other.x, other.y), other.heading}}, next;
  for (int frame = 1; frame <= depth && !now.empty(); ++frame) {
    next.clear();
    for (const State& s : now) {
      for (int direction : {-1, 0, 1}) {
        const int h = turn_heading(s.heading, direction);
        const int n = s.cell + Field::offset(h);
        if ((field.entry_mask(n) & bit(h)) == 0) continue;
        auto& seen = state_seen_[static_cast<std::size_t>(n) * 8 + static_cast<std::size_t>(h - 1)];
        if (seen == state_stamp_) continue;
        seen = state_stamp_;
        auto& first = other_first_[static_cast<std::size_t>(n)];
        first = std::min<std::uint8_t>(first, static_cast<std::uint8_t>(frame));
        next.push_back({n, h});
      }
    }
    std::swap(now, next);
  }
}

void Planner::fill(const Field& field, int start_cell, Head other, int radius, ChoiceScore& score) {
  ++stamp_;
  queue_.clear();
  const auto reach = [&](int cell, std::uint16_t d, std::uint8_t who) {
    const auto c = static_cast<std::size_t>(cell);
    if (seen_[c] != stamp_) {
      seen_[c] = stamp_;
      distance_[c] = d;
      owner_[c] = who;
      queue_.push_back(cell);
      return false;
    }
    if (owner_[c] != who) {
      if (distance_[c] == d) owner_[c] = kBoth;
      return true;
    }
    return false;
  };
  reach(start_cell, 1, kMine);
  bool contact = false;
  if (other.known()) {
    const int from = Field::index(other.x, other.y);
    for (int direction : {-1, 0, 1}) {
      const int h = turn_heading(other.heading, direction);
      const int n = from + Field::offset(h);
      if (field.entry_mask(n) & bit(h)) contact |= reach(n, 1, kTheirs);
    }
  }
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const int cell = queue_[i];
    const auto c = static_cast<std::size_t>(cell);
    const std::uint8_t who = owner_[c];
    if (who == kBoth) continue;
    const std::uint16_t d = distance_[c];
    if (radius > 0 && d >= radius) continue;
    for (int h = 1; h <= 8; ++h) {
      const int n = cell + Field::offset(h);
      if (field.entry_mask(n) & bit(h)) contact |= reach(n, static_cast<std::uint16_t>(d + 1), who);
    }
  }
  int mine = 0, theirs = 0, both = 0;
  for (int cell : queue_) {
    const std::uint8_t who = owner_[static_cast<std::size_t>(cell)];
    mine += who == kMine;
    theirs += who == kTheirs;
    both += who == kBoth;
  }
  score.territory = 2 * mine + both;
  score.free_field = contact ? mine + theirs + both : mine;
}

std::array<ChoiceScore, 3> Planner::score(const Field& field, Head me, Head other,
                                          const SkillSettings& skill) {
  std::array<ChoiceScore, 3> scores{};
  if (!me.known()) return scores;
  reach_of_other(field, other, skill.opponent_depth);
  for (int i = 0; i < 3; ++i) {
    const int h = turn_heading(me.heading, i - 1);
    const int nx = me.x + Field::dx(h), ny = me.y + Field::dy(h);
    ChoiceScore& s = scores[static_cast<std::size_t>(i)];
    if (blocked_for_me(field, nx, ny, h, 1, false)) continue;
    s.possible = true;
    auto& mark = own_trail_[static_cast<std::size_t>(Field::index(nx, ny))];
    ++mark;
    nodes_left_ = skill.node_budget;
    s.careless_survival = survive(field, nx, ny, h, 1, skill.depth, false);
    nodes_left_ = skill.node_budget;
    s.survival = skill.opponent_depth > 0 && other.known()
                     ? survive(field, nx, ny, h, 1, skill.depth, true)
                     : s.careless_survival;
    --mark;
  }
  // The fills cost most: only for the choices that survive longest.
  int top_survival = -1, top_careless = -1;
  for (const auto& s : scores) {
    if (!s.possible) continue;
    if (s.survival > top_survival ||
        (s.survival == top_survival && s.careless_survival > top_careless)) {
      top_survival = s.survival;
      top_careless = s.careless_survival;
    }
  }
  for (int i = 0; i < 3; ++i) {
    ChoiceScore& s = scores[static_cast<std::size_t>(i)];
    if (!s.possible || s.survival != top_survival || s.careless_survival != top_careless) continue;
    const int h = turn_heading(me.heading, i - 1);
    fill(field, Field::index(me.x + Field::dx(h), me.y + Field::dy(h)), other, skill.field_radius,
         s);
  }
  return scores;
}

int Planner::best(const std::array<ChoiceScore, 3>& scores, std::uint64_t tie) {
  // A turn is worth a press only when it gains a little more than chance differences.
  constexpr int kTurnMargin = 4;
  int chosen = -2;
  const auto better = [](const ChoiceScore& a, const ChoiceScore& b, int margin) {
    if (a.survival != b.survival) return a.survival > b.survival;
    if (a.careless_survival != b.careless_survival)
      return a.careless_survival > b.careless_survival;
    return a.territory > b.territory + margin;
  };
  // Keep on first, then the two turns in an order the tie bits choose.
  const int first_turn = (tie & 1) ? 1 : -1;
  for (int direction : {0, first_turn, -first_turn}) {
    const ChoiceScore& s = scores[static_cast<std::size_t>(direction + 1)];
    if (!s.possible) continue;
    if (chosen == -2 ||
        better(s, scores[static_cast<std::size_t>(chosen + 1)], chosen == 0 ? kTurnMargin : 0)) {
      chosen = direction;
    }
  }
  return chosen == -2 ? 0 : chosen;
}

}  // namespace quorvex::players
