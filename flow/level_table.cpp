#include "flow/level_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string_view>

#include "flow/menu_layout.h"
#include "pictures/melt.h"
#include "platform/conversions.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace quorvex {

namespace {

constexpr int kTab = 9;
constexpr int kLf = 10;
constexpr int kCr = 13;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// "&H", "&O" and "&": whole numbers of any length, H and O in either case like the digits A to
// F. The value is worked out in double precision and rounded to a single, as a decimal number
// is, so &HFFFF is 65,535 and &H1FFFFFFFF is 8,589,934,592: no 16- or 32-bit wrap. The type
// mark is judged before the value's range, so a "%" over a number too long for a single is
// still a mismatch.
float convert_whole(std::string_view t, std::size_t i) {
  unsigned base = 8;
  if (i < t.size() && upper(t[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < t.size() && upper(t[i]) == 'O') {
    ++i;
  }
  // The significant bits, most significant first, leading zeros dropped.
  std::string bits;
  for (; i < t.size(); ++i) {
    const char c = upper(t[i]);
    unsigned d = 0;
    if (is_digit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (d >= base) break;
    for (int b = base == 16 ? 3 : 2; b >= 0; --b) {
      const bool set = ((d >> b) & 1) != 0;
      if (set || !bits.empty()) bits.push_back(set ? '1' : '0');
    }
  }
  const char mark = i < t.size() ? t[i] : '\0';
  // The number is never negative; "%" holds 0 to 32,767 of it.
  if (mark == '%' && bits.size() > 15) fatal_error("Type mismatch");
  // 2^128 and more is beyond the largest single whatever the rounding.
  if (bits.size() > 128) fatal_error("Overflow");
  if (bits.empty()) return 0.0f;
  // As hexadecimal digits for the correctly rounded conversion to a double.
  std::string hex;
  const std::size_t lead = (4 - bits.size() % 4) % 4;
  bits.insert(0, lead, '0');
  for (std::size_t k = 0; k < bits.size(); k += 4) {
    const int v = (bits[k] - '0') * 8 + (bits[k + 1] - '0') * 4 + (bits[k + 2] - '0') * 2 +
                  (bits[k + 3] - '0');
    hex.push_back("0123456789abcdef"[v]);
  }
  const float f = static_cast<float>(read_double(hex, true));
  if (std::isinf(f)) fatal_error("Overflow");
  return f;
}

// The value of significant digits (no leading or trailing zeros, at least one digit) times
// 10^exponent, correctly rounded to a double and then to a single, as the game works it out.
float decimal_value(std::string& digits, std::int64_t exponent, bool negative) {
  const auto k = static_cast<std::int64_t>(digits.size());
  // 10^39 is above the largest single and 10^-50 rounds to 0 in any case; between them the
  // exponent is small enough to write out.
  if (exponent + k - 1 >= 39) fatal_error("Overflow");
  if (exponent + k < -50) return 0.0f;
  // 800 significant digits decide the rounding of a double; a final 1 stands for the
  // non-zero digits dropped beyond them, so that a value just above a halfway point stays
  // above it.
  constexpr std::int64_t kept = 800;
  if (k > kept) {
    digits.resize(kept);
    digits.push_back('1');
    exponent += k - kept - 1;
  }
  digits.push_back('e');
  digits += std::to_string(exponent);
  const double d = read_double(digits, false);
  const float f = static_cast<float>(negative ? -d : d);
  if (std::isinf(f)) fatal_error("Overflow");
  return f;
}

std::int64_t saturating_decimal_step(std::int64_t v, int digit) {
  constexpr std::int64_t cap = 1'000'000'000'000'000;
  return v >= cap ? cap : v * 10 + digit;
}

// The collected text of a number item as its value. Conversion stops at the first character
// that does not fit the number; the rest of the item is ignored.
float convert_number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == kTab || t[i] == kLf)) ++i;
  if (i < t.size() && t[i] == '&') return convert_whole(t, i + 1);

  // Decimal: blanks and line ends anywhere in it are ignored.
  const auto skip_blanks = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == kTab || t[i] == kLf || t[i] == kCr)) ++i;
  };
  const auto at = [&](auto pred) {
    skip_blanks();
    return i < t.size() && pred(t[i]);
  };
  bool negative = false;
  if (at([](char c) { return c == '+' || c == '-'; })) negative = t[i++] == '-';
  std::string digits;  // integer and fraction digits, leading zeros dropped
  std::int64_t exponent = 0;
  const auto take_digit = [&](bool after_point) {
    if (!(digits.empty() && t[i] == '0')) digits.push_back(t[i]);
    if (after_point) --exponent;
    ++i;
  };
  while (at(is_digit)) take_digit(false);
  bool has_point = false;
  if (at([](char c) { return c == '.'; })) {
    has_point = true;
    ++i;
    while (at(is_digit)) take_digit(true);
  }
  bool has_exponent = false;
  if (at([](char c) { return upper(c) == 'E' || upper(c) == 'D'; })) {
    has_exponent = true;
    ++i;
    bool negative_exponent = false;
    if (at([](char c) { return c == '+' || c == '-'; })) negative_exponent = t[i++] == '-';
    std::int64_t e = 0;
    while (at(is_digit)) e = saturating_decimal_step(e, t[i++] - '0');
    exponent += negative_exponent ? -e : e;
  }
  skip_blanks();
  // The type mark is judged on the number's form before its value: "1E39%" is a mismatch.
  const char mark = i < t.size() ? t[i] : '\0';
  if ((mark == '%' || mark == '&') && (has_point || has_exponent)) fatal_error("Type mismatch");

  // Trailing zeros only scale the value.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  // Leading zeros were never kept, so a fraction's zeros after the point are in exponent.
  // "%" is judged before the value could overflow: six digits or more are beyond it.
  if (mark == '%' && !digits.empty() && exponent + static_cast<std::int64_t>(digits.size()) > 5) {
    fatal_error("Type mismatch");
  }
  const float value = digits.empty() ? 0.0f : decimal_value(digits, exponent, negative);
  if (mark == '%' && (value < -32768.0f || value > 32767.0f)) fatal_error("Type mismatch");
  return value;
}

}  // namespace

void ItemReader::skip_spaces() {
  while (peek() == ' ') advance();
}

void ItemReader::begin_item() {
  skip_spaces();
  ++items_begun_;
  item_start_ = source_.position();
  if (starts_ != nullptr) starts_->push_back(item_start_);
}

void ItemReader::consume_separator() {
  const int c = peek();
  if (c == ',') {
    advance();
  } else if (c == kCr) {
    advance();
    if (peek() == kLf) advance();
  }
}

float ItemReader::read_number() {
  begin_item();
  if (peek() == end_of_data) fatal_error("Input past end of file");
  std::string text;
  bool after_lf = false;
  for (;;) {
    const int c = peek();
    if (c == end_of_data || c == ',' || c == ' ') break;
    if (c == kCr) {
      // A LF does not end a number, and a CR right after it is skipped: a number at the end
      // of a LF-only line runs on into the next line.
      if (!after_lf) break;
      advance();
      after_lf = false;
      continue;
    }
    text.push_back(static_cast<char>(c));
    after_lf = c == kLf;
    advance();
  }
  skip_spaces();
  consume_separator();
  return convert_number(text);
}

std::string ItemReader::read_string() {
  begin_item();
  if (peek() == end_of_data) fatal_error("Input past end of file");
  std::string text;
  if (peek() == '"') {
    advance();
    for (;;) {
      const int c = peek();
      if (c == end_of_data) break;
      advance();
      if (c == '"') break;
      if (c != 0) text.push_back(static_cast<char>(c));
    }
    skip_spaces();
    consume_separator();
    return text;
  }
  bool after_lf = false;
  for (;;) {
    const int c = peek();
    if (c == end_of_data || c == ',' || (c == kCr && !after_lf)) break;
    advance();
    after_lf = c == kLf;
    if (c != kLf && c != kCr && c != 0) text.push_back(static_cast<char>(c));
  }
  consume_separator();
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

LevelTable parse_level_table(ItemReader& items,
                             const std::function<void(float row, float level_count)>& before_row) {
  LevelTable table;
  table.level_count = items.read_number();
  const float n = table.level_count;
  const int last_row = to_int16(n);
  if (last_row < 0) fatal_error("Subscript out of range");
  // to_int16 bounds the table at 32,768 rows of empty records, a few megabytes; a machine
  // that cannot give even that gets the PC's answer.
  try {
    table.rows.resize(static_cast<std::size_t>(last_row) + 1);
  } catch (const std::bad_alloc&) {
    fatal_error("Out of memory");
  }
  for (float i = 1; i <= n; i += 1) {
    if (before_row) before_row(i, n);
    // i <= N < to_int16(N) + 1 always holds; the check stands guard for the index anyway.
    const int row = to_int16(i);
    if (row < 0 || static_cast<std::size_t>(row) >= table.rows.size()) {
      fatal_error("Subscript out of range");
    }
    LevelRecord& r = table.rows[static_cast<std::size_t>(row)];
    r.picture_name = items.read_string();
    r.start_x1 = items.read_number();
    r.start_y1 = items.read_number();
    r.start_x2 = items.read_number();
    r.start_y2 = items.read_number();
    r.heading1 = items.read_number();
    r.heading2 = items.read_number();
    r.colour1 = items.read_number();
    r.colour2 = items.read_number();
    r.title = items.read_string();
  }
  return table;
}

std::string level_item_name(std::size_t k) {
  if (k == 0) return "level_count";
  return "level " + std::to_string((k - 1) / 10 + 1) + ", " + kLevelFieldNames[(k - 1) % 10];
}

namespace {

// Where the reader stood when the table was refused, and what the author may mend.
std::string table_problem(std::string_view message, const ItemReader& items) {
  const std::size_t k = items.items_begun() == 0 ? 0 : items.items_begun() - 1;
  const std::string item = "item " + std::to_string(k + 1) + " (" + level_item_name(k) + ")";
  std::string why = message == "Input past end of file" ? "the data end at " + item : "at " + item;
  if (items.took_lf_alone()) {
    why += "; ";
    why += kLfAloneAdvice;
  }
  return why;
}

}  // namespace

LevelTable read_level_table(Machine& machine) {
  constexpr const char* file_name = "quorvex.lev";
  ByteSource file(machine.files().open_for_reading(file_name));
  ItemReader items(file);
  LevelTable table;
  try {
    table = parse_level_table(
        items, [&machine](float, float level_count) { melt(machine, 350 / level_count, 0); });
  } catch (RuntimeError& e) {
    if (e.detail.empty()) e.detail = file.where() + ": " + table_problem(e.message, items);
    throw;
  }
  table.where = file.where();
  // The level menu offers rows 1 to N and nothing else: a table whose N is no whole number of
  // 1 or more has rows it cannot offer or none at all. It is refused as a table the player
  // can mend, in a line of our own, rather than leading into a level that does not exist.
  if (!menu::level_count_playable(table.level_count)) {
    machine.report().end_with_message(std::string(file_name) + ": " +
                                      number_text(table.level_count) +
                                      " levels; the count must be a whole number, 1 or more");
  }
  return table;
}

}  // namespace quorvex
