/*
 * Maps each skill to its look-ahead settings and its word, and a word back to its skill; parsing
 * compares against the naming function, so the two agree.
 */
#include "players/skill.h"

namespace quorvex::players {

SkillSettings settings_of(Skill skill) {
  switch (skill) {
    case Skill::easy:
      // Designated initializers must follow the order in which SkillSettings declares its fields.
      // The error rate of 0.05 means about one random choice in 20 decisions, against one in 200
      // for normal.
      return {.depth = 3,
              .opponent_depth = 0,
              .reaction_delay = 4,
              .error_rate = 0.05,
              .field_radius = 8,
              .node_budget = 200,
              .careful = false,
              .room_cap = 0,
              .contest_range = 12,
              .contest_depth = 0,
              .contest_radius = 0};
    case Skill::normal:
      return {.depth = 6,
              .opponent_depth = 0,
              .reaction_delay = 2,
              .error_rate = 0.005,
              .field_radius = 10,
              .node_budget = 2000,
              .careful = true,
              .room_cap = 0,
              .contest_range = 12,
              .contest_depth = 0,
              .contest_radius = 0};
    case Skill::hard:
      // Leaves for the return after the switch, so a value outside the enum also gets the hard
      // settings.
      break;
  }
  return {.depth = 14,
          .opponent_depth = 6,
          .reaction_delay = 0,
          .error_rate = 0,
          .field_radius = 60,
          .node_budget = 20000,
          .careful = true,
          .room_cap = 2500,
          .contest_range = 12,
          .contest_depth = 1,
          .contest_radius = 20};
}

std::string_view skill_name(Skill skill) {
  switch (skill) {
    case Skill::easy:
      return "easy";
    case Skill::normal:
      return "normal";
    case Skill::hard:
      break;
  }
  return "hard";
}

std::optional<Skill> parse_skill(std::string_view word) {
  // The match is exact: "Hard" or an empty word gives nullopt. A new skill parses only once listed
  // here.
  for (Skill s : {Skill::easy, Skill::normal, Skill::hard}) {
    if (word == skill_name(s)) return s;
  }
  return std::nullopt;
}

}  // namespace quorvex::players
