// How quorvex-tool and quorvex meet their users: every failure says what and why, ends with
// its own status, and leaves the files as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "flow/game.h"
#include "hosts/virtual/virtual_host.h"
#include "log/script.h"
#include "test_pictures.h"
#include "test_support.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using quorvex::testing::run_binary;
using quorvex::testing::run_tool;
using quorvex::testing::ScratchDir;
using quorvex::testing::write_small_picture;

// Every file under dir with its bytes, and every directory as an empty entry.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // The map is ordered by path, so two snapshots compare equal whatever order the directory is
  // walked in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string bytes;
    // Only a regular file is opened. A directory still gets its entry, so a folder that a run
    // creates or removes changes the snapshot too.
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files[fs::relative(entry.path(), dir).string()] = bytes;
  }
  return files;
}

// One command line for quorvex-tool and how it must fail. The arguments go through the shell
// unquoted, so they split at spaces. Only the start of standard error is compared, which lets a
// message stop at "usage:" without repeating the text that follows.
struct FailureCase {
  std::string args;
  int status;
  std::string message;  // the start of standard error; '@' stands for the directory
};

// Each case runs in a directory holding pic.gif, copy.gif (a hard link to it), old.png, a
// folder, a script that shoots into a missing folder, one that shoots into the folder itself
// and the over-long scripts; none may change.
TEST(ToolErrors, EachFailureSaysWhyEndsWithItsStatusAndLeavesTheFilesAsTheyWere) {
  // Shared by the case above the range and the one below it. The upper bound comes from the
  // constant, so the wording follows a change to it, but the 200000000 case works only while
  // kMaxTicks is smaller than that.
  const std::string tick_range =
      "quorvex-tool run: --max-ticks takes a whole number of ticks "
      "from 0 to " +
      std::to_string(virt::kMaxTicks) + "\nusage: quorvex-tool run";
  // The cases run one after another in one directory that is not reset between them, so each
  // relies on those before it having changed nothing. The shot cases pass --dir /, yet the
  // expected paths lie in the scratch directory: a shot's name is not resolved against --dir. An
  // absolute name such as /dev/full is kept as it is. A new case that needs another file must have
  // it written before the snapshot is taken.
  const FailureCase cases[] = {
      // Shots that cannot be written end the run with status 4 and the system's reason.
      {"run --dir / --script missing.txt", 4,
       "quorvex-tool run: cannot write @/nowhere/a.png: No such file or directory\n"},
      {"run --dir / --script folder.txt", 4,
       "quorvex-tool run: cannot write @/folder: Is a directory\n"},
      {"run --dir / --script full.txt", 4,
       "quorvex-tool run: cannot write /dev/full: No space left on device\n"},
      // Scripts that cannot be read or would cost more than a person could type.
      {"run --script folder", 2, "quorvex-tool run: cannot read script folder: Is a directory\n"},
      {"run --script none.txt", 2,
       "quorvex-tool run: cannot read script none.txt: No such file or directory\n"},
      {"run --script long.txt", 2,
       "quorvex-tool run: script long.txt: line 2: longer than " +
           std::to_string(log::kMaxScriptLineLength) + " characters\n"},
      {"run --script many.txt", 2,
       "quorvex-tool run: script many.txt: line " + std::to_string(log::kMaxScriptEvents + 1) +
           ": more than " + std::to_string(log::kMaxScriptEvents) + " events in the script\n"},
      // Option bounds.
      {"run --max-ticks 200000000", 2, tick_range},
      {"run --max-ticks -1", 2, tick_range},
      {"run --dir", 2, "quorvex-tool run: --dir needs a value\nusage: quorvex-tool run"},
      {"run --dir pic.gif", 2, "quorvex-tool run: cannot use directory pic.gif: Not a directory\n"},
      {"run --frobnicate", 2, "quorvex-tool run: unexpected argument '--frobnicate'\nusage:"},
      // A network game's computer plays only this machine's seat, checked before any wait.
      {"run --host 0 --computer 2", 2,
       "quorvex-tool run: --computer may play only this machine's own player (1): the other "
       "machine plays player 2\nusage:"},
      {"run --max-ticks 20", virt::kOutOfTicks,
       "quorvex-tool run: the tick limit of 20 ticks was reached\n"},
      // An output that is the picture itself, however it is named.
      {"render pic.gif pic.gif", 2, "quorvex-tool render: OUT pic.gif is the picture itself\n"},
      {"render pic.gif ./folder/../pic.gif", 2,
       "quorvex-tool render: OUT ./folder/../pic.gif is the picture itself\n"},
      {"render pic.gif copy.gif", 2, "quorvex-tool render: OUT copy.gif is the picture itself\n"},
      // Outputs that cannot be written; the old file stays.
      {"render pic.gif nowhere/out.png", 1,
       "quorvex-tool render: cannot write nowhere/out.png: No such file or directory\n"},
      {"render pic.gif folder", 1, "quorvex-tool render: cannot write folder: Is a directory\n"},
      {"render none.gif old.png", 1, "quorvex-tool render: none.gif: File not found"},
      {"render pic.gif out.raw --scale 2", 2,
       "quorvex-tool render: --scale and --aspect make a PNG: OUT must end in .png\n"},
      {"render pic.gif out.png --scale 9", 2,
       "quorvex-tool render: --scale takes a whole number from 1 to 8\n"},
      {"render pic.gif", 2, "quorvex-tool render: needs a PICTURE and an OUT\nusage:"},
      {"", 2, "quorvex-tool: which command?\nusage:"},
      {"frobnicate", 2, "quorvex-tool: unknown command 'frobnicate'\nusage:"},
  };

  ScratchDir dir;
  write_small_picture(dir.path() / "pic.gif");
  // The hard link is the same file under a second name. Comparing paths, even tidied ones, could
  // not tell that copy.gif is the picture; the tool has to compare the files themselves.
  fs::create_hard_link(dir.path() / "pic.gif", dir.path() / "copy.gif");
  dir.write("old.png", "an old picture");
  // The folder serves several cases: as a script, as an output, as a shot's target, and as a step
  // in ./folder/../pic.gif, which resolves only while the folder exists.
  fs::create_directory(dir.path() / "folder");
  dir.write("missing.txt", "5 shot nowhere/a.png\n");
  dir.write("folder.txt", "5 shot folder\n");
  dir.write("full.txt", "5 shot /dev/full\n");
  // The second line is "1 type ", 7 characters, plus as many as a whole line may have, so it is 7
  // over the limit. The comment before it shows that comment lines count in the line number
  // reported.
  dir.write("long.txt", "# fine\n1 type " + std::string(log::kMaxScriptLineLength, 'x') + "\n");
  std::string many;
  // The <= writes one event more than is allowed. With one event to a line, the first one refused
  // stands on line kMaxScriptEvents + 1, which is the line the message must name.
  for (std::size_t i = 0; i <= log::kMaxScriptEvents; ++i) many += "1 key a\n";
  dir.write("many.txt", many);
  // Taken once, after the last file is written and before the first run. run_binary keeps its
  // standard error file in the system's temporary directory, beside the scratch directory and not
  // in it, so capturing the output does not disturb the comparison.
  const auto before = snapshot(dir.path());

  for (const auto& c : cases) {
    // Running inside the scratch directory lets the cases use bare names such as pic.gif, and the
    // messages must repeat those names just as they were given.
    const auto r = run_tool(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args;
    // A run that ends on the start-up text prints that screen, as every run does.
    if (r.out.rfind(startup_lines[0], 0) != 0) {
      // Searching backwards from position 0 can match only at the very start. Output that opens
      // with the first start-up line is let through; otherwise standard output must be empty.
      EXPECT_EQ(r.out, "") << c.args;
    }
    std::string message = c.message;
    // The directory's name holds the process id and a counter, so it is known only at run time and
    // the table has to use a placeholder. One replacement is enough, as no message has more than
    // one '@'.
    if (const auto at = message.find('@'); at != std::string::npos) {
      message.replace(at, 1, dir.path().string());
    }
    // When standard error is shorter than the message, substr returns what there is, and the case
    // fails on the comparison instead of throwing.
    EXPECT_EQ(r.err.substr(0, message.size()), message) << c.args;
    // Checked after each run and not once at the end, so the first case reported is the one that
    // changed something.
    EXPECT_EQ(snapshot(dir.path()), before) << c.args;
  }
}

TEST(ToolErrors, AScriptLargerThanAnyonesTypingIsRefusedByItsLineWhereItCanBe) {
  ScratchDir dir;
  // Comment lines only: nothing but the size to complain of.
  const std::string comments((log::kMaxScriptBytes / 64 + 1) * 64, '#');
  std::string text;
  // Each 64 characters become 63 and a newline, so the text keeps the full size, which is 1 to 64
  // bytes over the limit. At 16 MiB, or 16777216 bytes, that is 262145 lines and 16777280 bytes.
  // The lines are far shorter than the line limit, so that check cannot answer first.
  for (std::size_t i = 0; i < comments.size(); i += 64) text += comments.substr(i, 63) + "\n";
  const auto huge = dir.write("huge.txt", text);
  // read_script is called directly here, so the error is compared whole, without the "quorvex-tool
  // run: " in front or the newline that the tool prints.
  EXPECT_EQ(log::read_script(huge, dir.path()).error,
            "cannot read script " + huge.string() + ": larger than 16 MiB");
  // One endless line: it is the line that is named, not the size.
  const auto line = dir.write("line.txt", "1 type " + std::string(log::kMaxScriptBytes, 'x'));
  // This file breaks both limits, as its single line is 7 bytes longer than the whole size
  // allowed. The line limit has to be the one reported, because it tells the user where to look.
  EXPECT_EQ(log::read_script(line, dir.path()).error,
            "script " + line.string() + ": line 1: longer than 4096 characters");
}

TEST(ToolErrors, HelpIsTheUsageOnStandardOutputWithStatusZero) {
  for (const std::string command : {"render", "levels", "run", "preview", "make-data"}) {
    for (const std::string flag : {"--help", "-h"}) {
      // No other argument is given, so help must be answered before the command checks what it
      // needs: "render --help" succeeds although it has neither PICTURE nor OUT.
      const auto r = run_tool(command + " " + flag);
      EXPECT_EQ(r.status, 0) << command;
      EXPECT_EQ(r.err, "") << command;
      EXPECT_EQ(r.out.rfind("usage: quorvex-tool " + command, 0), 0u) << command << r.out;
      EXPECT_NE(r.out.find("Exit status:"), std::string::npos) << command;
    }
  }
  const auto r = run_tool("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* usage :
       {"quorvex-tool render PICTURE OUT", "quorvex-tool levels", "quorvex-tool run [--dir DIR]"}) {
    // These texts may stand anywhere in the general help, in any order, but their spacing must
    // match exactly.
    EXPECT_NE(r.out.find(usage), std::string::npos) << usage;
  }
  EXPECT_NE(r.out.find("4  run could not write a shot"), std::string::npos) << r.out;
  // The run's statuses, each with what it means.
  const auto run = run_tool("run --help").out;
  // The run's own help puts one space after the number, while the general help checked above puts
  // two.
  for (const char* status : {"0 the game ended", "1 fatal error", "2 usage error",
                             "3 the tick limit", "4 a shot could not be written"}) {
    EXPECT_NE(run.find(status), std::string::npos) << status;
  }
}

// Like FailureCase, but standard error must match to its last byte, so each entry carries the
// complete usage after its message.
struct GameCase {
  std::string args;
  int status;
  std::string err;  // all of standard error
};

// These end before any window opens, so they need no display.
TEST(GameOptions, HelpVersionAndBadOptionsNeedNoDisplay) {
  // Each bad option must print exactly this text, and --help must begin with it. A change to the
  // game's usage has to be made here too, or the whole table fails.
  const std::string usage =
      "usage: quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND]\n"
      "               [--renderer auto|gpu|surface] [--keys PLAYER=KEY,KEY]...\n"
      "               [--computer 1|2|1,2] [--skill easy|normal|hard|1=SKILL,2=SKILL]\n"
      "               [--screenshot-dir DIR] [--quiet] [--verbose] [--final-shot PATH]\n"
      "               [--frame-count-file PATH] [--record DIR | --replay LOG]\n"
      "               [--host [PORT] | --join ADDRESS[:PORT] | --watch ADDRESS[:PORT]]\n"
      "               [--delay N] [--meet SERVER[:PORT]] [--remember] [--forget]\n"
      "       quorvex --key-test [--keys PLAYER=KEY,KEY]... [--remember] [--forget]\n";
  // Ends just before the rejected value, so each case adds its argument as typed. The values sit
  // around the accepted range: 0.5 and 1e-11 fall between 0 and 1, 1000001 is one too many, and
  // 12x starts as a number but does not end as one.
  const std::string rate =
      "quorvex: --melt-rate takes 0 or a number of steps per second from 1 to 1000000, not ";
  // Several cases depend on options taken together. Key names ignore case, so d for player 2
  // clashes with D for player 1. The host plays player 1 and the one who joins plays player 2,
  // which decides whom --computer may play. With --meet, --join expects a game's code and refuses
  // 10.0.0.1. Port 0 is allowed for --host, where it means any free port, but not in an address to
  // join.
  const GameCase cases[] = {
      {"--data", 2, "quorvex: --data needs a directory\n" + usage},
      {"--data /nonexistent/quorvex", 2,
       "quorvex: the data directory /nonexistent/quorvex does not exist\n" + usage},
      {"--data /dev/null", 2, "quorvex: the data directory /dev/null is not a directory\n" + usage},
      {"--melt-rate", 2, "quorvex: --melt-rate needs a number of steps per second\n" + usage},
      {"--melt-rate inf", 2, rate + "inf\n" + usage},
      {"--melt-rate nan", 2, rate + "nan\n" + usage},
      {"--melt-rate 1e-11", 2, rate + "1e-11\n" + usage},
      {"--melt-rate 0.5", 2, rate + "0.5\n" + usage},
      {"--melt-rate 1000001", 2, rate + "1000001\n" + usage},
      {"--melt-rate -1", 2, rate + "-1\n" + usage},
      {"--melt-rate 12x", 2, rate + "12x\n" + usage},
      {"--frobnicate", 2, "quorvex: unknown argument '--frobnicate'\n" + usage},
      {"--renderer", 2, "quorvex: --renderer needs auto, gpu or surface\n" + usage},
      {"--renderer opengl", 2,
       "quorvex: --renderer takes auto, gpu or surface, not opengl\n" + usage},
      {"--keys", 2, "quorvex: --keys needs PLAYER=ANTICLOCKWISE,CLOCKWISE, as 1=Q,D\n" + usage},
      {"--keys 1=Q,Q", 2, "quorvex: --keys: Q is given twice\n" + usage},
      {"--keys 1=Q,D --keys 2=KP_4,d", 2,
       "quorvex: --keys: D is given twice, for player 1 and for player 2\n" + usage},
      {"--key-test --keys 2=Q,D --keys 2=P,L", 2, "quorvex: --keys 2 is given twice\n" + usage},
      {"--screenshot-dir", 2, "quorvex: --screenshot-dir needs a folder\n" + usage},
      {"--record", 2, "quorvex: --record needs a directory\n" + usage},
      {"--replay", 2, "quorvex: --replay needs a game log\n" + usage},
      {"--computer", 2, "quorvex: --computer needs 1, 2 or 1,2\n" + usage},
      {"--computer=3", 2, "quorvex: --computer takes 1, 2 or 1,2, not \"3\"\n" + usage},
      {"--skill hard", 2,
       "quorvex: --skill is for the computer's players: give --computer too\n" + usage},
      {"--computer 2 --skill", 2, "quorvex: --skill needs a skill\n" + usage},
      // A skill is kept without --computer, for the games against it, when it is a skill.
      {"--skill superb --remember", 2,
       "quorvex: --skill takes easy, normal or hard, or a skill per player such as "
       "1=hard,2=easy, not \"superb\"\n" +
           usage},
      {"--remember=yes", 2, "quorvex: --remember takes no value\n" + usage},
      {"--computer 1 --skill 2=easy", 2,
       "quorvex: --skill names player 2, whom the computer does not play\n" + usage},
      {"--host 65536", 2,
       "quorvex: --host takes a UDP port from 0 (any free one) to 65535, not 65536\n" + usage},
      {"--join", 2, "quorvex: --join needs ADDRESS[:PORT], or CODE with --meet\n" + usage},
      {"--join=host:0", 2,
       "quorvex: --join: the port in host:0 is not a number from 1 to 65535\n" + usage},
      {"--host --delay 9", 2,
       "quorvex: --delay takes a whole number of ticks from 1 to 8\n" + usage},
      {"--delay 2", 2, "quorvex: --delay is for a network game (--host or --join)\n" + usage},
      {"--join h --delay 2", 2, "quorvex: --delay is the host's to choose\n" + usage},
      {"--watch", 2, "quorvex: --watch needs ADDRESS[:PORT], or CODE with --meet\n" + usage},
      {"--join K7QM-2P9X --meet", 2, "quorvex: --meet needs SERVER[:PORT]\n" + usage},
      {"--meet meet.example", 2,
       "quorvex: --meet is for a network game (--host, --join or --watch)\n" + usage},
      {"--join 10.0.0.1 --meet meet.example", 2,
       "quorvex: --join takes a game's code with --meet (like K7QM-2P9X), not 10.0.0.1\n" + usage},
      {"--meet meet.example:0 --host", 2,
       "quorvex: --meet: the port in meet.example:0 is not a number from 1 to 65535\n" + usage},
      {"--watch h --computer 1", 2, "quorvex: a watcher has no seat for --computer\n" + usage},
      {"--join h --computer 1", 2,
       "quorvex: --computer may play only this machine's own player (2): the other machine "
       "plays player 1\n" +
           usage},
      {"--host --replay game.qlog", 2,
       "quorvex: --replay and a network game cannot go together: the log holds its keys\n" + usage},
  };
  for (const auto& c : cases) {
    // No directory is passed, so the game runs in the test's own current directory; the paths that
    // matter to these cases are absolute.
    const auto r = run_binary(QUORVEX_GAME_PATH, c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }

  const auto version = run_binary(QUORVEX_GAME_PATH, "--version");
  EXPECT_EQ(version.status, 0);
  // The first operand must be a std::string, since two plain literals cannot be added. Both
  // programs are held to the same version macro.
  EXPECT_EQ(version.out, std::string("quorvex ") + QUORVEX_VERSION + "\n");
  const auto tool_version = run_binary(QUORVEX_TOOL_PATH, "--version");
  EXPECT_EQ(tool_version.status, 0);
  EXPECT_EQ(tool_version.out, std::string("quorvex-tool ") + QUORVEX_VERSION + "\n");

  const auto help = run_binary(QUORVEX_GAME_PATH, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The usage must open the help, and more may follow it. The key names and --version below do not
  // occur in the usage, so they must come from the text after it.
  EXPECT_EQ(help.out.rfind(usage, 0), 0u);
  for (const char* words :
       {"--data DIR", "--fullscreen", "--melt-rate", "--renderer WHAT", "--verbose", "--version",
        "A and D", "Left and Right arrows", "Up and Down", "Enter", "Esc", "Alt+Enter"}) {
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace quorvex
