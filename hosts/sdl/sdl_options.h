#pragma once
// What a player (or a test) chooses for the real host, on the command line. The host's rooms
// below take only the parts they need (the renderer, the keys), so that none of them stands
// on the command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/network_play.h"
#include "hosts/sdl/drawing/presenter_choice.h"
#include "log/script.h"
#include "players/seats.h"

namespace quorvex::sdl {

struct SdlOptions {
  bool fullscreen = false;
  RendererChoice renderer = RendererChoice::automatic;
  // On stderr: which presenter draws and why, the start time of day, and the tick each input
  // entered at.
  bool verbose = false;
  double melt_steps_per_second = 500;  // 0: the melt takes no time and is not paced
  std::filesystem::path data_directory = ".";
  // Where the screen the program ended on is written (a raw dump, or a PNG), --final-shot.
  std::optional<std::filesystem::path> final_shot;
  // Where the count of frames shown so far is kept, rewritten after every frame (for
  // bench/host_cost.sh), --frame-count-file.
  std::optional<std::filesystem::path> frame_count_file;
  std::vector<std::string> keys;         // --keys values, each taken by add_key_choice
  std::filesystem::path screenshot_dir;  // --screenshot-dir; empty: the pictures folder
  bool quiet = false;                    // --quiet: the bell stays silent
  // Where the log of the game is written, --record DIR (checked to be writable before).
  std::optional<std::filesystem::path> record_directory;
  // A game log the window shows instead of taking the keyboard, --replay LOG: its start time
  // and melt rate replace the window's, its keys are the game's.
  std::optional<log::ScriptParse> replay;
  // The seats the computer plays (--computer) and how well (--skill); the person's turn keys
  // are then both players' keys.
  players::ComputerSeats computer;
  // --host, --join, --delay: a game with a person at another machine.
  NetworkOptions network;
  // The clock's start: the local time of day when none (a network game plays the host's).
  std::optional<std::int32_t> start_hundredths;
};

}  // namespace quorvex::sdl
