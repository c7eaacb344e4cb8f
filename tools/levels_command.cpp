// quorvex-tool levels: a level table read by the game's own item reader, printed as JSON, and
// with --check the faults a level author would meet in the game.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/level_table.h"
#include "flow/menu_layout.h"
#include "host/virtual/virtual_host.h"
#include "pictures/picture_loader.h"
#include "platform/byte_source.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "tools/commands.h"

namespace quorvex::tool {

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 32 || c > 126) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + '"';
}

std::string table_json(const LevelTable& table) {
  std::string out = "{\"level_count\": " + number_text(table.level_count) + ", \"levels\": [";
  const std::size_t n = table.used_rows();
  for (std::size_t i = 1; i <= n; ++i) {
    const LevelRecord& r = table.rows[i];
    out += i == 1 ? "\n  {" : ",\n  {";
    out += "\"picture_name\": " + json_string(r.picture_name);
    const std::pair<const char*, float> numbers[] = {
        {"start_x1", r.start_x1}, {"start_y1", r.start_y1}, {"start_x2", r.start_x2},
        {"start_y2", r.start_y2}, {"heading1", r.heading1}, {"heading2", r.heading2},
        {"colour1", r.colour1},   {"colour2", r.colour2}};
    for (const auto& [name, value] : numbers) {
      out += ", \"";
      out += name;
      out += "\": " + number_text(value);
    }
    out += ", \"title\": " + json_string(r.title) + "}";
  }
  out += n == 0 ? "]}\n" : "\n]}\n";
  return out;
}

bool whole(float v) { return std::floor(v) == v; }

// What a level author should hear about one level. Pictures are loaded from dir, each on a
// fresh virtual machine as the game's first round would show it.
class LevelChecker {
 public:
  explicit LevelChecker(std::filesystem::path dir) : dir_(std::move(dir)) {}

  void check(std::size_t number, const LevelRecord& r) {
    prefix_ = "level " + std::to_string(number) + ": ";
    check_start(1, r.start_x1, r.start_y1);
    check_start(2, r.start_x2, r.start_y2);
    check_heading(1, r.heading1);
    check_heading(2, r.heading2);
    check_colour(1, r.colour1);
    check_colour(2, r.colour2);
    check_title(r.title);
    check_picture(r);
  }

  void check_count(float n) {
    prefix_ = "level count " + number_text(n) + ": ";
    if (!menu::level_count_playable(n)) {
      if (n < 1) warn("no levels: the game refuses a table with nothing to choose");
      if (!whole(n)) warn("not a whole number: the game refuses it");
    }
    if (!menu::level_menu_fits(n)) {
      warn("14 or more levels: the level menu's box runs off the screen and ends the game");
    } else if (menu::level_menu_scrolls(n)) {
      warn("12 or more levels: the level menu scrolls the title picture up");
    }
  }

  bool any() const { return !warnings_.empty(); }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  void warn(const std::string& what) { warnings_.push_back(prefix_ + what); }

  static std::string point(float x, float y) {
    return "(" + number_text(x) + ", " + number_text(y) + ")";
  }

  static bool in_field(float x, float y) {
    return whole(x) && whole(y) && x >= 1 && x <= 319 && y >= 1 && y <= 199;
  }

  void check_start(int player, float x, float y) {
    const std::string who = "player " + std::to_string(player);
    if (x < 1 || x > 319 || y < 1 || y > 199) {
      warn(who + " starts outside the field at " + point(x, y));
    } else if (!whole(x) || !whole(y)) {
      warn(who + " starts between pixels at " + point(x, y));
    }
  }

  void check_heading(int player, float h) {
    if (!(h >= 1 && h <= 8 && whole(h))) {
      warn("player " + std::to_string(player) + " heading " + number_text(h) +
           " is not one of 1 to 8: the worm keeps the previous round's step");
    }
  }

  void check_colour(int player, float c) {
    int drawn = 0;
    try {
      drawn = drawing_colour(c);
    } catch (const RuntimeError& e) {
      warn("player " + std::to_string(player) + " trail colour " + number_text(c) + ": " +
           e.message + " when the worm is drawn");
      return;
    }
    if (drawn == 0) {
      warn("player " + std::to_string(player) + " trail colour " + number_text(c) +
           " draws colour 0, which is no obstacle");
    }
  }

  void check_title(const std::string& title) {
    const std::size_t length = title.size();
    if (!menu::title_placeable(length)) {
      warn("title of " + std::to_string(length) +
           " characters: the level menu cannot place it and ends the game");
    } else if (!menu::title_inside_level_box(length)) {
      warn("title of " + std::to_string(length) + " characters: more than the " +
           std::to_string(menu::level_box_inside) + " that fit inside the level menu's box");
    }
  }

  void check_picture(const LevelRecord& r) {
    if (r.picture_name.empty()) {
      warn("no picture name: the game would ask for one on the keyboard");
      return;
    }
    virt::VirtualOptions options;
    options.max_ticks = 1000;  // the loader never waits; this only stops a runaway
    auto vm = std::make_unique<virt::VirtualMachine>(options);
    vm->machine().set_directory(dir_);
    std::string problem;
    int pixel1 = 0, pixel2 = 0;
    const int status = run_program(vm->machine(), [&](Machine& machine) {
      try {
        load_picture(machine, r.picture_name);
      } catch (const RuntimeError& e) {
        problem = e.message;
        throw;
      }
      if (in_field(r.start_x1, r.start_y1)) pixel1 = machine.read_pixel(r.start_x1, r.start_y1);
      if (in_field(r.start_x2, r.start_y2)) pixel2 = machine.read_pixel(r.start_x2, r.start_y2);
    });
    if (status != 0) {
      if (problem.empty()) {
        // The loader's own message, as the host heard it.
        problem = vm->host().reports();
        while (!problem.empty() && problem.back() == '\n') problem.pop_back();
      }
      if (problem.empty()) problem = "the loader did not finish";
      warn("picture " + json_string(r.picture_name) + ": " + problem);
      return;
    }
    if (pixel1 > 0) {
      warn("player 1 starts on a pixel of colour " + std::to_string(pixel1) + " at " +
           point(r.start_x1, r.start_y1));
    }
    if (pixel2 > 0) {
      warn("player 2 starts on a pixel of colour " + std::to_string(pixel2) + " at " +
           point(r.start_x2, r.start_y2));
    }
  }

  std::filesystem::path dir_;
  std::string prefix_;
  std::vector<std::string> warnings_;
};

}  // namespace

int levels_command(const Args& args) {
  bool check = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--check") {
      check = true;
    } else if (a.size() > 1 && a[0] == '-') {
      files.clear();
      break;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1 || files[0].empty()) {
    std::fprintf(stderr, "usage: quorvex-tool levels [--check] FILE\n");
    return 2;
  }
  const std::string& file_name = files[0];

  LevelTable table;
  try {
    ByteSource file(open_for_reading(".", file_name));
    ItemReader items(file);
    table = parse_level_table(items, {});
  } catch (const RuntimeError& e) {
    std::cerr << fatal_report_text(e.message) << '\n';
    return 1;
  }
  std::cout << table_json(table);
  std::cout.flush();
  if (!check) return 0;

  // Picture names are looked up where the game would run: beside the level table.
  std::filesystem::path dir = std::filesystem::path(file_name).parent_path();
  if (dir.empty()) dir = ".";
  LevelChecker checker(dir);
  checker.check_count(table.level_count);
  const std::size_t n = table.used_rows();
  for (std::size_t i = 1; i <= n; ++i) checker.check(i, table.rows[i]);
  for (const std::string& w : checker.warnings()) std::cerr << w << '\n';
  return checker.any() ? 2 : 0;
}

}  // namespace quorvex::tool
