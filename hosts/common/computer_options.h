#pragma once
// The computer's options as both programs' command lines give them: --computer, the seats it
// plays, and --skill, how well it plays each.

#include <optional>
#include <string>
#include <string_view>

#include "players/seats.h"

namespace quorvex {

// Reads --computer's value into seats; false with a reason when it is not one of the forms.
bool parse_computer_seats(std::string_view text, players::ComputerSeats& seats, std::string& error);
// Reads --skill's value: one skill for every computer player, or "1=hard,2=easy" per player.
bool parse_skills(std::string_view text, players::ComputerSeats& seats, std::string& error);

// Both options as a command line gives them (either may be missing): --skill needs
// --computer, and a skill given for one player needs the computer to play that player.
bool parse_computer_options(const std::optional<std::string>& computer,
                            const std::optional<std::string>& skill, players::ComputerSeats& seats,
                            std::string& error);

}  // namespace quorvex
