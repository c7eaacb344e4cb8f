// quorvex-tool: the game's own code on the virtual machine, for level authors, packagers and
// tests.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "hosts/common/command_line.h"
#include "tools/commands.h"

namespace {

// One row of the command table, from which the lookup in dispatch, the usage lines and each
// command's help are all taken. It owns nothing: its views and spans refer to string literals and
// to the constexpr arrays below, which last as long as the program.
struct Command {
  std::string_view name;
  // Gets the words after the command's name, once they have been split by the two lists below, and
  // returns what becomes the exit status. It need not know --help, which dispatch answers before
  // calling it.
  int (*run)(const quorvex::tool::Args&);
  // Has its own line breaks and indentation but no final newline, since the places that print it
  // add one. The help text, in contrast, ends in its own newline.
  std::string_view usage;
  std::string_view help;  // what it does, its options and its exit statuses
  // Its options that take a value, which may also be written "--name=value", and those that
  // take none.
  std::span<const std::string_view> valued;
  std::span<const std::string_view> flags;
};

// Not empty: --help is a flag of every command in the table, so those without another flag use
// this list.
constexpr std::string_view kNone[] = {"--help"};
// Shared by render and preview, which both read the option through take_scale_option.
constexpr std::string_view kScale[] = {"--scale"};
constexpr std::string_view kRenderFlags[] = {"--aspect", "--help"};
constexpr std::string_view kLevelsFlags[] = {"--check", "--help"};
constexpr std::string_view kRunValued[] = {
    "--dir",      "--script", "--time", "--max-ticks", "--final-shot", "--melt-rate", "--record",
    "--computer", "--skill",  "--host", "--join",      "--watch",      "--delay",     "--meet"};
constexpr std::string_view kRunFlags[] = {"--verbose", "--help"};
// The same six names that replay_command tests for. An option with a value added there belongs
// here too, or its "--name=value" form is not announced to the splitter.
constexpr std::string_view kReplayValued[] = {"--match", "--round", "--scale",
                                              "--shots", "--dir",   "--max-ticks"};

// The order here is the order of the usage list. A name must equal the string the command's
// function passes to usage_error, or its errors print nothing. Limits and defaults in the help
// texts are typed by hand: preview's "default 2" repeats kDefaultScale of its own file, and "1 to
// 8" for render and preview repeats kMaxScale, so a change to either constant has to be made here
// as well.
constexpr Command commands[] = {
    {"render", quorvex::tool::render_command, "render PICTURE OUT [--scale K] [--aspect]",
     "Loads PICTURE with the game's picture loader and writes the screen to OUT: a PNG when\n"
     "OUT ends in .png, else the raw dump (64,000 pixel bytes, then the 768 bytes of the\n"
     "palette).\n"
     "  --scale K   a PNG K times as large, 1 to 8 (default 1)\n"
     "  --aspect    a PNG at 4:3, as the game shows it: each row 1.2 times as tall\n"
     "Exit status: 0 written, 1 the loader refused the picture or OUT could not be written,\n"
     "2 usage error (OUT is the picture itself, for one).\n",
     kScale, kRenderFlags},
    {"levels",
     quorvex::tool::levels_command,
     "levels [--check] FILE",
     "Reads the level table FILE with the game's reader and prints it as JSON.\n"
     "  --check   warnings for level authors on stderr, one line each\n"
     "Exit status: 0 read, 1 the reader refused the table, 2 usage error or any warning.\n",
     {},
     kLevelsFlags},
    {"run", quorvex::tool::run_command,
     "run [--dir DIR] [--script FILE] [--time HH:MM:SS.CC] [--max-ticks N]\n"
     "                 [--melt-rate STEPS_PER_SECOND] [--final-shot PATH] [--record DIR]\n"
     "                 [--computer 1|2|1,2 [--skill SKILL]]\n"
     "                 [--host PORT [--delay N] | --join ADDRESS[:PORT]]\n"
     "                 [--watch ADDRESS[:PORT]] [--meet SERVER[:PORT]] [--verbose]",
     "Runs the whole game on the virtual machine in DIR (default: here), the clock starting\n"
     "at the time of day given (default 12:00:00.00), keys and screen shots from the script.\n"
     "Script lines: \"TICK key NAME\", \"TICK type TEXT\", \"TICK shot PATH\", \"TICK close\".\n"
     "A game log (quorvex --record) is a script too: it runs with its start time and melt\n"
     "rate, on data files that must be those it was made with.\n"
     "  --max-ticks N   stop at the start of tick N, 0 to 10000000 (default 100000)\n"
     "  --melt-rate R   melt steps take 1/R s of the game's time, as in the window (0 to\n"
     "                  1000000; default 0: melts take no time)\n"
     "  --final-shot PATH  a screen dump of the screen the program ended on (a PNG when\n"
     "                  PATH ends in .png)\n"
     "  --record DIR    the log of this run into DIR, as the window records one\n"
     "  --computer WHO  the computer plays player 1, 2 or both (1,2) from the start of each\n"
     "                  round, seeded by --time; the script still takes the menus\n"
     "  --skill SKILL   easy, normal (default) or hard, or per player: 1=hard,2=easy\n"
     "  --host PORT     a network game: waits on UDP PORT (0: any free one; the game's\n"
     "                  default is 24601) for one player, and plays player 1\n"
     "  --join ADDRESS[:PORT]  joins the game hosted there and plays player 2\n"
     "  --watch ADDRESS[:PORT]  watches the game hosted there, from its start; the script's\n"
     "                  keys reach no game\n"
     "  --delay N       the host's input delay in ticks, 1 to 8, kept (default: from the round\n"
     "                  trip, then from how early the keys come)\n"
     "  --meet SERVER[:PORT]  meets through the meeting server (port 24602 unless given;\n"
     "                  QUORVEX_MEET gives a default): --host says its code, and --join\n"
     "                  and --watch take a code (K7QM-2P9X) instead of an address\n"
     "  --verbose       the delay chosen and the round trip, which way a game met through\n"
     "                  the server goes, and the host's watchers coming and going, on stderr\n"
     "Prints the text screen, if it shows, on stdout.\n"
     "Exit status: 0 the game ended or was closed, 1 fatal error, 2 usage error or a bad\n"
     "script, 3 the tick limit was reached, 4 a shot could not be written; in a network\n"
     "game 1 also when the machines differ or no longer agree, 0 when the other left; a\n"
     "watcher 1 also when refused or dropped.\n",
     kRunValued, kRunFlags},
    {"replay", quorvex::tool::replay_command,
     "replay LOG OUT.gif [--match N] [--round N] [--scale K] [--dir DIR] [--max-ticks N]\n"
     "                 or: replay LOG --shots DIR [...]",
     "Runs the game log LOG on the virtual machine in DIR (default: here), which must hold\n"
     "the data files the log was made with, and writes the game as an animated GIF that\n"
     "plays once at the game's pace: a frame a clock tick while the screen changes, melts as\n"
     "the window showed them, the graphics screens only.\n"
     "  --match N   only the Nth match, from its first round's picture to the menu after it\n"
     "  --round N   only the Nth round (of the match given, else of the whole game), up to\n"
     "              the next picture\n"
     "  --scale K   every pixel K times as wide and tall, 1 to 8 (default 1)\n"
     "  --shots DIR instead of the GIF, a PNG of each frame, DIR/tick-NNNNNNN.png\n"
     "  --max-ticks N  stop at the start of tick N, as run does (default 100000); a log\n"
     "              without its end stops at its last event\n"
     "Exit status: 0 written, 1 no such match or round, or OUT could not be written, 2 usage\n"
     "error, a bad log, or data files that differ from the log's, 3 the tick limit was\n"
     "reached (what was played is written).\n",
     kReplayValued, kNone},
    {"preview", quorvex::tool::preview_command, "preview LEVELFILE N OUT.png [--scale K]",
     "Level N's picture at 4:3 as the game shows it, with both start points ringed and\n"
     "numbered, their first 30 pixels of heading in their trail colours, and the level's\n"
     "title, for level authors. Pictures are found beside LEVELFILE.\n"
     "  --scale K   320 x 240 K times over, 1 to 8 (default 2)\n"
     "Exit status: 0 written, 1 the table or the picture was refused or OUT could not be\n"
     "written, 2 usage error.\n",
     kScale, kNone},
    {"make-data",
     quorvex::tool::make_data_command,
     "make-data DIR",
     "Writes every data file of the game (pictures, levels, closing screen) into DIR, which\n"
     "is made when missing.\n"
     "Exit status: 0 written, 1 a file could not be written, 2 usage error.\n",
     {},
     kNone},
};

// The stream is a parameter because the same list is the answer on stdout when help was asked for,
// and part of an error message on stderr otherwise.
void print_usages(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const auto& c : commands) {
    // A string_view carries its length instead of promising a closing zero, so the length goes in
    // as the precision, which printf expects to be an int.
    std::fprintf(out, "  quorvex-tool %.*s\n", int(c.usage.size()), c.usage.data());
  }
}

}  // namespace

namespace quorvex::tool {

// Prints the reason with the usage of that one command and returns 2, so that a caller can report
// and leave in one statement. It has external linkage, unlike the helpers around it, because the
// command functions in other source files call it.
int usage_error(std::string_view command, const std::string& why) {
  for (const auto& c : commands) {
    if (c.name != command) continue;
    std::fprintf(stderr, "quorvex-tool %.*s: %s\nusage: quorvex-tool %.*s\n", int(command.size()),
                 command.data(), why.c_str(), int(c.usage.size()), c.usage.data());
  }
  // Also reached when no row has the name: nothing is printed then, but the status is still that
  // of a usage error.
  return 2;
}

}  // namespace quorvex::tool

namespace {

// --help and --version of the tool itself, which take no other arguments.
int tool_option(std::string_view name, int extra) {
  // "quorvex-tool --version x" arrives with extra = 1 and ends here with status 2, before anything
  // goes to stdout.
  if (extra > 0) {
    std::fprintf(stderr, "quorvex-tool: %.*s takes no other arguments\n", int(name.size()),
                 name.data());
    print_usages(stderr);
    return 2;
  }
  if (name == "--version") {
    // The version is joined to the neighbouring literals at compile time and so becomes part of
    // the format: it must be a string literal, and a percent sign in it would be read as a
    // conversion.
    std::printf("quorvex-tool " QUORVEX_VERSION "\n");
    return 0;
  }
  std::printf(
      "quorvex-tool: the game's own code on a virtual machine, for level authors,\n"
      "packagers and tests. 'quorvex-tool COMMAND --help' tells more; --version\n"
      "shows the version. An option's value may also be given as --name=value.\n");
  print_usages(stdout);
  std::printf(
      "exit status:\n"
      "  0  done\n"
      "  1  a file was refused or could not be written; the game ended with an error;\n"
      "     the standard output could not be written\n"
      "  2  usage error; levels --check found something to warn of\n"
      "  3  run reached its tick limit\n"
      "  4  run could not write a shot\n");
  return 0;
}

// The command's exit status; program becomes the name its messages go under.
int dispatch(int argc, char** argv, std::string& program) {
  // Must come before argv[1] is used as a name: without a command that entry is a null pointer,
  // from which no string_view may be made.
  if (argc < 2) {
    std::fprintf(stderr, "quorvex-tool: which command?\n");
    print_usages(stderr);
    return 2;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help" || name == "--version") {
    // The program's name and the option itself are not counted, hence 2 less.
    return tool_option(name, argc - 2);
  }
  for (const auto& c : commands) {
    if (c.name != name) continue;
    // Extended only once a row matches, so main reports under "quorvex-tool render" for that
    // command but under plain "quorvex-tool" for an unknown one.
    program += ' ';
    program += c.name;
    // The range starts behind the command's name and is empty when argc is 2. The result stays in
    // a local because args below refers into it until the command has returned.
    const quorvex::OptionWords split =
        quorvex::split_option_values(quorvex::tool::Args(argv + 2, argv + argc), c.valued, c.flags);
    // A bad option ends here with status 2, before the command has opened or written anything.
    if (!split.error.empty()) return quorvex::tool::usage_error(c.name, split.error);
    const quorvex::tool::Args& args = split.words;
    for (const std::string& a : args) {
      // Looks at every word, not just the first: "render PICTURE --help" has two words and is a
      // usage error, so a request for help never starts a command halfway.
      if (a != "--help" && a != "-h") continue;
      if (args.size() > 1)
        return quorvex::tool::usage_error(c.name, a + " takes no other arguments");
      std::printf("usage: quorvex-tool %.*s\n\n%.*s", int(c.usage.size()), c.usage.data(),
                  int(c.help.size()), c.help.data());
      return 0;
    }
    // The row's own status goes back unchanged, such as the 3 of a run that reached its tick
    // limit.
    return c.run(args);
  }
  std::fprintf(stderr, "quorvex-tool: unknown command '%s'\n", argv[1]);
  print_usages(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any command can open a file. On POSIX an open takes the lowest free descriptor,
  // so with standard output closed at the start a data file could become descriptor 1 and receive
  // printed text.
  quorvex::hold_closed_standard_streams();
  // Passed to dispatch by reference and read again only after it returns, when it names the
  // command that ran.
  std::string program = "quorvex-tool";
  const int status = dispatch(argc, argv, program);
  // Whatever the command did, output that never arrived is a failure.
  if (!quorvex::finish_standard_output(program)) return 1;
  // Reached only when the output was delivered. Otherwise the 1 above replaces whatever dispatch
  // returned, a 0 as well as a 2 or 3.
  return status;
}
