// Both programs' command lines as GNU-style programs take them, and their standard output:
// what was lost there is never reported as success.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/common/command_line.h"
#include "hosts/common/computer_options.h"
#include "test_pictures.h"
#include "test_support.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using quorvex::testing::run_binary;
using quorvex::testing::ScratchDir;

constexpr std::string_view kValued[] = {"--dir", "--scale"};
constexpr std::string_view kFlags[] = {"--check", "--help"};

struct SplitCase {
  std::vector<std::string> args;
  std::vector<std::string> words;
  std::string error;
};

TEST(SplitOptionValues, TakesNameEqualsValueAsTwoWordsAndLeavesEverythingElse) {
  const SplitCase cases[] = {
      {{"--dir=a", "--scale=2"}, {"--dir", "a", "--scale", "2"}, ""},
      // Only the first '=' divides; an empty value is a value.
      {{"--dir=a=b", "--scale="}, {"--dir", "a=b", "--scale", ""}, ""},
      // The word after an option that takes a value is its value, whatever it looks like.
      {{"--dir", "--scale=2"}, {"--dir", "--scale=2"}, ""},
      {{"--dir", "x", "--scale=3"}, {"--dir", "x", "--scale", "3"}, ""},
      // Unknown options and plain words are the program's to refuse or take.
      {{"--frob=1", "file=name", "-s=2"}, {"--frob=1", "file=name", "-s=2"}, ""},
      {{"--check=yes"}, {}, "--check takes no value"},
      {{"--help=me"}, {}, "--help takes no value"},
  };
  for (const SplitCase& c : cases) {
    const OptionWords split = split_option_values(c.args, kValued, kFlags);
    EXPECT_EQ(split.error, c.error) << c.args.front();
    if (c.error.empty()) {
      EXPECT_EQ(split.words, c.words) << c.args.front();
    }
  }
}

struct LostCase {
  const char* binary;
  std::string args;  // a shell word list, redirections included
  std::string err;   // all of standard error
};

const std::string kTool = QUORVEX_TOOL_PATH;
const std::string kGame = QUORVEX_GAME_PATH;
const std::string kDataDir = QUORVEX_DATA_DIR;

// A table the reader takes, whose JSON goes to standard output.
constexpr std::string_view kTable = "1\r\nfield.zpk,20,50,20,150\r\n7,7,40,44,Duel\r\n";

TEST(StandardOutput, OutputThatNeverArrivedEndsWithStatusOneAndTheReason) {
  const std::string full = ": cannot write the standard output: No space left on device\n";
  const std::string closed = ": cannot write the standard output: Bad file descriptor\n";
  const LostCase cases[] = {
      {"tool", "levels t.lev > /dev/full", "quorvex-tool levels" + full},
      {"tool", "levels t.lev >&-", "quorvex-tool levels" + closed},
      // The run ends on the start-up text, which it prints.
      {"tool", "run --max-ticks 3 > /dev/full",
       "quorvex-tool run: the tick limit of 3 ticks was reached\nquorvex-tool run" + full},
      {"tool", "run --max-ticks 3 >&-",
       "quorvex-tool run: the tick limit of 3 ticks was reached\nquorvex-tool run" + closed},
      {"tool", "--help > /dev/full", "quorvex-tool" + full},
      {"tool", "--version >&-", "quorvex-tool" + closed},
      {"tool", "levels --help > /dev/full", "quorvex-tool levels" + full},
      {"game", "--help > /dev/full", "quorvex" + full},
      {"game", "--version >&-", "quorvex" + closed},
  };
  ScratchDir dir;
  dir.write("t.lev", kTable);
  for (const LostCase& c : cases) {
    const auto r = run_binary(c.binary == std::string("tool") ? kTool : kGame, c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

TEST(StandardOutput, AClosedOutputThatNothingWasWrittenToIsNoFailure) {
  ScratchDir dir;
  const auto r = run_binary(kTool, "make-data out >&-", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "quorvex.lev"));
}

// quorvex-tool with its standard output a pipe whose reader has gone, SIGPIPE ignored as a
// shell or a service manager may leave it: the exit status and standard error.
std::pair<int, std::string> run_into_a_broken_pipe(const std::vector<std::string>& args,
                                                   const fs::path& dir) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "no pipe"};
  ::close(fds[0]);  // the reader is gone before the first write
  const fs::path err_path = dir / "stderr.txt";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kTool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_IGN);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(dir.c_str()) != 0 || err < 0 || ::dup2(fds[1], 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  std::ifstream in(err_path, std::ios::binary);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
          std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(StandardOutput, APipeWhoseReaderHasGoneIsAFailureWhenSigpipeIsIgnored) {
  ScratchDir dir;
  dir.write("t.lev", kTable);
  const auto [status, err] = run_into_a_broken_pipe({"levels", "t.lev"}, dir.path());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "quorvex-tool levels: cannot write the standard output: Broken pipe\n");
}

TEST(ComputerSeats, ReadsTheOptionsAsTheCommandLineGivesThem) {
  using players::Skill;
  const struct {
    const char* computer;
    const char* skill;  // nullptr: not given
    bool ok;
    std::array<bool, 2> plays;
    std::array<Skill, 2> skills;
  } cases[] = {
      {"2", nullptr, true, {false, true}, {Skill::normal, Skill::normal}},
      {"1", "hard", true, {true, false}, {Skill::hard, Skill::hard}},
      {"1,2", "1=hard,2=easy", true, {true, true}, {Skill::hard, Skill::easy}},
      {"2,1", "2=easy", true, {true, true}, {Skill::normal, Skill::easy}},
      {"3", nullptr, false, {}, {}},
      {"1,1", nullptr, false, {}, {}},
      {"", nullptr, false, {}, {}},
      {"1,", nullptr, false, {}, {}},
      {"2", "expert", false, {}, {}},
      {"2", "1=hard,1=easy", false, {}, {}},
      {"2", "3=hard", false, {}, {}},
      {"2", "2=", false, {}, {}},
  };
  for (const auto& c : cases) {
    players::ComputerSeats seats;
    std::string error;
    bool ok = parse_computer_seats(c.computer, seats, error);
    if (ok && c.skill) ok = parse_skills(c.skill, seats, error);
    EXPECT_EQ(ok, c.ok) << c.computer << " " << (c.skill ? c.skill : "");
    if (!ok) {
      EXPECT_NE(
          error.find(c.skill && parse_computer_seats(c.computer, seats, error) ? "--skill"
                                                                               : "--computer"),
          std::string::npos)
          << error;
      continue;
    }
    EXPECT_EQ(seats.plays, c.plays) << c.computer;
    EXPECT_EQ(seats.skill, c.skills) << c.computer << " " << (c.skill ? c.skill : "");
  }
}

struct OptionCase {
  const char* binary;
  std::string args;
  int status;
  std::string err;  // the start of standard error
};

TEST(CommandLine, EveryOptionTakesItsValueAfterAnEqualsSignAndHelpStandsAlone) {
  const std::string rate =
      "quorvex: --melt-rate takes 0 or a number of steps per second from 1 to 1000000, not ";
  const OptionCase cases[] = {
      // The value after '=' is read as the value after a space is.
      {"tool", "run --max-ticks=20", 3, "quorvex-tool run: the tick limit of 20 ticks"},
      {"tool", "run --dir=t.lev", 2,
       "quorvex-tool run: cannot use directory t.lev: Not a directory\n"},
      {"tool", "run --script=none.txt", 2,
       "quorvex-tool run: cannot read script none.txt: No such file or directory\n"},
      {"tool", "render pic.gif out.png --scale=9", 2,
       "quorvex-tool render: --scale takes a whole number from 1 to 8\n"},
      {"game", "--melt-rate=0.5", 2, rate + "0.5\n"},
      {"game", "--data=/nonexistent/quorvex", 2,
       "quorvex: the data directory /nonexistent/quorvex does not exist\n"},
      {"game", "--renderer=opengl", 2,
       "quorvex: --renderer takes auto, gpu or surface, not opengl\n"},
      // An option that takes no value refuses one.
      {"tool", "levels --check=yes t.lev", 2, "quorvex-tool levels: --check takes no value\n"},
      {"tool", "render pic.gif out.png --aspect=1", 2,
       "quorvex-tool render: --aspect takes no value\n"},
      {"game", "--fullscreen=1", 2, "quorvex: --fullscreen takes no value\n"},
      // --help and --version take no other words.
      {"tool", "--version extra", 2, "quorvex-tool: --version takes no other arguments\n"},
      {"tool", "--help extra", 2, "quorvex-tool: --help takes no other arguments\n"},
      {"tool", "levels --help t.lev", 2, "quorvex-tool levels: --help takes no other arguments\n"},
      {"game", "--version extra", 2, "quorvex: --version takes no other arguments\n"},
      {"game", "--fullscreen --help", 2, "quorvex: --help takes no other arguments\n"},
  };
  ScratchDir dir;
  dir.write("t.lev", kTable);
  testing::write_small_picture(dir.path() / "pic.gif");
  for (const OptionCase& c : cases) {
    const auto r = run_binary(c.binary == std::string("tool") ? kTool : kGame, c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
}

// The game without a display, so that it ends at once, after it has said where its data
// are: env's arguments for it.
std::string without_display(const std::string& game_args) {
  return "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + game_args;
}

TEST(GameDataDirectory, VerboseSaysWhichDataDirectoryWasChosenAndWhy) {
  ScratchDir dir;
  const auto given = run_binary(
      "/usr/bin/env", without_display("'" + kGame + "' --verbose --data=" + dir.path().string()));
  EXPECT_EQ(given.status, 2);
  EXPECT_EQ(
      given.err.substr(0, given.err.find('\n') + 1),
      "quorvex: reading the data files from " + dir.path().string() + ": given with --data\n");

  // From a directory without a table, the build's data beside the binary.
  const auto beside =
      run_binary("/usr/bin/env", without_display("'" + kGame + "' --verbose"), dir.path());
  EXPECT_EQ(beside.err.substr(0, beside.err.find('\n') + 1),
            "quorvex: reading the data files from " +
                fs::canonical(fs::path(kGame).parent_path() / "data").string() +
                ": the data beside the binary\n");

  // Unasked, when there is none: a binary shipped without its data.
  const auto quiet =
      run_binary("/usr/bin/env", without_display("'" + kGame + "' --data " + dir.path().string()));
  EXPECT_EQ(quiet.err.find("reading the data files"), std::string::npos) << quiet.err;
}

TEST(CommandLine, TheGameRefusesFilesItCouldNotWriteBeforeItLooksForADisplay) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  const struct {
    std::string args;
    std::string err;  // empty: taken, so that the game goes on to look for a display
  } cases[] = {
      {"--record /proc", "quorvex: cannot record into /proc: the directory takes no new files\n"},
      {"--final-shot missing/end.png",
       "quorvex: cannot write missing/end.png: missing: No such file or directory\n"},
      {"--final-shot /proc/end.raw",
       "quorvex: cannot write /proc/end.raw: /proc: the directory takes no new files\n"},
      {"--final-shot folder", "quorvex: cannot write folder: Is a directory\n"},
      {"--frame-count-file missing/frames",
       "quorvex: cannot write missing/frames: missing: No such file or directory\n"},
      {"--frame-count-file folder", "quorvex: cannot write folder: Is a directory\n"},
      {"--final-shot end.png --frame-count-file /dev/null", ""},
  };
  for (const auto& c : cases) {
    const auto r = run_binary("/usr/bin/env",
                              without_display("'" + kGame + "' --data " + kDataDir + " " + c.args),
                              dir.path());
    EXPECT_EQ(r.status, 2) << c.args;
    if (c.err.empty()) {
      EXPECT_NE(r.err.find("quorvex: no display"), std::string::npos) << c.args << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << c.args;
    }
  }
  // Nothing was written to find it out.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(GameDataDirectory, ABinaryWithoutItsDataSaysWhereItLookedAndHowToNameTheDirectory) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "bin");
  fs::create_directories(dir.path() / "cwd");
  fs::copy_file(kGame, dir.path() / "bin" / "quorvex");
  fs::permissions(dir.path() / "bin" / "quorvex", fs::perms::owner_exec, fs::perm_options::add);
  const auto r = run_binary("/usr/bin/env",
                            without_display("'" + (dir.path() / "bin" / "quorvex").string() + "'"),
                            dir.path() / "cwd");
  EXPECT_EQ(r.status, 2);  // no display, after the word on the data
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "quorvex: reading the data files from " + (dir.path() / "cwd").string() +
                ": no quorvex.lev in the current directory, in " +
                (dir.path() / "bin" / "data").string() + " or in " +
                (dir.path() / "share" / "quorvex").string() +
                "; --data DIR names the directory that holds the game's data\n");
}

}  // namespace
}  // namespace quorvex
