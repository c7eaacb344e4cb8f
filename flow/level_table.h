#pragma once
// The level table: "quorvex.lev", a stream of items read once at start-up. N comes first,
// then ten items per level in the order of LevelRecord's fields.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "match/level_record.h"
#include "platform/byte_source.h"

namespace quorvex {

class Machine;

struct LevelTable {
  // N exactly as read: every loop over the levels runs from 1 while the row number is at most
  // this, so it may have a fraction or be below 1.
  float level_count = 0;
  // Rows 0 to to_int16(N); row 0, and a row above floor(N), stay empty.
  std::vector<LevelRecord> rows;
  // Where it was read from, as messages name a file ("quorvex.lev in /usr/share/quorvex").
  std::string where;

  // How many rows the game uses: 1, 2, ... while the row number is at most N, which is
  // floor(N) rows, none when N is below 1.
  std::size_t used_rows() const {
    std::size_t n = 0;
    for (float i = 1; i <= level_count && i < static_cast<float>(rows.size()); i += 1) ++n;
    return n;
  }
};

// Reads the items of a level table from a byte source. The data end at the end of the source
// or at the first character 26 (Ctrl-Z).
class ItemReader {
 public:
  explicit ItemReader(ByteSource& source) : source_(source) {}

  // A number item: "&H" hexadecimal, "&O" or "&" octal, else decimal with "E" or "D"
  // exponents; an optional type mark "!", "#", "%" or "&" after it. Worked out in double
  // precision and rounded to a single. Ends the program with "Input past end of file",
  // "Overflow" or "Type mismatch".
  float read_number();
  // A string item, quoted or not. Ends the program with "Input past end of file".
  std::string read_string();

  // Where the reader stands, for the tools that tell level authors: how many items were
  // begun (N is the first), and the source position of the last one's first character after
  // the spaces before it.
  std::size_t items_begun() const { return items_begun_; }
  std::size_t item_start() const { return item_start_; }
  // When given, the start of every item begun from now on is added to it.
  void record_item_starts(std::vector<std::size_t>* starts) { starts_ = starts; }
  // Whether a LF that does not follow a CR was taken: a table written with LF line ends.
  bool took_lf_alone() const { return took_lf_alone_; }

 private:
  static constexpr int end_of_data = ByteSource::end_of_data;
  int peek() {
    const int c = source_.peek();
    return c == kCtrlZ ? end_of_data : c;
  }
  void advance() {
    const int c = source_.peek();
    took_lf_alone_ = took_lf_alone_ || (c == '\n' && previous_ != '\r');
    previous_ = c;
    source_.advance();
  }
  void skip_spaces();
  // After an item: a comma, or a CR with the LF right after it, is consumed.
  void consume_separator();

  // skip_spaces, then one item more.
  void begin_item();

  static constexpr int kCtrlZ = 26;
  ByteSource& source_;
  std::size_t items_begun_ = 0;
  std::size_t item_start_ = 0;
  std::vector<std::size_t>* starts_ = nullptr;
  int previous_ = end_of_data;
  bool took_lf_alone_ = false;
};

// The names of a level's ten items, in file order.
inline constexpr const char* kLevelFieldNames[10] = {
    "picture_name", "start_x1", "start_y1", "start_x2", "start_y2",
    "heading1",     "heading2", "colour1",  "colour2",  "title"};

// What a table with LF line ends is told.
inline constexpr std::string_view kLfAloneAdvice =
    "its lines end in LF alone, and the game ends an item only at a comma or a CR: save the "
    "table with CR LF line ends";

// Item k of the file, counted from 0 (N), as an author finds it: "level_count" or
// "level 3, heading1".
std::string level_item_name(std::size_t k);

// Reads N and the rows it announces, calling before_row(i, N) before each row i. The tool
// reads with no melt; the game melts the loading picture there.
LevelTable parse_level_table(ItemReader& items,
                             const std::function<void(float row, float level_count)>& before_row);

// Reads "quorvex.lev" from the machine's directory, melting the picture on the screen by
// 350 / N steps before each row. A table whose N the level menu cannot offer (no whole number
// of 1 or more) ends the program with status 1 and a line that names the file and the reason.
LevelTable read_level_table(Machine& machine);

}  // namespace quorvex
