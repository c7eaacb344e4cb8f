#pragma once
// How well a computer player plays, and the word that names each skill.

#include <optional>
#include <string_view>

namespace quorvex::players {

enum class Skill { easy, normal, hard };

// What a skill means: how far the player looks ahead, how late it reacts and how often it errs.
struct SkillSettings {
  int depth;           // ticks of its own moves searched for a way to survive
  int opponent_depth;  // ticks of the other worm's moves it fears
  int reaction_delay;  // ticks between seeing the screen and pressing
  double error_rate;   // chance, at each tick it decides, of a random choice instead
  int field_radius;    // how far the free-field fill spreads, in ticks; 0 for the whole field
  int node_budget;     // search nodes per choice before it settles for what it found
  bool careful;        // plans for presses read a frame late, behind the other player's
  int room_cap;        // cells of room counted behind doors; 0 counts none
  int contest_range;   // heads at most this far apart (in moves) search both worms' turns
  int contest_depth;   // pairs of turns searched then
  int contest_radius;  // how far the territory of the search's positions is counted
};

SkillSettings settings_of(Skill skill);
std::string_view skill_name(Skill skill);
std::optional<Skill> parse_skill(std::string_view word);

}  // namespace quorvex::players
