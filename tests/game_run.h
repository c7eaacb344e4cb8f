#pragma once
// Whole runs of the game on the virtual machine over a fixture data directory: keys and
// screen dumps at clock ticks, then what the screens showed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/files/screen_dump.h"
#include "fixture_data.h"
#include "flow/game.h"
#include "hosts/virtual/virtual_host.h"
#include "platform/font_8x8.h"
#include "platform/waits.h"
#include "test_support.h"

namespace quorvex::testing {

// One screen dump: the graphics screen (pixels and palette) or the text screen's memory.
struct Shot {
  std::vector<std::uint8_t> bytes;
  bool graphics() const { return bytes.size() == 64000 + 768; }
  bool text() const { return bytes.size() == 4000; }
  // Graphics: the colour index at (x, y).
  int pixel(int x, int y) const { return graphics() ? bytes[y * 320 + x] : -1; }
  // Graphics: the colour of the 8 x 8 text cell at (row, column) counted from 1, when its
  // strokes are one colour; 0 for an empty cell; -1 for a cell of mixed colours.
  int cell_colour(int row, int column) const {
    int ink = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int p = pixel((column - 1) * 8 + x, (row - 1) * 8 + y);
        if (p != 0 && ink != 0 && p != ink) return -1;
        if (p != 0) ink = p;
      }
    return ink;
  }
  // Graphics: the characters of `length` cells from (row, column), each read back through the
  // font ('?' for a cell no glyph matches), when all their strokes are in `colour`.
  std::string text_at(int row, int column, int length, int colour = 255) const {
    std::string out;
    for (int c = column; c < column + length; ++c) out += glyph_at(row, c, colour);
    return out;
  }
  char glyph_at(int row, int column, int colour) const {
    for (int i = 0; i < 256; ++i) {
      // A blank cell reads as a space, not as one of the other blank glyphs.
      const int code = i == 0 ? ' ' : i == ' ' ? 0 : i;
      bool same = true;
      for (int y = 0; y < 8 && same; ++y)
        for (int x = 0; x < 8 && same; ++x) {
          const bool on = (font_8x8[code][y] & (0x80 >> x)) != 0;
          same = pixel((column - 1) * 8 + x, (row - 1) * 8 + y) == (on ? colour : 0);
        }
      if (same) return static_cast<char>(code);
    }
    return '?';
  }
  // Text screen: the character and attribute at (row, column), counted from 1.
  int character(int row, int column) const { return bytes[((row - 1) * 80 + column - 1) * 2]; }
  int attribute(int row, int column) const { return bytes[((row - 1) * 80 + column - 1) * 2 + 1]; }
};

// The tick at which a wait of d seconds begun at tick `start` ends, on a run that starts at
// noon: the first tick whose clock reading has reached the start's + d.
inline std::int64_t wait_end(std::int64_t start, float d) {
  auto seconds = [](std::int64_t tick) {
    return static_cast<float>(static_cast<double>(hundredths_at_tick(12 * 360000, tick)) / 100.0);
  };
  std::int64_t t = start;
  while (!clock_reached(seconds(t), seconds(start), d)) ++t;
  return t;
}

class GameRun {
 public:
  explicit GameRun(const FixtureOptions& options = {}) { write_fixture_data(dir_.path(), options); }

  const std::filesystem::path& dir() const { return dir_.path(); }

  // A key by its script name ("Enter", "Up", "d", "Shift", ...) at a tick.
  void key(std::int64_t tick, std::string_view name) {
    const auto k = log::key_string_for_name(name);
    ASSERT_TRUE(k.has_value()) << name;
    log::ScriptEvent e;
    e.tick = tick;
    e.key = *k;
    events_.push_back(e);
  }
  void keys(std::int64_t tick, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) key(tick, n);
  }
  // Past the logo (a key at tick 40) and the title (a key at 50): the main menu shows from
  // tick 50 on.
  void to_main_menu() {
    key(40, "Space");
    key(50, "Space");
  }
  // A screen dump at a tick, read back with shot(name).
  void shoot(std::int64_t tick, const std::string& name) {
    log::ScriptEvent e;
    e.tick = tick;
    e.kind = log::ScriptEvent::Kind::shot;
    e.path = dir_.path() / ("shot-" + name);
    events_.push_back(e);
  }
  void close(std::int64_t tick) {
    log::ScriptEvent e;
    e.tick = tick;
    e.kind = log::ScriptEvent::Kind::close;
    events_.push_back(e);
  }

  // Runs the program until it ends or max_ticks pass; its exit status.
  int run(std::int64_t max_ticks = 20000) {
    virt::VirtualOptions options;
    options.max_ticks = max_ticks;
    vm_ = std::make_unique<virt::VirtualMachine>(options, events_);
    vm_->machine().set_directory(dir_.path());
    return run_program(vm_->machine(), run_game);
  }

  Shot shot(const std::string& name) const {
    std::ifstream in(dir_.path() / ("shot-" + name), std::ios::binary);
    Shot s;
    s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return s;
  }

  const std::vector<log::ScriptEvent>& events() const { return events_; }
  virt::VirtualMachine& vm() { return *vm_; }
  // The text screen at the end, as quorvex-tool run prints it.
  std::string final_text() { return text_screen_utf8(vm_->machine().video()); }
  std::int64_t final_tick() const { return vm_->host().tick(); }

 private:
  ScratchDir dir_;
  std::vector<log::ScriptEvent> events_;
  std::unique_ptr<virt::VirtualMachine> vm_;
};

}  // namespace quorvex::testing
