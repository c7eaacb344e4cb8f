#include "players/computer_player.h"

#include <cmath>
#include <cstring>

#include "match/worm.h"

namespace quorvex::players {

namespace {

constexpr int kWidth = Field::width;
constexpr int kCells = Field::cells;
// More changed pixels than two heads' between two tick starts: no round is being played.
constexpr int kMaxRoundChanges = 2;
// A press not seen to turn the worm after this many ticks was lost (a full queue).
constexpr std::int64_t kLostPressTicks = 30;
// Ticks between two looks at whether the worms are apart.
constexpr std::int64_t kApartCheckTicks = 8;

// A game number as the screen rounds it (nearest, ties to even), when it is a pixel position.
std::optional<int> screen_coordinate(float v) {
  if (!std::isfinite(v) || v < -32768 || v > 32767) return std::nullopt;
  return static_cast<int>(std::nearbyint(v));
}

// The heading whose step is (dx, dy), or 0.
int heading_of_step(int dx, int dy) {
  for (int h = 1; h <= 8; ++h) {
    if (Field::dx(h) == dx && Field::dy(h) == dy) return h;
  }
  return 0;
}

int turn_between(int from, int to) {
  if (to == static_cast<int>(turned(static_cast<Heading>(from), -1))) return -1;
  if (to == static_cast<int>(turned(static_cast<Heading>(from), 1))) return 1;
  return to == from ? 0 : 2;
}

}  // namespace

std::optional<std::array<WormStart, 2>> starts_of(const LevelRecord& level) {
  std::array<WormStart, 2> starts{};
  const float xs[2] = {level.start_x1, level.start_x2}, ys[2] = {level.start_y1, level.start_y2};
  const float hs[2] = {level.heading1, level.heading2};
  const float cs[2] = {level.colour1, level.colour2};
  for (int i = 0; i < 2; ++i) {
    const auto x = screen_coordinate(xs[i]), y = screen_coordinate(ys[i]);
    const auto colour = screen_coordinate(cs[i]);
    if (!x || !y || !colour || outside_field(static_cast<float>(*x), static_cast<float>(*y))) {
      return std::nullopt;
    }
    int heading = 0;
    for (int h = 1; h <= 8; ++h) {
      if (hs[i] == static_cast<float>(h)) heading = h;
    }
    const auto index = static_cast<std::uint8_t>(*colour & 255);
    if (heading == 0 || index == 0) return std::nullopt;
    starts[static_cast<std::size_t>(i)] = {*x, *y, heading, index};
  }
  return starts;
}

ComputerPlayer::ComputerPlayer(int player, Skill skill, std::uint64_t seed,
                               const std::vector<LevelRecord>& levels)
    : player_(player),
      skill_(settings_of(skill)),
      random_(seed ^ (static_cast<std::uint64_t>(player) << 56)),
      previous_(kCells, 0) {
  for (const LevelRecord& level : levels) {
    if (const auto s = starts_of(level)) starts_.push_back(*s);
  }
}

void ComputerPlayer::leave_round() {
  me_ = {};
  other_ = {};
  scheduled_.reset();
  in_flight_ = 0;
  entered_last_frame_ = false;
  apart_ = false;
  next_apart_check_ = 0;
}

void ComputerPlayer::look_for_round_start(const std::uint8_t* screen, bool fresh) {
  if (!fresh) return;
  const auto shows = [&](const WormStart& s, int steps) {
    const int x = s.x + steps * Field::dx(s.heading), y = s.y + steps * Field::dy(s.heading);
    if (x < 0 || x >= kWidth || y < 0 || y >= Field::height) return false;
    return screen[Field::index(x, y)] == s.colour;
  };
  // The first frame of a round draws each worm's start pixel and the one after it.
  for (const auto& level : starts_) {
    const WormStart& mine = level[static_cast<std::size_t>(player_ - 1)];
    const WormStart& theirs = level[static_cast<std::size_t>(2 - player_)];
    if (!shows(mine, 0) || !shows(mine, 1) || !shows(theirs, 0) || !shows(theirs, 1)) continue;
    me_ = {mine.x + Field::dx(mine.heading), mine.y + Field::dy(mine.heading), mine.heading};
    other_ = {theirs.x + Field::dx(theirs.heading), theirs.y + Field::dy(theirs.heading),
              theirs.heading};
    my_colour_ = mine.colour;
    other_colour_ = theirs.colour;
    field_.load(screen);
    confirmed_ = false;
    apart_ = false;
    next_apart_check_ = 0;
    return;
  }
}

void ComputerPlayer::follow(const std::uint8_t* screen) {
  int changed[kMaxRoundChanges + 1];
  int count = 0;
  for (int i = 0; i < kCells && count <= kMaxRoundChanges; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, screen + i, 8);
    std::memcpy(&b, previous_.data() + i, 8);
    if (a == b) continue;
    for (int j = i; j < i + 8 && count <= kMaxRoundChanges; ++j) {
      if (screen[j] != previous_[static_cast<std::size_t>(j)]) changed[count++] = j;
    }
  }
  if (count == 0 || count > kMaxRoundChanges) return leave_round();

  // Each head moved to a changed pixel next to it, by at most one turn; a pixel both heads
  // entered shows worm 2's colour.
  const std::uint8_t colour2 = player_ == 2 ? my_colour_ : other_colour_;
  const auto step_to = [&](const Head& head, std::uint8_t colour) -> Head {
    for (int k = 0; k < count; ++k) {
      const int x = changed[k] % kWidth, y = changed[k] / kWidth;
      const int h = heading_of_step(x - head.x, y - head.y);
      if (h == 0 || turn_between(head.heading, h) == 2) continue;
      const std::uint8_t shown = screen[changed[k]];
      if (shown == colour || (count == 1 && shown == colour2)) return {x, y, h};
    }
    return {};
  };
  const Head mine = step_to(me_, my_colour_);
  if (!mine.known()) return leave_round();
  const Head theirs = other_.known() ? step_to(other_, other_colour_) : Head{};

  const int turn = turn_between(me_.heading, mine.heading);
  entered_last_frame_ = turn != 0 && turn == in_flight_;
  if (entered_last_frame_) in_flight_ = 0;
  me_ = mine;
  other_ = theirs;
  confirmed_ = true;
  for (int k = 0; k < count; ++k) {
    field_.set(changed[k] % kWidth, changed[k] / kWidth, screen[changed[k]] != 0);
  }
}

KeyTiming ComputerPlayer::timing() const {
  // A press waits behind the other player's key left over from the last frame, and one is
  // left over only when that frame read this player's own: its press now is late then, and
  // any press it follows with in the next frames may be. Player 1's presses of a tick also
  // enter the queue before player 2's, so player 2's press now waits too whenever player 1
  // presses in the same tick, which no screen foretells. A player that reads its room finds
  // a way on after that one frame's slip and loses more by planning every press as late
  // than the slip costs it; one that does not keeps the margin (both by the duel bench).
  if (player_ == 2 && skill_.room_cap == 0) return {true, true};
  return {entered_last_frame_, true};
}

int ComputerPlayer::decide(std::int64_t tick) {
  if (in_flight_ != 0 && tick - in_flight_since_ > kLostPressTicks) in_flight_ = 0;
  if (in_flight_ == 0 && !scheduled_) {
    // A slow player decides now for the frame its press will reach: it sees itself that many
    // pixels further on, drawn. Where that way crashes sooner, it presses as soon as it can,
    // as a startled person does.
    Head from = me_;
    std::vector<std::pair<int, int>> drawn;
    for (int i = 0; i < skill_.reaction_delay; ++i) {
      const int x = from.x + Field::dx(from.heading), y = from.y + Field::dy(from.heading);
      if (field_.crashes(x, y, from.heading)) break;
      field_.set(x, y, true);
      drawn.emplace_back(x, y);
      from.x = x, from.y = y;
    }
    // Space only shrinks, so worms once apart stay apart; until then a look every few ticks
    // finds it soon enough.
    if (skill_.room_cap > 0 && !apart_ && tick >= next_apart_check_) {
      apart_ = planner_.apart(field_, from, other_);
      next_apart_check_ = tick + kApartCheckTicks;
    }
    const auto scores = planner_.score(field_, from, other_, skill_, timing(), apart_);
    for (const auto& [x, y] : drawn) field_.set(x, y, false);
    int choice = Planner::best(scores, random_.next());
    if (skill_.error_rate > 0 && random_.chance(skill_.error_rate)) {
      choice = static_cast<int>(random_.next() % 3) - 1;
    }
    if (choice != 0) scheduled_ = {tick + static_cast<std::int64_t>(drawn.size()), choice};
  }
  if (!scheduled_ || scheduled_->first > tick) return 0;
  in_flight_ = scheduled_->second;
  in_flight_since_ = tick;
  scheduled_.reset();
  return in_flight_;
}

bool ComputerPlayer::needs_ticks(const VideoMemory& screen) const {
  if (me_.known()) return true;
  // A text screen makes it forget the last picture; once forgotten, another changes nothing.
  if (screen.mode() != DisplayMode::graphics) return previous_valid_;
  return !previous_valid_ || std::memcmp(screen.graphics(), previous_.data(), kCells) != 0;
}

void ComputerPlayer::at_tick_start(std::int64_t tick, const VideoMemory& screen,
                                   std::vector<KeyString>& presses) {
  if (screen.mode() != DisplayMode::graphics) {
    leave_round();
    previous_valid_ = false;
    return;
  }
  const std::uint8_t* pixels = screen.graphics();
  const bool fresh = !previous_valid_ || std::memcmp(pixels, previous_.data(), kCells) != 0;
  if (me_.known()) follow(pixels);
  if (!me_.known()) look_for_round_start(pixels, fresh);
  std::memcpy(previous_.data(), pixels, kCells);
  previous_valid_ = true;
  // A screen that only looks like a round's first frame (an old trail under a melt, a crash
  // scene) is not answered until the next tick shows both heads moving on from it.
  if (!me_.known() || !confirmed_) return;
  if (const int turn = decide(tick)) presses.push_back(turn_key(player_, turn));
}

}  // namespace quorvex::players
