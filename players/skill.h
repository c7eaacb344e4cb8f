#pragma once
// How well a computer player plays, and the command-line words that choose it.

#include <array>
#include <optional>
#include <string>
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

// The players the computer plays, from "1", "2" or "1,2" (either order).
struct ComputerSeats {
  std::array<bool, 2> plays{};
  std::array<Skill, 2> skill{Skill::normal, Skill::normal};
};

// The queue entry a person's key press becomes when the computer plays: with one seat the
// computer's, the turn keys of both players turn the person's worm, so that either hand may
// play; with both, turn keys queue nothing (they still count as a key going down). Any other
// entry stays as it is.
std::string person_key(const ComputerSeats& seats, const std::string& entry);

// Reads --computer's value into seats; false with a reason when it is not one of the forms.
bool parse_computer_seats(std::string_view text, ComputerSeats& seats, std::string& error);
// Reads --skill's value: one skill for every computer player, or "1=hard,2=easy" per player.
bool parse_skills(std::string_view text, ComputerSeats& seats, std::string& error);

// Both options as a command line gives them (either may be missing): --skill needs
// --computer, and a skill given for one player needs the computer to play that player.
bool parse_computer_options(const std::optional<std::string>& computer,
                            const std::optional<std::string>& skill, ComputerSeats& seats,
                            std::string& error);

}  // namespace quorvex::players
