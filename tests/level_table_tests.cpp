#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <string>
#include <vector>

#include "flow/level_table.h"
#include "hosts/virtual/virtual_host.h"
#include "test_support.h"

namespace quorvex {
namespace {

using namespace std::string_literals;
using quorvex::testing::runtime_error_of;
using quorvex::testing::ScratchDir;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string number_text(float v) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Reads items of the kinds given ('n' number, 's' string) and shows them joined by "|",
// numbers as the shortest decimal of the single; a run-time error shows as "error: ...".
std::string read_items(const std::string& data, std::string_view kinds) {
  ByteSource source(bytes_of(data));
  ItemReader items(source);
  std::string out;
  const std::string error = runtime_error_of([&] {
    for (const char kind : kinds) {
      if (!out.empty()) out += '|';
      out += kind == 'n' ? number_text(items.read_number()) : "[" + items.read_string() + "]";
    }
  });
  return error == "(none)" ? out : out + "error: " + error;
}

TEST(ItemReader, ReadsEachItemByTheRulesOfItsKind) {
  const struct {
    std::string data;
    const char* kinds;
    const char* expected;
  } cases[] = {
      // Numbers: decimal, exponents, type marks.
      {"42", "n", "42"},
      {"  -2.25,", "n", "-2.25"},
      {"1.5D2", "n", "150"},
      {"1.5d2", "n", "150"},
      {"25E-1", "n", "2.5"},
      {"2e+1", "n", "20"},
      {".5", "n", "0.5"},
      {"12%", "n", "12"},
      {"-32768%", "n", "-32768"},
      {"1.5%", "n", "error: Type mismatch"},
      {"1E2%", "n", "error: Type mismatch"},
      {"32768%", "n", "error: Type mismatch"},
      {"70000&", "n", "70000"},
      {"1.5&", "n", "error: Type mismatch"},
      {"1.5!", "n", "1.5"},
      {"1.5#", "n", "1.5"},
      {"1E39", "n", "error: Overflow"},
      {"-1E39", "n", "error: Overflow"},
      {"3.4028235E38", "n", "3.4028235e+38"},
      {"1E-60", "n", "0"},
      {"0.1", "n", "0.1"},
      // Just above the halfway point between 1 and the next single: the double it rounds to
      // is that halfway point, which then goes to the even single, 1.
      {"1.00000005960464478", "n", "1"},
      // Hexadecimal and octal whole numbers of any length, rounded to a single like decimal
      // ones: no 16- or 32-bit wrap.
      {"&H1F", "n", "31"},
      {"&h1f", "n", "31"},
      {"&O17", "n", "15"},
      {"&o17", "n", "15"},
      {"&17", "n", "15"},
      {"&HFFFF", "n", "65535"},
      {"&O177777", "n", "65535"},
      {"&HFFFF&", "n", "65535"},
      {"&H10000", "n", "65536"},
      {"&H1FFFFFFFF", "n", "8589934592"},
      {"&H0000000000000000000000000000000000000001", "n", "1"},
      {"&H1000001", "n", "16777216"},  // halfway between two singles: to the even one
      {"&H1000003", "n", "16777220"},  // halfway again, and the even one lies above
      // 2^54 + 2^30 + 1: just above halfway between two singles, but the double it rounds to
      // first is that halfway point, which then goes to the even single, 2^54.
      {"&H40000040000001", "n", "1.8014399e+16"},
      {"&HFFFFFF" + std::string(26, '0'), "n", "3.4028235e+38"},
      {"&HFFFFFF8" + std::string(25, '0'), "n", "error: Overflow"},
      {"&H1" + std::string(32, '0'), "n", "error: Overflow"},
      {"&O" + std::string(50, '7'), "n", "error: Overflow"},
      {"&H", "n", "0"},
      {"&H7FFF%", "n", "32767"},
      {"&H8000%", "n", "error: Type mismatch"},
      {"&HFFFF%", "n", "error: Type mismatch"},
      {"&H10000%", "n", "error: Type mismatch"},
      // The mark is judged before the value's range.
      {"&H1" + std::string(40, '0') + "%", "n", "error: Type mismatch"},
      {"&H1" + std::string(40, '0') + "&", "n", "error: Overflow"},
      {"1" + std::string(40, '0') + "%", "n", "error: Type mismatch"},
      {"1" + std::string(40, '0'), "n", "error: Overflow"},
      {"1E39%", "n", "error: Type mismatch"},
      {"100000%", "n", "error: Type mismatch"},
      {"0000032767%", "n", "32767"},
      {"-32769%", "n", "error: Type mismatch"},
      {"&H1G", "n", "1"},
      // What does not fit ends the number; no digits at all is 0.
      {"12abc", "n", "12"},
      {"abc", "n", "0"},
      {"\"7\"", "n", "0"},
      {"\t5", "n", "5"},
      {"1\t2", "n", "12"},
      {"", "n", "error: Input past end of file"},
      {"   ", "n", "error: Input past end of file"},
      {"\x1a"
       "5",
       "n", "error: Input past end of file"},
      // How numbers end: comma, space or CR, but not LF.
      {"1 2", "nn", "1|2"},
      {"1   ,2", "nn", "1|2"},
      {"1,,2", "nnn", "1|0|2"},
      {"1\r\n2", "nn", "1|2"},
      {"1\r2", "nn", "1|2"},
      {"100\n3,4", "nn", "1003|4"},
      {"100\n\r3,4", "nn", "1003|4"},
      {"1\r\n\r\n2", "nnn", "1|0|2"},
      {"5\x1a"
       "6",
       "nn", "5|error: Input past end of file"},
      // Quoted strings keep everything up to the next quote.
      {"\"  Two Towers  \"", "s", "[  Two Towers  ]"},
      {"\"a,b\r\nc\",d", "ss", "[a,b\r\nc]|[d]"},
      {"\"a\0b\""s, "s", "[ab]"},
      {"\"open to the end", "s", "[open to the end]"},
      {"\"x\"   ,y", "ss", "[x]|[y]"},
      {"\"x\"y", "ss", "[x]|[y]"},
      {"\"x\"\r\ny", "ss", "[x]|[y]"},
      // Unquoted strings: up to a comma or CR, trimmed, LF and NUL dropped.
      {" \t Open Field  ,x", "ss", "[Open Field]|[x]"},
      {"Open Field\t", "s", "[Open Field\t]"},
      {"a\"b\"", "s", "[a\"b\"]"},
      {"a\nb\r\nc", "ss", "[ab]|[c]"},
      {"a\n\rb,c", "ss", "[ab]|[c]"},
      {"a\0b"s, "s", "[ab]"},
      {",x", "ss", "[]|[x]"},
      {"\r\nx", "ss", "[]|[x]"},
      {"", "s", "error: Input past end of file"},
      {"x\x1ay", "ss", "[x]|error: Input past end of file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_items(c.data, c.kinds), c.expected) << "data: \"" << c.data << "\"";
  }
}

// One row as text, so that a mismatch shows the whole row.
std::string describe(const LevelRecord& r) {
  return "[" + r.picture_name + "] " + number_text(r.start_x1) + " " + number_text(r.start_y1) +
         " " + number_text(r.start_x2) + " " + number_text(r.start_y2) + " " +
         number_text(r.heading1) + " " + number_text(r.heading2) + " " + number_text(r.colour1) +
         " " + number_text(r.colour2) + " [" + r.title + "]";
}

struct Parsed {
  LevelTable table;
  int melts = 0;  // before_row calls
  std::string error = "(none)";
};

Parsed parse(const std::string& data) {
  Parsed p;
  ByteSource source(bytes_of(data));
  ItemReader items(source);
  p.error = runtime_error_of([&] {
    p.table = parse_level_table(items, [&p](float row, float) {
      EXPECT_EQ(row, static_cast<float>(p.melts + 1));
      ++p.melts;
    });
  });
  return p;
}

const std::string kWorkedExample =
    "2\r\n"
    "level1.zpk,40,100,280,100\r\n"
    "3,7,40,44,Open Field\r\n"
    "level2.zpk, 160, 20, 160, 180\r\n"
    "5, 1, 14, 12, \"  Two Towers  \"\r\n";

TEST(LevelTable, WorkedExampleGivesTwoLevels) {
  const Parsed p = parse(kWorkedExample);
  ASSERT_EQ(p.error, "(none)");
  EXPECT_EQ(p.table.level_count, 2.0f);
  EXPECT_EQ(p.melts, 2);
  ASSERT_EQ(p.table.rows.size(), 3u);
  EXPECT_EQ(describe(p.table.rows[0]), "[] 0 0 0 0 0 0 0 0 []");
  EXPECT_EQ(describe(p.table.rows[1]), "[level1.zpk] 40 100 280 100 3 7 40 44 [Open Field]");
  EXPECT_EQ(describe(p.table.rows[2]), "[level2.zpk] 160 20 160 180 5 1 14 12 [  Two Towers  ]");
}

TEST(LevelTable, TheSameItemsOnOneLineGiveTheSameTable) {
  const Parsed p = parse(
      "2,level1.zpk,40,100,280,100,3,7,40,44,Open Field,level2.zpk, 160, 20, 160, 180,5, 1, 14, "
      "12, \"  Two Towers  \"");
  ASSERT_EQ(p.error, "(none)");
  const Parsed lines = parse(kWorkedExample);
  ASSERT_EQ(p.table.rows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(describe(p.table.rows[i]), describe(lines.table.rows[i])) << "row " << i;
  }
}

TEST(LevelTable, ABlankLineIsAnEmptyItemThatShiftsTheRest) {
  const Parsed p = parse(
      "2\r\nlevel1.zpk,40,100,280,100\r\n3,7,40,44,Open Field\r\n\r\n"
      "level2.zpk, 160, 20, 160, 180\r\n5, 1, 14, 12, \"  Two Towers  \"\r\n");
  ASSERT_EQ(p.error, "(none)");
  EXPECT_EQ(describe(p.table.rows[1]), "[level1.zpk] 40 100 280 100 3 7 40 44 [Open Field]");
  EXPECT_EQ(describe(p.table.rows[2]), "[] 0 160 20 160 180 5 1 14 [12]");
}

TEST(LevelTable, LfOnlyLineEndsGiveTheWrongTable) {
  const Parsed p = parse(
      "2\nlevel1.zpk,40,100,280,100\n3,7,40,44,Open Field\nlevel2.zpk, 160, 20, 160, 180\n"
      "5, 1, 14, 12, \"  Two Towers  \"\n");
  ASSERT_EQ(p.error, "(none)");
  EXPECT_EQ(p.table.level_count, 2.0f);
  // "2" LF "level1.zpk" is N; "100" LF "3" is 1003; "Open" and "Field..." are numbers (0);
  // the last title is the LF inside the quotes that never close.
  EXPECT_EQ(describe(p.table.rows[1]), "[40] 100 280 1003 7 40 44 0 0 [160]");
  EXPECT_EQ(describe(p.table.rows[2]), "[20] 160 1805 1 14 12 0 0 0 [\n]");
}

TEST(LevelTable, CtrlZEndsTheData) {
  std::string data = kWorkedExample;
  data.insert(data.find("level2"), "\x1a");
  EXPECT_EQ(parse(data).error, "Input past end of file");
  // After the last item it ends nothing that is read.
  EXPECT_EQ(parse(kWorkedExample + "\x1a" + "garbage").error, "(none)");
}

TEST(LevelTable, CountsBelowOneReadNoRowAndMeltNothing) {
  for (const char* n : {"0", "0.5", "-0.5"}) {
    // What follows N would be an overflow if it were read.
    const Parsed p = parse(std::string(n) + "\r\n1E39,1E39\r\n");
    EXPECT_EQ(p.error, "(none)") << n;
    EXPECT_EQ(p.melts, 0) << n;
    EXPECT_EQ(p.table.rows.size(), 1u) << n;
  }
}

TEST(LevelTable, AFractionalCountReadsTheWholeRowsBelowIt) {
  const Parsed p = parse("2.6\r\n" + kWorkedExample.substr(3) + "ignored\r\n");
  ASSERT_EQ(p.error, "(none)");
  EXPECT_EQ(p.table.level_count, 2.6f);
  EXPECT_EQ(p.melts, 2);
  ASSERT_EQ(p.table.rows.size(), 4u);
  EXPECT_EQ(describe(p.table.rows[2]), "[level2.zpk] 160 20 160 180 5 1 14 12 [  Two Towers  ]");
  EXPECT_EQ(describe(p.table.rows[3]), "[] 0 0 0 0 0 0 0 0 []");
}

TEST(LevelTable, ACountAboveTheLevelsWrittenMeltsThenFails) {
  const Parsed p = parse("3\r\n" + kWorkedExample.substr(3));
  EXPECT_EQ(p.melts, 3);
  EXPECT_EQ(p.error, "Input past end of file");
}

TEST(LevelTable, CountsOutsideTheTableRangeEndTheProgram) {
  EXPECT_EQ(parse("-0.6").error, "Subscript out of range");
  EXPECT_EQ(parse("-5").error, "Subscript out of range");
  EXPECT_EQ(parse("32767.5").error, "Overflow");
  EXPECT_EQ(parse("40000").error, "Overflow");
  // The largest count has its storage, and fails only for want of levels.
  const Parsed p = parse("32767");
  EXPECT_EQ(p.error, "Input past end of file");
  EXPECT_EQ(p.melts, 1);
}

// The low byte of the generator advances by itself with every draw, two per melt step, so
// it counts the steps made (modulo 128).
std::uint32_t low_byte_after_steps(std::uint32_t b, int steps) {
  for (int i = 0; i < 2 * steps; ++i) b = (b * 253 + 195) & 0xFF;
  return b;
}

class ReadLevelTable : public ::testing::Test {
 protected:
  void SetUp() override {
    vm->set_directory(dir.path());
    vm->screen().set_graphics_mode();
    for (int i = 0; i < 64000; ++i)
      vm->screen().write_video_byte(i, (i % 320) * 7 + (i / 320) * 13);
    vm->random().set_state(0x123456);
  }
  std::uint32_t low_byte() { return vm->random().state() & 0xFF; }
  ScratchDir dir;
  virt::VirtualMachine vm;
};

TEST_F(ReadLevelTable, MeltsTheScreenBeforeEachRow) {
  dir.write("quorvex.lev", kWorkedExample);
  const std::vector<std::uint8_t> before(vm->video().graphics(), vm->video().graphics() + 64000);
  const LevelTable table = read_level_table(vm.machine());
  EXPECT_EQ(describe(table.rows[2]), "[level2.zpk] 160 20 160 180 5 1 14 12 [  Two Towers  ]");
  // Two melts of 175 steps.
  EXPECT_EQ(low_byte(), low_byte_after_steps(0x56, 350));
  EXPECT_FALSE(std::equal(before.begin(), before.end(), vm->video().graphics()));
}

TEST_F(ReadLevelTable, ThreeLevelsAnnouncedAndTwoWrittenMeltThreeTimesThenFail) {
  dir.write("quorvex.lev", "3\r\n" + kWorkedExample.substr(3));
  EXPECT_EQ(runtime_error_of([&] { read_level_table(vm.machine()); }), "Input past end of file");
  // Three melts of 350 / 3 steps: 116 moves each.
  EXPECT_EQ(low_byte(), low_byte_after_steps(0x56, 3 * 116));
}

TEST_F(ReadLevelTable, AMissingOrUnreadableFileEndsTheProgram) {
  EXPECT_EQ(runtime_error_of([&] { read_level_table(vm.machine()); }), "File not found");
  std::filesystem::create_directory(dir.path() / "quorvex.lev");
  EXPECT_EQ(runtime_error_of([&] { read_level_table(vm.machine()); }), "Path/File access error");
}

TEST_F(ReadLevelTable, AFileWithoutReadPermissionIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto path = dir.write("quorvex.lev", kWorkedExample);
  ::chmod(path.c_str(), 0);
  EXPECT_EQ(runtime_error_of([&] { read_level_table(vm.machine()); }), "Permission denied");
}

TEST_F(ReadLevelTable, ReadsAFileLargerThanOneChunk) {
  // Long titles carry the second row past the reader's first chunk of the file.
  const std::string title(40000, 'x');
  dir.write("quorvex.lev", "2\r\na,1,2,3,4,5,6,7,8,\"" + title + "\"\r\nb,9,9,9,9,9,9,9,9,end\r\n");
  const LevelTable table = read_level_table(vm.machine());
  EXPECT_EQ(table.rows[1].title, title);
  EXPECT_EQ(describe(table.rows[2]), "[b] 9 9 9 9 9 9 9 9 [end]");
}

}  // namespace
}  // namespace quorvex
