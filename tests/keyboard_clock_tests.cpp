/*
 * Checks the keyboard queue, the tick-driven clock and the ways a program can end, on a virtual
 * machine with scripted time. The tests schedule presses or a close for given ticks on the host,
 * run a piece of program against the machine, then read back the tick, the key queue, the video
 * memory and the console reports. The tick reached measures how long something waited, and stays 0
 * where nothing did. run_program turns a close, the tick limit, a fatal error or an end message
 * into a status, and returns only once the program has ended, so its events are scheduled
 * beforehand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "platform/waits.h"
#include "test_support.h"

namespace quorvex {
namespace {

TEST(Keyboard, ReadKeyOnAnEmptyQueueGivesTheEmptyString) {
  virt::VirtualMachine vm;
  EXPECT_EQ(vm->keyboard().read_key(), "");
}

TEST(Keyboard, KeysComeOutInTheOrderPressedAndTheQueueHoldsFifteen) {
  KeyboardQueue q;
  for (int i = 0; i < 17; ++i) {
    // Pushes 0 to 14 are accepted and 15 and 16 refused: a full queue drops the new key and keeps
    // the old ones, so "a" to "o" come out below.
    EXPECT_EQ(q.push(std::string(1, static_cast<char>('a' + i))), i < 15) << i;
  }
  EXPECT_EQ(q.press_count(), 17u);  // dropped presses still count for wait_for_key
  for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop(), std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(q.pop(), "");
  EXPECT_TRUE(q.push(extended_key(72)));
  // An extended key is two bytes, NUL and then the code as a character (72 is 'H'). The explicit
  // length is needed because a plain literal would end at the NUL.
  EXPECT_EQ(q.pop(), std::string("\0H", 2));
}

// Keys already queued must not satisfy the wait: with three of them waiting, it still lasts until
// the press at tick 40. The wait consumes nothing either, so "q" is read after the older keys.
TEST(Keyboard, WaitForKeyWaitsForANewPressAndLeavesItQueued) {
  virt::VirtualMachine vm;
  for (const char* k : {"x", "y", "z"}) vm->keyboard().push(k);
  vm.host().press(40, "q");
  vm->keyboard().wait_for_key();
  EXPECT_EQ(vm.host().tick(), 40);
  for (const char* k : {"x", "y", "z", "q"}) EXPECT_EQ(vm->keyboard().read_key(), k);
  EXPECT_EQ(vm->keyboard().read_key(), "");
}

TEST(Keyboard, ShiftAloneEndsTheWaitAndQueuesNothing) {
  virt::VirtualMachine vm;
  vm->keyboard().push("x");
  // An empty key is a press without a character. It ends the wait because presses are what the
  // wait looks for, not queued keys, and the queue keeps just its "x".
  vm.host().press(7, "");  // Shift
  vm->keyboard().wait_for_key();
  EXPECT_EQ(vm.host().tick(), 7);
  EXPECT_EQ(vm->keyboard().size(), 1u);
}

TEST(Keyboard, UpperCaseTouchesOnlyLowerCaseLettersInEveryByte) {
  EXPECT_EQ(upper_case("a"), "A");
  EXPECT_EQ(upper_case(std::string("\0k", 2)), std::string("\0K", 2));
  EXPECT_EQ(upper_case("\x84"), "\x84");
  // '`' and '{' are the neighbours of 'a' and 'z' in ASCII, so they catch a range test that is off
  // by one at either end.
  EXPECT_EQ(upper_case("az{`AZ09"), "AZ{`AZ09");
}

TEST(Clock, TicksAreQuantisedToTheTimerAndHundredthsRoundDown) {
  virt::VirtualOptions options;
  options.start_hundredths = 0;
  virt::VirtualMachine vm(options);
  EXPECT_EQ(vm->clock().clock_seconds(), 0.0f);
  std::vector<float> readings;
  for (int ms = 0; ms < 200; ++ms) {
    // The reading is taken before the idle that lets 1 ms pass, so readings[ms] is the clock after
    // exactly ms milliseconds.
    readings.push_back(vm->clock().clock_seconds());
    vm->clock().idle();
  }
  // 1 ms quanta: tick 1 starts at 54.925 ms, tick 2 at 109.85, tick 3 at 164.78.
  EXPECT_EQ(readings[54], 0.0f);
  EXPECT_EQ(readings[55], 0.05f);  // floor(6,553,600 / 1,193,180) = 5 hundredths
  EXPECT_EQ(readings[109], 0.05f);
  EXPECT_EQ(readings[110], 0.10f);  // floor(2 x 5.4925) = 10
  EXPECT_EQ(readings[165], 0.16f);  // floor(16.4776) = 16: not 3 x 0.05
}

TEST(Clock, JustBeforeMidnightAndAtMidnight) {
  virt::VirtualOptions options;
  options.start_hundredths = 8639999;  // 23:59:59.99
  virt::VirtualMachine vm(options);
  // Singles of this size lie 1/128 s apart, so 86,399.99 is held as its nearest neighbour, 86,399
  // + 127/128.
  EXPECT_EQ(vm->clock().clock_seconds(), 86399.9921875f);
  while (vm.host().tick() < 1) vm->clock().idle();
  EXPECT_EQ(vm->clock().clock_seconds(), 0.04f);  // 8,639,999 + 5 wraps past 8,640,000
}

// The target, 23:59:59.90 plus 0.5 s, is 0.40 s into the new day. Tick 9 adds 49 hundredths and
// reads 0.39, tick 10 adds 54 and reads 0.44. Comparing readings without allowing for the wrap
// would miss the target.
TEST(Clock, WaitsLastTheirLengthAcrossMidnight) {
  virt::VirtualOptions options;
  options.start_hundredths = 8639990;  // 23:59:59.90
  virt::VirtualMachine vm(options);
  wait_seconds(vm.machine(), 0.5f);
  // 0.5 s is 9.1 ticks: the wait ends at the first reading of tick 10, in the new day.
  EXPECT_EQ(vm.host().tick(), 10);
  EXPECT_LT(vm->clock().clock_seconds(), 1.0f);
}

// A wait can only end on a tick, so it overshoots by up to one. For 1.5 s, tick 27 has added
// floor(148.3) = 148 hundredths, still short, and tick 28 has added 153, so it ends there.
TEST(Clock, AWaitEndsAtTheFirstTickWhoseReadingReachesItsTarget) {
  const struct {
    std::int32_t start_hundredths;
    float d;
    std::int64_t end_tick;
  } cases[] = {
      {12 * 360000, 0.01f, 1},
      {12 * 360000, 0.5f, 10},   // tick 9 reads 12:00:00.49, tick 10 12:00:00.54
      {12 * 360000, 0.54f, 10},  // 43,200 + 0.54 as a single is the reading of tick 10 itself
      {0, 0.05f, 1},             // tick 1 reads 0.05, the target exactly
      {12 * 360000, 1.5f, 28},
      {12 * 360000, 3.0f, 55},
      {12 * 360000, 5.0f, 92},
  };
  for (const auto& c : cases) {
    // The leading :: is needed: inside quorvex, plain testing would find quorvex::testing instead
    // of GoogleTest's namespace.
    SCOPED_TRACE(::testing::Message() << c.start_hundredths << " + " << c.d);
    virt::VirtualOptions options;
    options.start_hundredths = c.start_hundredths;
    virt::VirtualMachine vm(options);
    wait_seconds(vm.machine(), c.d);
    EXPECT_EQ(vm.host().tick(), c.end_tick);
  }
}

TEST(Clock, FrameWaitEndsAtTheNextTick) {
  // The third start is 18:12:16, second 65,536, where the spacing of singles doubles to 1/128 s,
  // so adding 0.01 moves the target by little more than one step. The last start puts midnight
  // inside the first wait.
  const std::int32_t starts[] = {0, 12 * 360000, 18 * 360000 + 12 * 6000 + 1600, 8639999};
  for (std::int32_t start : starts) {
    virt::VirtualOptions options;
    options.start_hundredths = start;
    virt::VirtualMachine vm(options);
    for (int frame = 1; frame <= 30; ++frame) {
      wait_seconds(vm.machine(), 0.01f);
      ASSERT_EQ(vm.host().tick(), frame) << "start " << start;
    }
  }
}

TEST(VirtualHost, TheSameScriptGivesTheSameScreensBitForBit) {
  quorvex::testing::ScratchDir dir;
  const std::string script =
      "# two shots of a drawing that depends on keys and time\n"
      "3 key a\n"
      "5 shot one.raw\n"
      "9 key Right\n"
      "12 shot two.png\n"
      "20 close\n";
  std::vector<std::string> dumps;
  for (int run = 0; run < 2; ++run) {
    // Each run gets its own directory for its shots, so the second cannot overwrite the files it
    // is compared with.
    auto parsed = log::parse_script(script, dir.path() / std::to_string(run));
    ASSERT_EQ(parsed.error, "");
    std::filesystem::create_directories(dir.path() / std::to_string(run));
    virt::VirtualMachine vm({}, parsed.events);
    const int status = run_program(vm.machine(), [](Machine& m) {
      m.screen().set_graphics_mode();
      // The loop has no exit of its own; the close at tick 20 ends it.
      for (int x = 0;; ++x) {
        const KeyString k = m.keyboard().read_key();
        // The step count sets the column and colour, and the key's length times 50 the far end: 0
        // without a key, 50 for a one-byte key. A press arriving one step early or late therefore
        // changes the picture.
        m.screen().draw_line(static_cast<float>(x % 320), 0, static_cast<float>(x % 320),
                             static_cast<float>(k.size() * 50), static_cast<float>(x));
        wait_seconds(m, 0.01f);
      }
    });
    EXPECT_EQ(status, 0);  // closed
    std::string both;
    for (const char* name : {"one.raw", "two.png"}) {
      std::ifstream in(dir.path() / std::to_string(run) / name, std::ios::binary);
      both += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Two empty files would also compare equal, so the size shows that the raw shot really holds a
    // screen.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / std::to_string(run) / "one.raw"), 64768u);
    dumps.push_back(both);
  }
  EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(VirtualHost, ScriptErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 key Foo\n", "line 1: unknown key 'Foo'"},
      {"\n# fine\nx key a\n", "line 3: expected a tick number"},
      {"4 jump\n", "line 1: unknown command 'jump'"},
      {"4 shot\n", "line 1: shot needs a path"},
      // Found by fuzzing: a tick followed by blanks alone once cut the line past its end.
      {"1 key a\n20 \n", "line 2: expected a command"},
      {"20\t \t\r\n", "line 1: expected a command"},
  };
  for (const auto& c : cases) EXPECT_EQ(log::parse_script(c.text, ".").error, c.error);
  // "type ab" becomes three key events, a, b and a closing Enter, which puts "\r" at index 2. The
  // '#' key goes by the name Hash; the character itself begins a comment line in a script.
  const auto ok = log::parse_script("2 type ab\n3 key Hash\n", ".");
  ASSERT_EQ(ok.events.size(), 4u);
  EXPECT_EQ(ok.events[2].key, "\r");
  EXPECT_EQ(ok.events[3].key, "#");
}

TEST(VirtualHost, TheRunStopsAtTheStartOfTheLastTick) {
  virt::VirtualOptions options;
  options.max_ticks = 50;
  virt::VirtualMachine vm(options);
  const int status = run_program(vm.machine(), [](Machine& m) {
    // Two of these waits take at most 38 ticks and three at least 54, so tick 50 falls inside the
    // third: the limit cuts a wait short.
    for (;;) wait_seconds(m, 1.0f);
  });
  EXPECT_EQ(status, virt::kOutOfTicks);
  EXPECT_EQ(vm.host().tick(), 50);
}

TEST(FatalError, TheReportIsWrittenAtTheCursorAndEndsWithStatusOne) {
  virt::VirtualMachine vm;
  vm->text().locate(3, 1);
  const int status = run_program(vm.machine(), [](Machine&) { fatal_error("Overflow"); });
  EXPECT_EQ(status, 1);
  const std::string line = "Overflow in module QUORVEX  at address 0C1F:0110";
  EXPECT_EQ(vm.host().reports(), line + "\n");
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The report starts on the row below the cursor's: from row 3 it goes to row 4, which is index
    // 3 here. The factor 2 steps over the attribute byte stored beside each character.
    ASSERT_EQ(vm->video().text_byte((3 * 80 + i) * 2), static_cast<std::uint8_t>(line[i])) << i;
  }
  EXPECT_EQ(vm->text().state().row, 5);
}

TEST(FatalError, TheReportGoesOnTheGraphicsScreenWhenItShows) {
  virt::VirtualMachine vm;
  const int status = run_program(vm.machine(), [](Machine& m) {
    m.screen().set_graphics_mode();
    // The x of 40000 makes the screen call itself raise Overflow, so the error arises while
    // graphics mode is showing.
    m.screen().read_pixel(40000, 0);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(vm.host().reports().substr(0, 9), "Overflow ");
  // Row 2 of the 40-column grid holds the start of the report in colour 15 strokes.
  int strokes = 0;
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 320; ++x) strokes += vm->video().pixel(y * 320 + x) == 15;
  EXPECT_GT(strokes, 100);
}

TEST(FatalError, MemoryThatCannotBeHadIsOutOfMemory) {
  virt::VirtualMachine vm;
  const int status = run_program(vm.machine(), [](Machine&) { throw std::bad_alloc(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(vm.host().reports().substr(0, 14), "Out of memory ");
}

}  // namespace
}  // namespace quorvex

namespace quorvex {
namespace {

// Row r (from 1) of the text screen as characters, trailing blanks removed.
std::string text_row(const Machine& m, int r) {
  // A row of blanks comes back empty: find_last_not_of returns npos, and npos + 1 wraps to 0, so
  // the erase removes everything.
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(m.video().text_byte(((r - 1) * 80 + c) * 2));
  return s.erase(s.find_last_not_of(' ') + 1);
}

virt::VirtualOptions interactive_options() {
  virt::VirtualOptions options;
  options.interactive = true;
  return options;
}

// The order tested is pause, empty the queue, then wait for a press. Were the queue emptied before
// the pause, y would survive it and be read ahead of z.
TEST(FatalError, OnAnInteractiveHostTheReportAsksForANewKeyAfterEmptyingTheQueue) {
  virt::VirtualMachine vm(interactive_options());
  vm.host().press(1, "x");   // queued before the error
  vm.host().press(5, "y");   // during the pause: emptied with the queue, as a key on its way
  vm.host().press(30, "z");  // the new key that ends the report
  KeyString queued_at_end;
  const int status = run_program(vm.machine(), [](Machine& m) {
    wait_seconds(m, 0.1f);  // to tick 2
    fatal_error("Overflow");
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(vm.host().tick(), 30);
  EXPECT_EQ(text_row(vm.machine(), 2), "Overflow in module QUORVEX  at address 0C1F:0110");
  EXPECT_EQ(text_row(vm.machine(), 3), "");
  EXPECT_EQ(text_row(vm.machine(), 4), "Hit any key to return to system");
  EXPECT_EQ(vm->text().state().row, 5);
  EXPECT_EQ(vm->keyboard().read_key(), "z");  // the key that ended the wait stays; x and y are gone
  EXPECT_EQ(vm->keyboard().read_key(), "");
}

TEST(FatalError, AKeyDuringThePauseDoesNotEndTheReport) {
  virt::VirtualOptions options = interactive_options();
  // With no later key to end the report, this limit is what stops the run. The status must still
  // be the error's 1 and not kOutOfTicks.
  options.max_ticks = 200;
  virt::VirtualMachine vm(options);
  vm.host().press(4, "y");
  const int status = run_program(vm.machine(), [](Machine&) { fatal_error("Overflow"); });
  // Nothing after the pause: the report waits until the run's last tick; the error decides.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(vm.host().tick(), 200);
}

TEST(FatalError, TheVirtualHostByDefaultReportsWithoutWaiting) {
  virt::VirtualMachine vm;
  vm.host().press(30, "z");
  EXPECT_EQ(run_program(vm.machine(), [](Machine&) { fatal_error("Overflow"); }), 1);
  EXPECT_EQ(vm.host().tick(), 0);
  EXPECT_EQ(text_row(vm.machine(), 4), "");
}

// A host whose console cannot take the report: its memory ran out too.
class OutOfMemoryConsoleHost final : public Host {
 public:
  void attach(VideoMemory&, KeyboardQueue&) override {}
  // Time stands still on this host and idle does nothing, so the test must not reach a timed wait.
  std::int32_t time_of_day_hundredths() override { return 4500000; }
  void idle() override {}
  void wait_for_press(std::uint64_t) override {}
  void report(std::string_view) override { throw std::bad_alloc(); }
};

TEST(FatalError, MemoryRunningOutAgainWhileReportingOutOfMemoryStillEndsWithStatusOne) {
  // The host is declared before the machine built on it, and so is destroyed after it.
  OutOfMemoryConsoleHost host;
  Machine machine(host);
  const int status = run_program(machine, [](Machine&) { throw std::bad_alloc(); });
  EXPECT_EQ(status, 1);
  // The screen has the report: it was written first, without asking for memory.
  EXPECT_EQ(text_row(machine, 2), fatal_report_text("Out of memory"));
}

TEST(FatalError, TheReportLineIsMadeWithoutMemoryAndCutsAnOverlongMessage) {
  EXPECT_EQ(FatalReportLine("Out of memory").text(),
            "Out of memory in module QUORVEX  at address 0C1F:0120");
  const std::string long_message(300, 'm');
  // The line is a named object because the view taken from it below must not outlive it.
  const FatalReportLine line(long_message);
  const std::string_view cut = line.text();
  EXPECT_LT(cut.size(), 128u);
  // The last 41 characters are one 'm' and the complete ending, so it is the message that gets
  // cut, never the module and address. The address varies with the message: 0120 for "Out of
  // memory", 01A0 here.
  EXPECT_EQ(cut.substr(cut.size() - 41), "m in module QUORVEX  at address 0C1F:01A0");
}

TEST(EndWithMessage, TheMessageIsPrintedToldToTheConsoleAndEndsWithStatusOne) {
  virt::VirtualMachine vm;
  vm.host().press(30, "z");
  const int status = run_program(vm.machine(), [](Machine& m) {
    // The message goes on the cursor's own row, 5, unlike a fatal report, which starts one row
    // lower.
    m.text().locate(5, 1);
    m.report().end_with_message("Not a picture");
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text_row(vm.machine(), 5), "Not a picture");
  EXPECT_EQ(vm.host().reports(), "Not a picture\n");
  EXPECT_EQ(vm.host().tick(), 0);  // the virtual host does not wait by default
}

TEST(EndWithMessage, AnInteractiveHostKeepsTheMessageUntilANewKey) {
  virt::VirtualMachine vm(interactive_options());
  vm.host().press(30, "z");
  EXPECT_EQ(
      run_program(vm.machine(), [](Machine& m) { m.report().end_with_message("Not a picture"); }),
      1);
  EXPECT_EQ(vm.host().tick(), 30);
}

// A close normally ends a run with status 0. Here the program has already failed and is only
// holding its message, so the close ends the hold at tick 20 and the 1 stands.
TEST(EndWithMessage, ClosingTheWindowWhileTheMessageIsHeldKeepsStatusOne) {
  virt::VirtualMachine vm(interactive_options());
  log::ScriptEvent close;
  close.tick = 20;
  close.kind = log::ScriptEvent::Kind::close;
  vm.host().add_event(close);
  EXPECT_FALSE(vm->program_over());
  EXPECT_EQ(
      run_program(vm.machine(), [](Machine& m) { m.report().end_with_message("Not a picture"); }),
      1);
  EXPECT_EQ(vm.host().tick(), 20);
  EXPECT_TRUE(vm->program_over());
}

TEST(EndWithMessage, AnOrdinaryEndIsNotHeld) {
  virt::VirtualMachine vm(interactive_options());
  vm.host().press(30, "z");
  // The status is 1 as with a message, yet the tick stays 0: the hold belongs to the message, not
  // to a non-zero status.
  EXPECT_EQ(run_program(vm.machine(), [](Machine&) { end_program(1); }), 1);
  EXPECT_EQ(vm.host().tick(), 0);
}

}  // namespace
}  // namespace quorvex
