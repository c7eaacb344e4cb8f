#include "players/planner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorvex::players {

namespace {

constexpr std::uint8_t kNever = 255;
constexpr std::uint8_t kMine = 1, kTheirs = 2, kBoth = 3;
// A crash in the contest of turns: worth more than any territory.
constexpr int kCrash = 1 << 24;

int turn_heading(int heading, int direction) {
  return static_cast<int>(turned(static_cast<Heading>(heading), direction));
}

std::uint8_t bit(int heading) { return static_cast<std::uint8_t>(1 << (heading - 1)); }

int opposite(int heading) { return (heading + 3) % 8 + 1; }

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
      fill_cells_(Field::cells + Field::width + 1),
      other_reach_(Field::cells + Field::width + 1),
      walk_(Field::cells + Field::width + 1),
      state_seen_((Field::cells + Field::width + 1) * 8, 0),
      dead_end_seen_(Field::cells * 8, 0),
      dead_end_(Field::cells * 8, 0) {
  queue_.reserve(Field::cells);
  // The walk holds at most a frame per cell.
  walk_stack_.resize(Field::cells);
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

int Planner::step(const Field& field, int x, int y, int heading, int done, int limit,
                  const Fears& fears, int then_turn) {
  const int nx = x + Field::dx(heading), ny = y + Field::dy(heading);
  if (blocked_for_me(field, nx, ny, heading, done + 1, fears.other)) return done;
  auto& mark = own_trail_[static_cast<std::size_t>(Field::index(nx, ny))];
  ++mark;
  const int frames = then_turn == 0 ? survive(field, nx, ny, heading, done + 1, limit, fears)
                                    : step(field, nx, ny, turn_heading(heading, then_turn),
                                           done + 1, limit, fears);
  --mark;
  return frames;
}

int Planner::pressed(const Field& field, int x, int y, int heading, int direction, int done,
                     int limit, const Fears& fears) {
  const int on_time = step(field, x, y, turn_heading(heading, direction), done, limit, fears);
  if (!(done == 0 ? fears.late_first : fears.late_later) || on_time <= done) return on_time;
  // Read a frame late, behind the other player's press: one more move on the old heading.
  return std::min(on_time, step(field, x, y, heading, done, limit, fears, direction));
}

int Planner::survive(const Field& field, int x, int y, int heading, int done, int limit,
                     const Fears& fears) {
  if (done >= limit) return done;
  // Out of patience: this many ways on means room enough.
  if (--nodes_left_ < 0) return limit;
  // A place and heading already searched to a dead end by another way in is a dead end
  // again, as far as it went then: the search costs a visit per place, not per path.
  const auto key =
      static_cast<std::size_t>(Field::index(x, y)) * 8 + static_cast<std::size_t>(heading - 1);
  if (dead_end_seen_[key] == search_stamp_) return std::min(limit, done + dead_end_[key]);
  int best = step(field, x, y, heading, done, limit, fears);
  for (int direction : {-1, 1}) {
    if (best >= limit) return best;
    best = std::max(best, pressed(field, x, y, heading, direction, done, limit, fears));
  }
  if (best >= limit) return best;
  dead_end_seen_[key] = search_stamp_;
  dead_end_[key] = static_cast<std::uint8_t>(best - done);
  return best;
}

int Planner::search(const Field& field, Head me, int choice, int limit, const Fears& fears,
                    long budget) {
  ++search_stamp_;
  nodes_left_ = budget;
  if (choice == 0) return step(field, me.x, me.y, me.heading, 0, limit, fears);
  return pressed(field, me.x, me.y, me.heading, choice, 0, limit, fears);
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

Planner::Split Planner::split(const Field& field, Head me, Head other, int radius) {
  ++stamp_;
  queue_.clear();
  const std::uint32_t stamp = stamp_;
  FillCell* cells = fill_cells_.data();
  const std::uint8_t* entry = field.entry_masks();
  int offsets[8];
  for (int h = 1; h <= 8; ++h) offsets[h - 1] = Field::offset(h);
  Split out;
  // The first to reach a cell owns it; both reaching it in the same frame share it.
  const auto reach = [&](int cell, std::uint16_t d, std::uint8_t who) {
    FillCell& c = cells[cell];
    if (c.stamp != stamp) {
      c = {stamp, d, who};
      queue_.push_back(cell);
    } else if (c.owner != who) {
      out.contact = true;
      if (c.distance == d) c.owner = kBoth;
    }
  };
  const auto seed = [&](Head head, std::uint8_t who) {
    const int from = Field::index(head.x, head.y);
    for (int direction : {-1, 0, 1}) {
      const int h = turn_heading(head.heading, direction);
      const int n = from + offsets[h - 1];
      if (entry[n] & bit(h)) reach(n, 1, who);
    }
  };
  seed(me, kMine);
  if (other.known()) seed(other, kTheirs);
  const int limit = radius > 0 ? radius : 0xFFFF;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const int cell = queue_[i];
    const FillCell c = cells[cell];
    if (c.owner == kBoth || c.distance >= limit) continue;
    const auto d = static_cast<std::uint16_t>(c.distance + 1);
    for (int h = 0; h < 8; ++h) {
      const int n = cell + offsets[h];
      if ((entry[n] & (1 << h)) == 0) continue;
      FillCell& next = cells[n];
      if (next.stamp != stamp) {  // reach(n, d, c.owner), by hand: this loop is the cost
        next = {stamp, d, c.owner};
        queue_.push_back(n);
      } else if (next.owner != c.owner) {
        out.contact = true;
        if (next.distance == d) next.owner = kBoth;
      }
    }
  }
  for (int cell : queue_) {
    const std::uint8_t who = cells[cell].owner;
    out.mine += who == kMine;
    out.theirs += who == kTheirs;
    out.both += who == kBoth;
  }
  return out;
}

void Planner::reach_of_other_head(const Field& field, Head other, int radius) {
  ++other_stamp_;
  queue_.clear();
  other_reached_ = 0;
  if (!other.known()) return;
  const std::uint32_t stamp = other_stamp_;
  Reach* reach = other_reach_.data();
  const std::uint8_t* entry = field.entry_masks();
  const auto reached = [&](int cell, std::uint16_t d) {
    if (reach[cell].stamp == stamp) return;
    reach[cell] = {stamp, d};
    queue_.push_back(cell);
  };
  const int from = Field::index(other.x, other.y);
  for (int direction : {-1, 0, 1}) {
    const int h = turn_heading(other.heading, direction);
    if (entry[from + Field::offset(h)] & bit(h)) reached(from + Field::offset(h), 1);
  }
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const int cell = queue_[i];
    const std::uint16_t d = reach[cell].distance;
    if (d >= radius) continue;
    for (int h = 1; h <= 8; ++h) {
      if (entry[cell + Field::offset(h)] & bit(h)) {
        reached(cell + Field::offset(h), static_cast<std::uint16_t>(d + 1));
      }
    }
  }
  other_reached_ = static_cast<int>(queue_.size());
}

void Planner::fill(const Field& field, int start_cell, int radius, ChoiceScore& score) {
  // The other's wave was spread once for all three choices (reach_of_other_head): a cell is
  // mine when I reach it sooner, shared at the same frame (and not spread from), and the
  // other's when it gets there first, which also stops my wave as the other's trail would.
  ++stamp_;
  queue_.clear();
  const std::uint32_t stamp = stamp_, other_stamp = other_stamp_;
  FillCell* cells = fill_cells_.data();
  const Reach* reach = other_reach_.data();
  const std::uint8_t* entry = field.entry_masks();
  int mine = 0, both = 0, mine_they_reach = 0;
  bool contact = false;
  const auto claim = [&](int cell, std::uint16_t d) {
    FillCell& c = cells[cell];
    if (c.stamp == stamp) return;
    c.stamp = stamp;
    const bool theirs = reach[cell].stamp == other_stamp;
    if (theirs && reach[cell].distance <= d) {
      contact = true;
      both += reach[cell].distance == d;
      return;
    }
    c.distance = d;
    ++mine;
    mine_they_reach += theirs;
    if (d < radius) queue_.push_back(cell);
  };
  claim(start_cell, 1);
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const int cell = queue_[i];
    const auto d = static_cast<std::uint16_t>(cells[cell].distance + 1);
    for (int h = 1; h <= 8; ++h) {
      if (entry[cell + Field::offset(h)] & bit(h)) claim(cell + Field::offset(h), d);
    }
  }
  score.territory = 2 * mine + both;
  score.free_field = contact ? mine + other_reached_ - mine_they_reach : mine;
}

int Planner::room(Field& field, Head head, int cap) {
  // The head is drawn first: a loop the worm closes around a block or round a corner closes
  // with the head's own pixel (a diagonal gap between it and the trail is no way through), so
  // the walk must see it set. It leaves the head by the moves a worm can make from there.
  field.set(head.x, head.y, true);
  const int cell = Field::index(head.x, head.y);
  std::uint8_t head_moves = 0;
  for (int direction : {-1, 0, 1}) head_moves |= bit(turn_heading(head.heading, direction));
  // An iterative walk (the stack of a recursive one would be the field's size). A child whose
  // subtree reaches no higher than its parent hangs off the parent alone, behind a door: a
  // chamber. The cells of one chamber are all filled (`sum`), then the worm goes through one
  // door for good, so of the chambers behind its doors only the biggest counts.
  ++walk_stamp_;
  const std::uint32_t stamp = walk_stamp_;
  const std::uint8_t* entry = field.entry_masks();
  Walk* walk = walk_.data();
  WalkFrame* stack = walk_stack_.data();
  std::int32_t order = 0;
  int top = 0;
  walk[cell] = {stamp, order, order};
  // A worm never comes back to the cells beside and behind its head but round a loop: a
  // loop it is closing has its last gap there, and the way through it is the worm's no more
  // (order -1: never entered).
  for (int h = 1; h <= 8; ++h) {
    const int n = cell + Field::offset(h);
    if ((head_moves & bit(h)) == 0 && n >= 0 && n < Field::cells) walk[n] = {stamp, -1, -1};
  }
  stack[0] = {cell, -1, 0, 1, 0};
  bool capped = false;
  for (;;) {
    WalkFrame& f = stack[top];
    if (f.next < 8) {
      const int h = ++f.next;
      const int n = f.cell + Field::offset(h);
      // Out of the head, whose pixel is set, the moves it can make; beyond, only the four
      // straight steps, both ways: a diagonal squeeze past a set pixel is a way only for a
      // worm on that very heading, which no count of cells knows.
      const bool way = top == 0 ? (entry[n] & bit(h) & head_moves) != 0
                                : h % 2 == 1 && (entry[n] & bit(h)) != 0 &&
                                      (entry[f.cell] & bit(opposite(h))) != 0;
      if (!way) continue;
      if (walk[n].stamp == stamp) {
        if (walk[n].order < 0) continue;
        if (n != f.parent) walk[f.cell].low = std::min(walk[f.cell].low, walk[n].order);
        continue;
      }
      if (order + 1 >= cap) {
        capped = true;
        continue;
      }
      ++order;
      walk[n] = {stamp, order, order};
      stack[++top] = {n, f.cell, 0, 1, 0};
      continue;
    }
    if (top == 0) break;
    const WalkFrame& done = f;
    WalkFrame& parent = stack[--top];
    Walk& p = walk[parent.cell];
    const Walk& c = walk[done.cell];
    p.low = std::min(p.low, c.low);
    if (c.low >= p.order) {
      parent.best_chamber = std::max(parent.best_chamber, done.sum + done.best_chamber);
    } else {
      parent.sum += done.sum;
      parent.best_chamber = std::max(parent.best_chamber, done.best_chamber);
    }
  }
  field.set(head.x, head.y, false);
  return capped ? cap : stack[0].sum + stack[0].best_chamber;
}

int Planner::reply(Field& field, Head me, bool i_live, Head other, int depth, int radius, int alpha,
                   int beta) {
  int worst = 2 * kCrash;
  for (int theirs : {0, -1, 1}) {
    const int ho = turn_heading(other.heading, theirs);
    const Head o{other.x + Field::dx(ho), other.y + Field::dy(ho), ho};
    const bool they_live = !field.crashes(o.x, o.y, ho);
    int v;
    if (!i_live) {
      v = they_live ? -kCrash : 0;
    } else if (!they_live) {
      v = kCrash;
    } else {
      // Both moves are tested on the screen before either is drawn, as the game does.
      field.set(me.x, me.y, true);
      field.set(o.x, o.y, true);
      if (depth > 1 && --contest_nodes_ > 0) {
        v = contest(field, me, o, depth - 1, radius, alpha, std::min(beta, worst));
      } else {
        const Split s = split(field, me, o, radius);
        v = s.mine - s.theirs;
      }
      field.set(o.x, o.y, false);
      field.set(me.x, me.y, false);
    }
    worst = std::min(worst, v);
    if (worst <= alpha) break;
  }
  return worst;
}

int Planner::contest(Field& field, Head me, Head other, int depth, int radius, int alpha,
                     int beta) {
  int best = -2 * kCrash;
  for (int mine : {0, -1, 1}) {
    const int h = turn_heading(me.heading, mine);
    const Head m{me.x + Field::dx(h), me.y + Field::dy(h), h};
    best = std::max(best, reply(field, m, !field.crashes(m.x, m.y, h), other, depth, radius,
                                std::max(alpha, best), beta));
    if (best >= beta) break;
  }
  return best;
}

bool Planner::apart(const Field& field, Head me, Head other) {
  return other.known() && !split(field, me, other, 0).contact;
}

std::array<ChoiceScore, 3> Planner::score(Field& field, Head me, Head other,
                                          const SkillSettings& skill, KeyTiming timing,
                                          bool apart) {
  std::array<ChoiceScore, 3> scores{};
  if (!me.known()) return scores;
  reach_of_other(field, other, skill.opponent_depth);
  const bool fear = skill.opponent_depth > 0 && other.known();
  const bool late_first = skill.careful && timing.first_late;
  const bool late_later = skill.careful && timing.later_late;
  const int depth = skill.depth;
  for (int i = 0; i < 3; ++i) {
    const int choice = i - 1;
    const int h = turn_heading(me.heading, choice);
    ChoiceScore& s = scores[static_cast<std::size_t>(i)];
    if (blocked_for_me(field, me.x + Field::dx(h), me.y + Field::dy(h), h, 1, false)) continue;
    s.possible = true;
    const auto run = [&](const Fears& fears) {
      return search(field, me, choice, depth, fears, skill.node_budget);
    };
    // Each looser search is needed only when the stricter one found no way on: a way that
    // holds whenever presses come is a way when they come on time.
    s.careful_survival = late_first || late_later ? run({fear, late_first, late_later}) : 0;
    s.survival = late_first || late_later
                     ? (s.careful_survival < depth ? run({fear, false, false}) : depth)
                     : run({fear, false, false});
    s.careless_survival = fear && s.survival < depth ? run({false, false, false}) : s.survival;
  }
  // The fills cost most: only for the choices that survive longest.
  const auto rank = [](const ChoiceScore& s) {
    return std::array<int, 2>{s.survival, s.careless_survival};
  };
  std::array<int, 2> top{-1, -1};
  for (const auto& s : scores) {
    if (s.possible) top = std::max(top, rank(s));
  }
  const bool near =
      other.known() && skill.contest_range > 0 &&
      std::max(std::abs(me.x - other.x), std::abs(me.y - other.y)) <= skill.contest_range;
  contest_nodes_ = skill.node_budget;
  if (!apart && !near) reach_of_other_head(field, other, skill.field_radius);
  for (int i = 0; i < 3; ++i) {
    ChoiceScore& s = scores[static_cast<std::size_t>(i)];
    if (!s.possible || rank(s) != top) continue;
    const int h = turn_heading(me.heading, i - 1);
    const int x = me.x + Field::dx(h), y = me.y + Field::dy(h);
    const int cell = Field::index(x, y);
    // Apart, the territory is the room; near, the contest below counts it.
    if (!apart && !near) fill(field, cell, skill.field_radius, s);
    s.apart = apart;
    if (skill.room_cap > 0) {
      // The walk starts on the cell moved to, the head it leaves behind set.
      s.room = room(field, {x, y, h}, skill.room_cap);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          s.hug += field.read_pixel(static_cast<float>(x + dx), static_cast<float>(y + dy)) != 0;
        }
      }
    }
    // With the other worm near, its next turns answered as it would answer them: the
    // territory the worst of them leaves me.
    if (near && !apart) {
      s.territory = reply(field, {x, y, h}, true, other, skill.contest_depth, skill.contest_radius,
                          -2 * kCrash, 2 * kCrash);
    }
  }
  return scores;
}

int Planner::best(const std::array<ChoiceScore, 3>& scores, std::uint64_t tie) {
  // A turn is worth a press only when it gains a little more than chance differences.
  constexpr int kTurnMargin = 4;
  int chosen = -2;
  // Among the ways that live as long, room wins, and so does a way that holds when presses
  // come late: a frame of that is worth some 150 cells of room.
  constexpr int kCarefulFrame = 300;
  const auto value = [](const ChoiceScore& s) {
    return s.territory + kCarefulFrame * s.careful_survival;
  };
  const auto better = [&](const ChoiceScore& a, const ChoiceScore& b, int margin) {
    // A room well smaller than the other way's is a trap, where that way lives as long when
    // presses come on time: a press read late is a risk, a closed room a certain end.
    const int bigger = std::max(a.room, b.room), smaller = std::min(a.room, b.room);
    const ChoiceScore& big = a.room > b.room ? a : b;
    const ChoiceScore& small = a.room > b.room ? b : a;
    if (smaller < bigger - bigger / 4 && big.survival >= small.survival) return a.room > b.room;
    // The frames a way lives when presses come late count as much as those it lives when
    // they come on time: the seat whose press may wait behind the other's must not bet on
    // the frame it may not get.
    const int sure_a = a.survival + a.careful_survival, sure_b = b.survival + b.careful_survival;
    if (sure_a != sure_b) return sure_a > sure_b;
    if (a.survival != b.survival) return a.survival > b.survival;
    if (a.careless_survival != b.careless_survival)
      return a.careless_survival > b.careless_survival;
    // Apart, the room is all there is to play for, and every cell of it counts.
    const bool apart = a.apart && b.apart;
    if (apart && bigger != smaller) return a.room > b.room;
    if (apart && a.hug != b.hug) return a.hug > b.hug;
    if (value(a) != value(b)) return value(a) > value(b) + margin;
    return margin == 0 && a.free_field > b.free_field;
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
