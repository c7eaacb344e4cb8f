// Closing the real window at any moment a player can reach, and the signals a terminal or a
// session manager sends: the program ends at once, in order, with its usual status and no
// words of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/sdl/case_names.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;

// A close is answered within this, however busy the game's thread was.
constexpr auto kEndLimit = 500ms;

bool showing(WindowGame& game, int colour, const char* what) {
  return game.wait_for([colour](const GameScreen& s) { return s.shows(colour); }, what).has_value();
}

// The chain stops at the first step that fails, so no key is typed into a screen that was not
// expected.
bool reach_level_menu(WindowGame& game) {
  return game.reach_main_menu() && game.type({"Return"}) &&
         game.wait_for(level_menu_showing, "the level menu");
}

// A screen with the crash box is refused, so that the close falls into play and not into the wait
// after a crash.
bool reach_round(WindowGame& game) {
  return reach_level_menu(game) && game.type({"Return"}) &&
         game.wait_for(
             [](const GameScreen& s) { return both_worms_moving(s) && !crash_box_showing(s); },
             "both worms moving");
}

bool reach_closing_picture(WindowGame& game) {
  return game.reach_main_menu() && game.type({"Up", "Return"}) &&
         showing(game, testing::closing_colour, "the closing picture");
}

// Until stderr holds the text: the report is told there as it goes on the screen.
bool reported(WindowGame& game, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // A program that has ended stops the loop before another look, so true also means that it was
  // running just before the text was found.
  while (std::chrono::steady_clock::now() < deadline && game.process().running()) {
    if (game.error_output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  // This records the failure with the text seen so far but does not leave the test; the caller's
  // ASSERT_TRUE does that on the false returned.
  ADD_FAILURE() << "no report holding \"" << text << "\"; stderr: " << game.error_output();
  return false;
}

// Worm 1 starts two pixels from the left border, heading for it: it crashes in every round,
// and the match is over after three, in about five seconds.
testing::FixtureOptions quick_crashes() {
  testing::FixtureOptions data = long_duel();
  // From x = 2 the first frame moves to x = 1, still inside the field, and the second to x = 0,
  // which is the border.
  data.levels[0].start_x1 = 2;
  return data;
}

// One moment to close the window at: reach drives a fresh game there and says whether it arrived,
// and status is the exit status expected after the close.
struct ClosingCase {
  const char* what;
  GameOptions options;
  std::function<bool(WindowGame&)> reach;
  int status = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the phase's words instead of the
// object's bytes.
void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.what; }

// Leaves status at 0; a case that ends otherwise sets it afterwards.
ClosingCase phase(const char* what, std::function<bool(WindowGame&)> reach,
                  GameOptions options = {}) {
  return {what, std::move(options), std::move(reach)};
}

// Called while the tests are being registered, so it only describes the cases. No game starts
// until a test calls reach.
std::vector<ClosingCase> closing_cases() {
  GameOptions no_level_picture;
  no_level_picture.data.leave_out = {"field.zpk"};
  GameOptions broken_level_picture;
  // The file exists but holds no picture, which leads to the loader's message; the missing file
  // above leads to the fatal error report.
  broken_level_picture.spoil = [](const std::filesystem::path& dir) {
    std::ofstream(dir / "field.zpk", std::ios::binary) << "not a picture at all";
  };
  GameOptions paced_melts;
  paced_melts.melt_rate = "50";  // the loading picture's 350 steps take seven seconds
  GameOptions long_closing_melt;
  long_closing_melt.melt_rate = "400";  // the last melt's 2,500 steps take six seconds

  std::vector<ClosingCase> cases = {
      phase("the start-up text", [](WindowGame& g) { return g.wait_for_window(); }),
      phase("the settling wait",
            [](WindowGame& g) {
              // The case before is content with a window; this one waits until text is on it.
              return g
                  .wait_for([](const GameScreen& s) { return s.shows_text(); }, "the start-up text")
                  .has_value();
            }),
      phase(
          "the melt of the loading picture",
          [](WindowGame& g) {
            if (!showing(g, testing::loading_colour, "the loading picture")) return false;
            // One second at 50 steps a second is about 50 of the 350 steps, so the second look
            // still falls well inside the melt.
            std::this_thread::sleep_for(1s);
            const auto s = g.look();
            return s && s->shows(testing::loading_colour);
          },
          paced_melts),
      phase("the logo", [](WindowGame& g) { return showing(g, testing::logo_colour, "the logo"); }),
      phase("the main menu", [](WindowGame& g) { return g.reach_main_menu().has_value(); }),
      phase("the instructions",
            [](WindowGame& g) {
              return g.reach_main_menu() && g.type({"Down", "Return"}) &&
                     showing(g, testing::help_colour, "the help picture");
            }),
      phase("the level menu", reach_level_menu),
      phase("a round", reach_round, {.data = long_duel()}),
      phase("a crash wait",
            [](WindowGame& g) {
              return reach_level_menu(g) && g.type({"Return"}) &&
                     g.wait_for(crash_box_showing, "the crash box");
            },
            {.data = quick_crashes()}),
      phase("the game-over wait",
            [](WindowGame& g) {
              // Three rounds take about five seconds, so 15 leave room for a slow machine.
              return reach_level_menu(g) && g.type({"Return"}) &&
                     g.wait_for(game_over_box_showing, "the game-over box", 15s);
            },
            {.data = quick_crashes()}),
      phase("the five seconds of leaving", reach_closing_picture),
      phase("the wait for a key after leaving's five seconds",
            [](WindowGame& g) {
              if (!reach_closing_picture(g)) return false;
              // Half a second past the five, with no key typed: the picture must still be there,
              // as only a key takes it away.
              std::this_thread::sleep_for(5500ms);
              const auto s = g.look();
              return s && s->shows(testing::closing_colour);
            }),
      phase(
          "the last melt",
          [](WindowGame& g) {
            if (!reach_closing_picture(g)) return false;
            // The key has to come after the five seconds. The 1.5 seconds that follow are about
            // 600 of the 2,500 steps, which leaves more than four seconds of melt for the close.
            std::this_thread::sleep_for(5300ms);
            if (!g.type({"space"})) return false;
            std::this_thread::sleep_for(1500ms);
            return g.process().running();
          },
          long_closing_melt),
  };
  // The game cannot show its level: the report of the fault waits for a key, and so does
  // the picture loader's message; their status stays 1.
  ClosingCase report = phase(
      "the fatal error report's wait",
      [](WindowGame& g) {
        // The text on stderr shows that the report is up, so the pause below is counted from
        // there.
        if (!reach_level_menu(g) || !g.type({"Return"}) || !reported(g, "File not found"))
          return false;
        // Past the short pause that keeps a key already on its way from dismissing it.
        std::this_thread::sleep_for(700ms);
        return g.process().running();
      },
      no_level_picture);
  report.status = 1;
  cases.push_back(report);
  ClosingCase message = phase(
      "the picture loader's message",
      [](WindowGame& g) {
        if (!reach_level_menu(g) || !g.type({"Return"})) return false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Any text counts as the message here, unlike in reported(), which looks for given words.
        while (g.error_output().empty() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(200ms);
        // The loop also ends at its deadline, so stderr is checked again. The program must still
        // run, or there would be nothing to close.
        return !g.error_output().empty() && g.process().running();
      },
      broken_level_picture);
  message.status = 1;
  cases.push_back(message);
  return cases;
}

class ClosingTheWindow : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingTheWindow, EndsTheProgramAtOnceWithItsStatusAndNoWords) {
  const ClosingCase& c = GetParam();
  WindowGame game(c.options);
  ASSERT_TRUE(c.reach(game)) << "did not reach " << c.what;
  // Taken before the close, so that a report already on stderr is not held against it; only words
  // added later fail the test.
  const std::string said = game.error_output();
  if (c.status == 0) {
    ASSERT_EQ(said, "") << "before the close";
  }
  const Ending end = game.close_window();
  // Must be an ASSERT, as the status is dereferenced below and is empty when the program has not
  // ended.
  ASSERT_TRUE(end.status) << "still running " << end.after.count() << " ms after the close";
  // Puts the measured time into the test report, for passing runs too.
  RecordProperty("milliseconds_to_end", static_cast<int>(end.after.count()));
  EXPECT_EQ(*end.status, c.status);
  EXPECT_LE(end.after, kEndLimit);
  EXPECT_EQ(game.error_output(), said) << "after the close";
}

INSTANTIATE_TEST_SUITE_P(AtEveryPhase, ClosingTheWindow, ::testing::ValuesIn(closing_cases()),
                         sdl::CaseName());

struct SignalCase {
  const char* what;
  int number;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.what; }

class SignalToTheGame : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalToTheGame, EndsItAsTheCloseDoes) {
  // A long duel keeps the round from ending by itself before the signal arrives.
  WindowGame game({.data = long_duel()});
  ASSERT_TRUE(reach_round(game));
  const Ending end = game.signal(GetParam().number);
  ASSERT_TRUE(end.status) << "still running " << end.after.count() << " ms after the signal";
  RecordProperty("milliseconds_to_end", static_cast<int>(end.after.count()));
  // Left to its default action, SIGINT would give 130 and SIGTERM 143 in ChildProcess's terms, so
  // 0 shows that the game took the signal and ended by itself.
  EXPECT_EQ(*end.status, 0);
  EXPECT_LE(end.after, kEndLimit);
  // No earlier text is set aside here: stderr has to be empty for the whole run, from the start to
  // the end.
  EXPECT_EQ(game.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(InARound, SignalToTheGame,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM}),
                         sdl::CaseName());

}  // namespace
}  // namespace quorvex::xwin
