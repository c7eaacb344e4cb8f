// quorvex-tool levels: a level table read by the game's own item reader, printed as JSON, and
// with --check the faults a level author would meet in the game.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/level_table.h"
#include "flow/menu_layout.h"
#include "hosts/common/command_line.h"
#include "hosts/virtual/virtual_host.h"
#include "match/worm.h"
#include "pictures/picture_loader.h"
#include "platform/byte_source.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "tools/commands.h"
#include "tools/data_paths.h"
#include "tools/game_on_vm.h"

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

// The first item of level i.
std::size_t first_item_of(std::size_t level) { return 1 + 10 * (level - 1); }

// A string as a warning shows it: escaped, and cut short when long.
std::string shown(const std::string& s) {
  constexpr std::size_t longest = 32;
  if (s.size() <= longest) return json_string(s);
  return json_string(s.substr(0, longest - 3)) + "...";
}

// The line a position of the file is on, counted from 1; every LF ends a line.
class LineIndex {
 public:
  explicit LineIndex(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') line_feeds_.push_back(i);
    }
  }
  std::size_t line_of(std::size_t position) const {
    return static_cast<std::size_t>(
               std::lower_bound(line_feeds_.begin(), line_feeds_.end(), position) -
               line_feeds_.begin()) +
           1;
  }

 private:
  std::vector<std::size_t> line_feeds_;
};

// One of the two mistakes in the text itself that make the game read another table than the
// author wrote. It is said once, and the symptoms it causes from first_item on are not.
struct TextMistake {
  std::size_t first_item = 0;
  std::string message;
};

// The item that holds position p (the last one begun at or before it).
std::size_t item_at(const std::vector<std::size_t>& starts, std::size_t p) {
  const auto it = std::upper_bound(starts.begin(), starts.end(), p);
  return it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin()) - 1;
}

// The text's mistakes among the bytes the reader went through (up to read_end).
std::vector<TextMistake> text_mistakes(const std::string& file_name,
                                       const std::vector<std::uint8_t>& bytes,
                                       const std::vector<std::size_t>& starts, std::size_t read_end,
                                       const LineIndex& lines) {
  std::vector<TextMistake> found;
  const std::size_t end = std::min(read_end, bytes.size());
  // A line ended by LF alone: a LF does not end a number, so items run into each other.
  for (std::size_t p = 0; p < end; ++p) {
    if (bytes[p] == '\n' && (p == 0 || bytes[p - 1] != '\r')) {
      const std::size_t k = item_at(starts, p);
      found.push_back({k, file_name + ", line " + std::to_string(lines.line_of(p)) +
                              ": the line ends with LF alone; the game needs CR LF line ends, "
                              "and reads a number at the end of a line together with the next "
                              "line (from " +
                              level_item_name(k) + " on)"});
      break;
    }
  }
  // A blank line (spaces at most, then CR) where an item begins: an empty item.
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t s = starts[k];
    if (s >= end || bytes[s] != '\r') continue;
    std::size_t b = s;
    while (b > 0 && bytes[b - 1] == ' ') --b;
    if (b != 0 && bytes[b - 1] != '\n') continue;
    found.push_back({k, file_name + ", line " + std::to_string(lines.line_of(s)) +
                            ": a blank line is an empty item to the game (" + level_item_name(k) +
                            "), and every item after it moves one place"});
    break;
  }
  return found;
}

// What the check needs of a level's picture, loaded once for all the levels that use it.
struct PictureFacts {
  std::string problem;   // why the loader refused it, empty when it showed
  int colour_count = 0;  // entries in its colour table, 0 for none
};

// What a level author should hear about one level. Pictures are loaded from dir, each on a
// fresh virtual machine as the game's first round would show it.
class LevelChecker {
 public:
  explicit LevelChecker(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Levels 1 to n; those from `skip_from` on are left out (a text mistake explains them).
  void check_levels(const LevelTable& table, std::size_t n, std::size_t skip_from) {
    levels_.assign(n + 1, {});
    // Each picture is loaded once, with every level that uses it, so that a long table of a
    // few pictures costs a few loads.
    std::map<std::string, std::vector<std::size_t>> by_file;
    for (std::size_t i = 1; i <= n && i < skip_from; ++i) {
      const LevelRecord& r = table.rows[i];
      number_ = i;
      check_start(r);
      check_heading(5, r.heading1);
      check_heading(6, r.heading2);
      check_title(r.title);
      if (r.picture_name.empty()) {
        warn(0, "\"\": no picture name: the game would ask for one on the keyboard");
        check_colours(i, r, nullptr, nullptr);
      } else {
        if (const auto how = leaves_data_directory(r.picture_name)) {
          warn(0, shown(r.picture_name) + ": outside the data directory (" + *how +
                      "): the level works only where that file is too");
        }
        by_file[picture_file_name(r.picture_name)].push_back(i);
      }
    }
    for (const auto& [file, levels] : by_file) check_picture(table, file, levels);
  }

  void check_count(float n) {
    number_ = 0;
    const auto count = [&](const std::string& what) {
      levels_.resize(std::max<std::size_t>(levels_.size(), 1));
      levels_[0].push_back("level_count: " + number_text(n) + ": " + what);
    };
    if (!menu::level_count_playable(n)) {
      if (n < 1) count("no levels: the game refuses a table with nothing to choose");
      if (!whole(n)) count("not a whole number: the game refuses it");
    }
    if (!menu::level_menu_fits(n)) {
      count("14 or more levels: the level menu's box runs off the screen and ends the game");
    } else if (menu::level_menu_scrolls(n)) {
      count("12 or more levels: the level menu scrolls the title picture up");
    }
  }

  // Every warning, the count's first and then level by level.
  std::vector<std::string> warnings() const {
    std::vector<std::string> all;
    for (const auto& level : levels_) all.insert(all.end(), level.begin(), level.end());
    return all;
  }

 private:
  // A warning about field f (0 to 9) of the level being checked.
  void warn(int field, const std::string& what) { warn_on(number_, field, what); }
  void warn_on(std::size_t level, int field, const std::string& what) {
    levels_[level].push_back(
        level_item_name(first_item_of(level) + static_cast<std::size_t>(field)) + ": " + what);
  }
  // A warning about a point, two fields at once.
  void warn_point(std::size_t level, int player, float x, float y, const std::string& what) {
    const int fx = player == 1 ? 1 : 3;
    levels_[level].push_back("level " + std::to_string(level) + ", " + kLevelFieldNames[fx] + ", " +
                             kLevelFieldNames[fx + 1] + ": " + point(x, y) + ": " + what);
  }

  static std::string point(float x, float y) {
    return "(" + number_text(x) + ", " + number_text(y) + ")";
  }

  // A start on a pixel of the field, whose colour the check can read.
  static bool on_field_pixel(float x, float y) {
    return whole(x) && whole(y) && field_columns.holds(x) && field_rows.holds(y);
  }

  void check_start(const LevelRecord& r) {
    const auto coordinate = [&](int field, float v, const FieldSpan& span) {
      if (!span.holds(v)) {
        warn(field, number_text(v) + ": outside the field (" + std::to_string(span.first) + " to " +
                        std::to_string(span.last) + ")");
      } else if (!whole(v)) {
        warn(field, number_text(v) + ": between two pixels");
      }
    };
    coordinate(1, r.start_x1, field_columns);
    coordinate(2, r.start_y1, field_rows);
    coordinate(3, r.start_x2, field_columns);
    coordinate(4, r.start_y2, field_rows);
    if (std::nearbyint(r.start_x1) == std::nearbyint(r.start_x2) &&
        std::nearbyint(r.start_y1) == std::nearbyint(r.start_y2)) {
      warn_point(number_, 2, r.start_x2, r.start_y2, "player 1 starts on the same pixel");
    }
  }

  void check_heading(int field, float h) {
    if (!valid_heading(h)) {
      warn(field, number_text(h) + ": not one of 1 to 8: the worm keeps the previous round's step");
    }
  }

  void check_title(const std::string& title) {
    const std::size_t length = title.size();
    if (!menu::title_placeable(length)) {
      warn(9, shown(title) + ": " + std::to_string(length) +
                  " characters: the level menu cannot place it and ends the game");
    } else if (!menu::title_inside_level_box(length)) {
      warn(9, shown(title) + ": " + std::to_string(length) + " characters, more than the " +
                  std::to_string(menu::level_box_inside) + " that fit inside the level menu's box");
    }
  }

  // The trail colours of a level, against the picture it is drawn on.
  void check_colours(std::size_t level, const LevelRecord& r, const PictureFacts* facts,
                     const VideoMemory* video) {
    for (const int player : {1, 2}) {
      const int field = player == 1 ? 7 : 8;
      const float c = player == 1 ? r.colour1 : r.colour2;
      int drawn = 0;
      try {
        drawn = drawing_colour(c);
      } catch (const RuntimeError& e) {
        warn_on(level, field, number_text(c) + ": " + e.message + " when the worm is drawn");
        continue;
      }
      if (drawn == -1) continue;  // the current text colour
      const float whole_colour = std::nearbyint(c);
      if (whole_colour > 255 || whole_colour < 0) {
        warn_on(level, field,
                number_text(c) + ": outside 0 to 255: drawn as colour " + std::to_string(drawn) +
                    (drawn == 0 ? ", which is no obstacle" : ""));
        if (drawn == 0) continue;
      } else if (drawn == 0) {
        warn_on(level, field, number_text(c) + ": draws colour 0, which is no obstacle");
        continue;
      }
      if (facts == nullptr || !facts->problem.empty()) continue;
      if (drawn >= facts->colour_count) {
        warn_on(
            level, field,
            number_text(c) + ": " +
                (facts->colour_count == 0
                     ? std::string("the picture has no colour table")
                     : "beyond the picture's " + std::to_string(facts->colour_count) + " colours") +
                ": the trail shows in whatever colour the screen before left there");
      } else if (video != nullptr &&
                 video->palette(static_cast<std::size_t>(drawn)) == video->palette(0)) {
        warn_on(level, field,
                number_text(c) +
                    ": the same colour as the field (colour 0 of the picture): the "
                    "trail cannot be seen");
      }
    }
  }

  void check_picture(const LevelTable& table, const std::string& file,
                     const std::vector<std::size_t>& levels) {
    // One machine's storage for every picture, made afresh each time: a new allocation per
    // picture left the heap in pieces over a long table.
    vm_.reset();
    virt::VirtualMachine* vm = &vm_.emplace(tool_machine_options());
    vm->machine().set_directory(dir_);
    PictureFacts facts;
    facts.problem = run_for_tool(*vm, [&](Machine& machine) {
                      facts.colour_count = load_picture(machine, file).colour_count();
                    }).line();
    for (const std::size_t level : levels) {
      const LevelRecord& r = table.rows[level];
      if (!facts.problem.empty()) {
        const std::string opens = file == r.picture_name ? "" : " (opens " + shown(file) + ")";
        warn_on(level, 0, shown(r.picture_name) + opens + ": " + facts.problem);
        check_colours(level, r, nullptr, nullptr);
        continue;
      }
      for (const int player : {1, 2}) {
        const float x = player == 1 ? r.start_x1 : r.start_x2;
        const float y = player == 1 ? r.start_y1 : r.start_y2;
        if (!on_field_pixel(x, y)) continue;
        const int pixel = vm->machine().screen().read_pixel(x, y);
        if (pixel > 0) {
          warn_point(level, player, x, y,
                     "on a pixel of colour " + std::to_string(pixel) + " of the picture");
        }
      }
      check_colours(level, r, &facts, &vm->machine().video());
    }
  }

  std::filesystem::path dir_;
  std::optional<virt::VirtualMachine> vm_;
  std::size_t number_ = 0;
  std::vector<std::vector<std::string>> levels_;  // the warnings of each level, 0 the count's
};

// The whole file, read through the game's own file access (its messages when it cannot be).
std::vector<std::uint8_t> read_whole(const std::string& file_name) {
  ByteSource file(open_for_reading(".", file_name));
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> chunk{};
  for (std::size_t n; (n = file.read(chunk)) > 0;)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  return bytes;
}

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

  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_whole(file_name);
  } catch (const RuntimeError& e) {
    std::cerr << fatal_report_text(e.message) << '\n';
    if (!e.detail.empty()) std::cerr << e.detail << '\n';
    return 1;
  }
  // The same reader as the game's, on the bytes it would read.
  ByteSource source(bytes);
  ItemReader items(source);
  std::vector<std::size_t> starts;
  items.record_item_starts(&starts);
  const LineIndex lines(bytes);
  LevelTable table;
  try {
    table = parse_level_table(items, {});
  } catch (const RuntimeError& e) {
    const std::size_t k = items.items_begun() == 0 ? 0 : items.items_begun() - 1;
    // The data end at the end of the file or at a Ctrl-Z.
    const auto data_end = static_cast<std::size_t>(
        std::find(bytes.begin(), bytes.end(), std::uint8_t{26}) - bytes.begin());
    std::cerr << fatal_report_text(e.message) << '\n'
              << file_name << ", line " << lines.line_of(items.item_start())
              << ": the reader stood at item " << k + 1 << " (" << level_item_name(k) << ")"
              << (items.item_start() >= data_end ? ", at the end of the data" : "") << '\n';
    // --check says it among the mistakes it finds.
    if (!check && items.took_lf_alone()) {
      std::cerr << file_name << ": " << kLfAloneAdvice << '\n';
    }
    if (check) {
      for (const TextMistake& m :
           text_mistakes(file_name, bytes, starts, source.position(), lines)) {
        std::cerr << m.message << '\n';
      }
    }
    return 1;
  }
  std::cout << table_json(table);
  flush_standard_output();
  if (!check) return 0;

  const std::vector<TextMistake> mistakes =
      text_mistakes(file_name, bytes, starts, source.position(), lines);
  std::size_t first_bad_item = starts.size();
  for (const TextMistake& m : mistakes) first_bad_item = std::min(first_bad_item, m.first_item);

  // Picture names are looked up where the game would run: beside the level table.
  std::filesystem::path dir = std::filesystem::path(file_name).parent_path();
  if (dir.empty()) dir = ".";
  LevelChecker checker(dir);
  const std::size_t n = table.used_rows();
  // A level is left out when a text mistake reaches into it; the count only when N is hit.
  const std::size_t skip_from = first_bad_item == 0 ? 1 : (first_bad_item - 1) / 10 + 1;
  checker.check_levels(table, n, skip_from);
  if (first_bad_item > 0) checker.check_count(table.level_count);
  for (const TextMistake& m : mistakes) std::cerr << m.message << '\n';
  const std::vector<std::string> warnings = checker.warnings();
  for (const std::string& w : warnings) std::cerr << w << '\n';
  return warnings.empty() && mistakes.empty() ? 0 : 2;
}

}  // namespace quorvex::tool
