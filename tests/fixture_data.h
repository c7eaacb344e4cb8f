#pragma once
// A small, sound data directory for whole runs of the game: the six pictures, level
// pictures, a level table and a screen image, all made here with our GIF writer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video_memory.h"

namespace quorvex::testing {

// Each of the game's own pictures is one colour over the whole screen, its own index, so
// that a screen dump tells which one is showing however far it has melted.
struct FixturePicture {
  const char* name;
  std::uint8_t colour;
};
inline constexpr FixturePicture fixture_pictures[] = {{"loading.zpk", 1}, {"Morvanti.zpk", 2},
                                                      {"quorvex.zpk", 3}, {"help.zpk", 4},
                                                      {"credits.zpk", 5}, {"ordering.zpk", 6}};
inline constexpr std::uint8_t loading_colour = 1, logo_colour = 2, title_colour = 3,
                              help_colour = 4, credits_colour = 5, closing_colour = 6;

// The level picture "field.zpk": colour 0 everywhere but pixel (0, 0), outside the field,
// which holds field_colour.
inline constexpr std::uint8_t field_colour = 7;

struct FixtureLevel {
  std::string picture_name = "field.zpk";
  float start_x1 = 20, start_y1 = 50, start_x2 = 20, start_y2 = 150;
  float heading1 = 7, heading2 = 7;
  float colour1 = 40, colour2 = 44;
  std::string title = "Duel";
};
// The default level: both worms run left side by side and reach column 0 in frame 19 (both
// crash). Player 1 pressing D in frames 0 and 1 turns up and lives until frame 49, so that
// worm 2 crashes alone; player 2 pressing Right twice does the same for worm 2.

struct FixtureOptions {
  std::string level_count = "";  // the first item; empty: the number of levels
  std::vector<FixtureLevel> levels = {FixtureLevel{}};
  bool screen_image = true;
  std::size_t screen_image_bytes = 4000;  // how much of the text screen the image covers
  std::vector<std::string> leave_out;     // files not to write
};

// The screen image's cells: a space in attribute 0x17 everywhere, with this line on row 1 in
// attribute 0x1E.
inline constexpr const char* screen_image_line = "Thanks for playing";

// Every picture's palette: each entry its own colour, so that text in any colour index shows
// and a screen's colours tell its indices; entry 0 is black.
Rgb666 fixture_colour(int index);

// A 320 x 200 picture of these colour indices under the fixture's palette.
void write_fixture_picture(const std::filesystem::path& path,
                           const std::vector<std::uint8_t>& pixels);

// Writes the data files into dir (which must exist).
void write_fixture_data(const std::filesystem::path& dir, const FixtureOptions& options = {});

// The level table's text for the options, CR LF line ends.
std::string fixture_level_table(const FixtureOptions& options);

}  // namespace quorvex::testing
