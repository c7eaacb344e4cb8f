// The settings a player asked to keep: the file's lines as the command line spells them, the
// command line over them, a broken file named by its line and left out, --remember and
// --forget.

#include "hosts/common/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using quorvex::testing::read_file;
using quorvex::testing::ScratchDir;

// Follows a kept setting from the file to the program and back, comparing whole messages.
// read_settings turns lines into settings with their line numbers, use_settings lays the command
// line over them and hands what remains to the program's handlers, and settle_settings writes or
// removes the file afterwards. FakeProgram stands in for the program and records what it was
// given, while start joins the two steps in the order they need. All of them share the two option
// tables here, and each test that needs files works in a scratch folder of its own.
constexpr std::string_view kValued[] = {"--renderer", "--keys", "--record"};
// --record is missing here though it takes a value, so a file naming it is refused. The true lets
// --keys stand more than once, told apart by what comes before the '=': "1=Q,E" and "2=J,L" live
// together, but a second "1=" is a duplicate.
constexpr KeptOption kKept[] = {{"--fullscreen"}, {"--renderer"}, {"--keys", true}};

std::string texts(const std::vector<Setting>& settings) {
  std::string out;
  for (const Setting& s : settings)
    out += s.text() + (s.line ? "@" + std::to_string(s.line) : "") + ";";
  return out;
}

TEST(SettingsFile, ReadsOneOptionALineAsTheCommandLineSpellsIt) {
  ScratchDir dir;
  const fs::path file = dir.write("settings",
                                  "# comment\n"
                                  "\n"
                                  "  --fullscreen  \r\n"
                                  "--keys 1=Right Shift,Keypad 4\n"
                                  "\t--renderer=surface \n"
                                  "--keys   2=J,L");
  const SettingsFile read = read_settings(file, kValued, kKept);
  EXPECT_EQ(read.error, "");
  EXPECT_TRUE(read.found);
  EXPECT_EQ(texts(read.settings),
            "--fullscreen@3;--keys 1=Right Shift,Keypad 4@4;--renderer surface@5;--keys 2=J,L@6;");
  // words gives the name and the whole value as two words, as a shell would pass a quoted
  // argument, and does not split at the value's own blanks.
  EXPECT_EQ(read.settings[1].words(),
            (std::vector<std::string>{"--keys", "1=Right Shift,Keypad 4"}));
  // No file is no fault, and nothing.
  const SettingsFile none = read_settings(dir.path() / "none", kValued, kKept);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.settings.empty());
}

TEST(SettingsFile, ABrokenFileIsNamedWithItsLineAndTheReasonAndGivesNothing) {
  struct Case {
    // A std::string rather than a char pointer, so that the last case can hold a zero byte: its
    // count of 16 takes in the "pu" and line break after it.
    std::string bytes;
    std::string error;  // after "PATH "
  };
  const Case cases[] = {
      {"--fullscreen\n--host 24601\n",
       "line 2: '--host' is not an option the settings keep (those are --fullscreen, "
       "--renderer, --keys)"},
      {"--record /tmp\n",
       "line 1: '--record' is not an option the settings keep (those are "
       "--fullscreen, --renderer, --keys)"},
      {"fullscreen\n",
       "line 1: 'fullscreen' is not an option the settings keep (those are "
       "--fullscreen, --renderer, --keys)"},
      {"--fullscreen yes\n", "line 1: --fullscreen takes no value"},
      {"--fullscreen=\n", "line 1: --fullscreen takes no value"},
      {"# kept\n--renderer\n", "line 2: --renderer needs a value"},
      {"--renderer   \n", "line 1: --renderer needs a value"},
      {"--renderer gpu\n--fullscreen\n--renderer surface\n",
       "line 3: --renderer is given on line 1 already"},
      {"--keys 1=Q,E\n--keys 2=J,L\n--keys 1=A,D\n", "line 3: --keys is given on line 1 already"},
      {"--fullscreen\n--renderer g\x01pu\n", "line 2: it holds a control character"},
      {std::string("--renderer g\0pu\n", 16), "line 1: it holds a control character"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const fs::path file = dir.write("settings", c.bytes);
    const SettingsFile read = read_settings(file, kValued, kKept);
    EXPECT_EQ(read.error, file.string() + " " + c.error) << c.bytes;
    EXPECT_TRUE(read.settings.empty()) << c.bytes;
  }
}

TEST(SettingsFile, OneThatCannotBeReadIsNamedWithTheReason) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "a directory");
  // A plain file, so that the last case, which looks for "settings" beneath it, fails on the path
  // itself.
  dir.write("a file", "--fullscreen\n");
  const fs::path pipe = dir.path() / "a pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // 71680 bytes against a limit of 65536. Being all '#', it would read as one long comment, so
  // only its size can be at fault.
  const fs::path large = dir.write("large", std::string(70 * 1024, '#'));
  const std::pair<fs::path, std::string> cases[] = {
      {dir.path() / "a directory", "it is a directory"},
      {pipe, "it is not a file but a device or a pipe"},  // and no wait for a writer
      {large, "larger than 64 KiB, which no settings file is"},
      {dir.path() / "a file" / "settings", "Not a directory"},
  };
  for (const auto& [path, why] : cases) {
    const SettingsFile read = read_settings(path, kValued, kKept);
    EXPECT_EQ(read.error, "cannot read " + path.string() + ": " + why);
    // found stays true when reading fails, which tells these cases from a missing file, where
    // found is false and there is no error.
    EXPECT_TRUE(read.found) << path;
  }
}

// A program's handlers as a test sees them: a value "bad" is refused alone, a setting named
// in `clashes` cannot go with the command line, "--renderer none" has no use here.
struct FakeProgram {
  // The texts of the settings taken, in the order apply was called.
  std::vector<std::string> applied;
  // Compared with a setting's whole text, so "--keys 1=Q,E" does not touch "--keys 2=J,L".
  std::vector<std::string> clashes;
  // apply holds a pointer to this object, so the object must outlive the handlers made from it.
  SettingsHandlers handlers() {
    return {.check =
                [](const Setting& s) {
                  // An empty string accepts the setting; anything else is the reason for refusing
                  // it.
                  return s.value == "bad" ? s.name + " takes good values, not bad" : "";
                },
            .apply = [this](const Setting& s) -> SettingUse {
              // The true marks a reason that is mentioned only with --verbose. The clash below
              // leaves it out and is said on every start.
              if (s.text() == "--renderer none") return {"no use here", true};
              for (const std::string& c : clashes) {
                if (s.text() == c) return {"it clashes"};
              }
              // Reached only when neither return above was taken, so applied never lists a setting
              // that was turned down.
              applied.push_back(s.text());
              return {};
            }};
  }
};

TEST(UseSettings, TheCommandLineGoesOverTheFileAndVerboseSaysWhatCameFromIt) {
  ScratchDir dir;
  const fs::path file =
      dir.write("settings", "--fullscreen\n--renderer gpu\n--keys 1=Q,E\n--keys 2=J,L\n");
  const std::vector<Setting> given = {{"--keys", "2=U,O"}, {"--renderer", "surface"}};
  FakeProgram program;
  program.clashes = {"--keys 1=Q,E"};
  const SettingsUsed quiet = use_settings(file, kValued, kKept, given, {}, program.handlers());
  EXPECT_EQ(program.applied, (std::vector<std::string>{"--fullscreen"}));
  // A clash is said unasked; what the command line replaced is not.
  EXPECT_EQ(quiet.said, (std::vector<std::string>{file.string() +
                                                  " line 3: --keys 1=Q,E not used: it clashes"}));
  EXPECT_EQ(quiet.refusal, "");
  // from_file keeps all four lines as read, including the two replaced and the one that clashed.
  EXPECT_EQ(texts(quiet.from_file),
            "--fullscreen@1;--renderer gpu@2;--keys 1=Q,E@3;--keys 2=J,L@4;");

  FakeProgram again;
  const SettingsUsed verbose =
      use_settings(file, kValued, kKept, given, {.verbose = true}, again.handlers());
  EXPECT_EQ(again.applied, (std::vector<std::string>{"--fullscreen", "--keys 1=Q,E"}));
  const std::string at = file.string() + " line ";
  EXPECT_EQ(verbose.said,
            (std::vector<std::string>{
                at + "1: --fullscreen",
                at + "2: --renderer gpu not used: the command line gives --renderer surface",
                at + "3: --keys 1=Q,E",
                at + "4: --keys 2=J,L not used: the command line gives "
                     "--keys 2=U,O"}));
}

TEST(UseSettings, AFileWithALineTheProgramRefusesAppliesNothingAndIsNotReplaced) {
  ScratchDir dir;
  // One good line, one without a use and one refused, in that order: the refusal comes last, after
  // lines that could already have been applied.
  const fs::path file = dir.write("settings", "--fullscreen\n--renderer none\n--keys bad\n");
  FakeProgram program;
  const SettingsUsed used = use_settings(file, kValued, kKept, {}, {}, program.handlers());
  EXPECT_TRUE(program.applied.empty());
  EXPECT_TRUE(used.from_file.empty());
  // Without --remember a bad line is only said, not a refusal: the start goes on without the file.
  EXPECT_EQ(used.refusal, "");
  EXPECT_EQ(used.said, (std::vector<std::string>{
                           file.string() + " line 3: --keys takes good values, not bad; starting "
                                           "without the settings file"}));
  // --remember would lose the player's other lines: it refuses, and the file stays.
  const std::vector<Setting> given = {{"--renderer", "gpu"}};
  const SettingsUsed remember =
      use_settings(file, kValued, kKept, given, {.remember = true}, program.handlers());
  EXPECT_EQ(remember.refusal, file.string() +
                                  " line 3: --keys takes good values, not bad; --remember does not "
                                  "replace it: mend it, or give --forget too to start afresh");
  // The same program served both calls, so this covers the --remember attempt as well.
  EXPECT_TRUE(program.applied.empty());
  // A setting with no use at this start is said only with --verbose, and is no fault.
  const fs::path other = dir.write("other", "--renderer none\n");
  EXPECT_TRUE(use_settings(other, kValued, kKept, {}, {}, program.handlers()).said.empty());
  EXPECT_EQ(use_settings(other, kValued, kKept, {}, {.verbose = true}, program.handlers()).said,
            (std::vector<std::string>{other.string() +
                                      " line 1: --renderer none not used: no use here"}));
}

TEST(UseSettings, WithoutAFileNothingChanges) {
  ScratchDir dir;
  const fs::path file = dir.path() / "quorvex" / "settings";
  FakeProgram program;
  EXPECT_TRUE(use_settings(file, kValued, kKept, {}, {}, program.handlers()).said.empty());
  EXPECT_TRUE(
      use_settings(file, kValued, kKept, {}, {.verbose = true}, program.handlers()).said.empty());
  EXPECT_TRUE(program.applied.empty());
  // Looking for the file must not create its folder either.
  EXPECT_FALSE(fs::exists(dir.path() / "quorvex"));
  // Without a place for the file, --remember cannot be done; a plain start does not mind.
  EXPECT_EQ(use_settings({}, kValued, kKept, {}, {.remember = true}, program.handlers()).refusal,
            "cannot keep the settings: neither XDG_CONFIG_HOME nor HOME is set");
  EXPECT_TRUE(
      use_settings({}, kValued, kKept, {}, {.verbose = true}, program.handlers()).said.empty());
}

// use_settings then settle_settings, as a start does: what was said, or the refusal.
std::vector<std::string> start(const fs::path& file, const std::vector<Setting>& given,
                               const SettingsRequest& request) {
  // A new program for each call, so that nothing carries over between starts except the file.
  FakeProgram program;
  const SettingsUsed used = use_settings(file, kValued, kKept, given, request, program.handlers());
  // A refusal here ends the start before settle_settings can write or remove anything.
  if (!used.refusal.empty()) return {"refused: " + used.refusal};
  std::string refusal;
  std::vector<std::string> said =
      settle_settings(file, used, given, kKept, request, "quorvex", refusal);
  // The refusal goes after whatever was said before it, so a test sees both and their order.
  if (!refusal.empty()) said.push_back("refused: " + refusal);
  return said;
}

TEST(RememberAndForget, RememberKeepsTheFilesSettingsUnderTheCommandLinesAndForgetRemovesThem) {
  ScratchDir dir;
  // Neither "config" nor "quorvex" exists yet, so the first --remember has to create both folders.
  const fs::path file = dir.path() / "config" / "quorvex" / "settings";
  const std::vector<Setting> first = {
      {"--keys", "1=Right Shift,Keypad 4"}, {"--renderer", "gpu"}, {"--renderer", "surface"}};
  // --renderer is given twice and the later one is kept: surface, not gpu.
  EXPECT_EQ(start(file, first, {.remember = true}),
            (std::vector<std::string>{"kept in " + file.string() +
                                      ": --keys 1=Right Shift,Keypad 4, --renderer surface"}));
  EXPECT_EQ(read_file(file),
            "# Settings kept by quorvex --remember, one option a line as on the command line,\n"
            "# which goes over them. quorvex --forget removes this file.\n"
            "--keys 1=Right Shift,Keypad 4\n--renderer surface\n");
  // A later --remember keeps what it does not replace: player 1's keys stay, player 2's come.
  start(file, {{"--fullscreen"}, {"--keys", "2=J,L"}, {"--renderer", "gpu"}}, {.remember = true});
  EXPECT_EQ(texts(read_settings(file, kValued, kKept).settings),
            "--keys 1=Right Shift,Keypad 4@3;--renderer gpu@4;--fullscreen@5;--keys 2=J,L@6;");
  // A start without --remember writes nothing.
  const auto before = fs::last_write_time(file);
  EXPECT_TRUE(start(file, {{"--renderer", "auto"}}, {}).empty());
  EXPECT_EQ(fs::last_write_time(file), before);
  // --forget with --remember keeps only this start's.
  EXPECT_EQ(start(file, {{"--fullscreen"}}, {.remember = true, .forget = true}),
            (std::vector<std::string>{"forgot the settings in " + file.string(),
                                      "kept in " + file.string() + ": --fullscreen"}));
  // The earlier keys and renderer are gone, because --forget takes effect before --remember
  // gathers what to keep.
  EXPECT_EQ(texts(read_settings(file, kValued, kKept).settings), "--fullscreen@3;");
  EXPECT_EQ(start(file, {}, {.forget = true}),
            (std::vector<std::string>{"forgot the settings in " + file.string()}));
  EXPECT_FALSE(fs::exists(file));
  // Forgetting twice is no fault: the second start says there was nothing and is not refused.
  EXPECT_EQ(start(file, {}, {.forget = true}),
            (std::vector<std::string>{"no settings were kept in " + file.string()}));
  EXPECT_EQ(start(file, {}, {.remember = true}),
            (std::vector<std::string>{
                "nothing to keep: --remember keeps --fullscreen, --renderer, --keys"}));
  // With nothing to keep, not even a file holding the heading alone is written.
  EXPECT_FALSE(fs::exists(file));
}

TEST(RememberAndForget, WhatCannotBeWrittenOrRemovedIsRefused) {
  ScratchDir dir;
  // A file where the folder would be: a start would be refused on reading it first.
  dir.write("file", "");
  const fs::path under_a_file = dir.path() / "file" / "quorvex" / "settings";
  const std::vector<Setting> settings = {{"--fullscreen"}};
  EXPECT_EQ(write_settings(under_a_file, settings, "quorvex"),
            "cannot write " + under_a_file.string() + ": Not a directory");
  fs::create_directories(dir.path() / "settings");
  // Reading this path would fail as well, since it is a directory, but with --forget the only
  // thing reported is that it cannot be removed.
  EXPECT_EQ(start(dir.path() / "settings", {}, {.forget = true}),
            (std::vector<std::string>{"refused: cannot remove " +
                                      (dir.path() / "settings").string() + ": Is a directory"}));
  // One line cannot hold a line break, and blanks at its ends are not part of it.
  const fs::path file = dir.path() / "settings2";
  // Neither value here would come back as given: "a\nb" would be read as two lines, and "gpu "
  // would lose its blank when the line is trimmed.
  EXPECT_EQ(start(file, {{"--renderer", "a\nb"}}, {.remember = true}),
            (std::vector<std::string>{"refused: cannot keep --renderer: its value holds a line "
                                      "break"}));
  EXPECT_EQ(start(file, {{"--renderer", "gpu "}}, {.remember = true}),
            (std::vector<std::string>{"refused: cannot keep --renderer 'gpu ': a value that "
                                      "begins or ends with a blank is not kept"}));
  // Both refusals come without leaving a file behind, not even a partly written one.
  EXPECT_FALSE(fs::exists(file));
}

// Sets or removes an environment variable for a test's length.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string before the change below, since setenv and unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // No value removes the variable, while an empty string sets it to nothing. The cases below
    // need both.
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  // An empty old_ means the variable was not set before, so it is removed rather than left as an
  // empty string.
  ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  // A copy would restore the variable a second time, perhaps after another object had set it.
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsPath, XdgConfigHomeElseDotConfigInTheHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string path;
  };
  // An empty variable counts as unset: "" for XDG_CONFIG_HOME falls back to HOME, and "" for HOME
  // leaves no place at all. The empty path that results is what use_settings was given above when
  // it refused --remember.
  const Case cases[] = {
      {"/x/config", "/home/p", "/x/config/quorvex/settings"},
      {std::nullopt, "/home/p", "/home/p/.config/quorvex/settings"},
      {"", "/home/p", "/home/p/.config/quorvex/settings"},
      // A relative XDG_CONFIG_HOME is to be ignored.
      {"config", "/home/p", "/home/p/.config/quorvex/settings"},
      {"/x/config", std::nullopt, "/x/config/quorvex/settings"},
      {std::nullopt, "", ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so both variables are put back at the end of each case, before the
    // next one saves and sets them again.
    EnvironmentVariable xdg("XDG_CONFIG_HOME", c.xdg);
    EnvironmentVariable home("HOME", c.home);
    EXPECT_EQ(settings_path("quorvex").string(), c.path)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quorvex
