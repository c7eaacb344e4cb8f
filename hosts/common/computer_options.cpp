/*
 * Turns the texts of --computer and --skill into seats, refusing a malformed list with a reason.
 * Both lists are cut at commas and their players read by the same helper, and each parser fills
 * local arrays first, so a refused text leaves the caller's seats as they were.
 */
#include "hosts/common/computer_options.h"

#include <array>
#include <string>
#include <vector>

#include "players/skill.h"

namespace quorvex {

using players::ComputerSeats;
using players::Skill;

namespace {

// Empty parts are kept: "1," gives "1" and "", and an empty text gives one empty part, which the
// callers then refuse as no player.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// 0 stands for no player, so callers must test it before indexing with player - 1.
int player_number(std::string_view word) {
  if (word == "1") return 1;
  if (word == "2") return 2;
  return 0;
}

}  // namespace

bool parse_computer_seats(std::string_view text, ComputerSeats& seats, std::string& error) {
  std::array<bool, 2> plays{};
  for (std::string_view part : split(text)) {
    const int player = player_number(part);
    // A player named twice, as in "1,1", is refused too.
    if (player == 0 || plays[player - 1]) {
      error = "--computer takes 1, 2 or 1,2, not \"" + std::string(text) + "\"";
      return false;
    }
    plays[player - 1] = true;
  }
  seats.plays = plays;
  return true;
}

bool parse_skills(std::string_view text, ComputerSeats& seats, std::string& error) {
  const auto refuse = [&] {
    error =
        "--skill takes easy, normal or hard, or a skill per player such as 1=hard,2=easy, "
        "not \"" +
        std::string(text) + "\"";
    return false;
  };
  if (const auto one = players::parse_skill(text)) {
    seats.skill = {*one, *one};
    return true;
  }
  // Starts from the skills already in seats, so "1=hard" leaves player 2's as it was.
  std::array<Skill, 2> skills = seats.skill;
  std::array<bool, 2> given{};
  for (std::string_view part : split(text)) {
    const auto equals = part.find('=');
    if (equals == std::string_view::npos) return refuse();
    const int player = player_number(part.substr(0, equals));
    const auto skill = players::parse_skill(part.substr(equals + 1));
    if (player == 0 || !skill || given[player - 1]) return refuse();
    given[player - 1] = true;
    skills[player - 1] = *skill;
  }
  seats.skill = skills;
  return true;
}

bool parse_computer_options(const std::optional<std::string>& computer,
                            const std::optional<std::string>& skill, ComputerSeats& seats,
                            std::string& error) {
  // Both options are read into this local, and seats is replaced only once they agree; with
  // neither given it stays untouched.
  ComputerSeats read;
  if (!computer) {
    if (!skill) return true;
    error = "--skill is for the computer's players: give --computer too";
    return false;
  }
  if (!parse_computer_seats(*computer, read, error)) return false;
  if (skill) {
    if (!parse_skills(*skill, read, error)) return false;
    for (int player = 1; player <= 2; ++player) {
      // The text has parsed by now, so "2=" can only be a player's entry: "1" with "1=hard,2=easy"
      // is refused for player 2, while a bare "hard" names nobody.
      const bool named = skill->find(std::to_string(player) + "=") != std::string::npos;
      if (named && !read.plays[static_cast<std::size_t>(player - 1)]) {
        error =
            "--skill names player " + std::to_string(player) + ", whom the computer does not play";
        return false;
      }
    }
  }
  seats = read;
  return true;
}

}  // namespace quorvex
