// Whole runs of the game over a data directory with one file broken: whatever the file holds,
// the program ends with its message where a player sees it and its exit status, or plays on
// to the end, and it leaves every file of the directory as it found it.
//
// Every row runs the same tour of the game (the code quorvex-tool run runs): the logo, the
// title, the instructions, a match on the first level, then Quit and the closing sequence, so
// that each data file is read where the game reads it. A file that stops the program ends the
// tour there; the later keys are dropped. Each run is made in a child process, so that a
// crash or a hang is reported as such.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "devices/files/screen_dump.h"
#include "fixture_data.h"
#include "flow/level_table.h"
#include "game_run.h"
#include "platform/fatal_error.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::FixtureLevel;
using testing::FixtureOptions;
using testing::GameRun;
using testing::Shot;

// ---- How a file is broken.

struct Breakage {
  std::function<void(const fs::path& file)> apply;
  // The file must be unreadable to the program: the run is made as a user other than root,
  // since root reads every file.
  bool as_other_user = false;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Breakage missing() {
  return {[](const fs::path& f) { fs::remove(f); }};
}

Breakage replaced_by(std::string bytes) {
  return {[bytes](const fs::path& f) { write_all(f, bytes); }};
}

Breakage edited(std::function<void(std::string&)> edit) {
  return {[edit](const fs::path& f) {
    std::string bytes = read_all(f);
    edit(bytes);
    write_all(f, bytes);
  }};
}

Breakage a_directory() {
  return {[](const fs::path& f) {
    fs::remove(f);
    fs::create_directory(f);
  }};
}

// A named pipe that nobody writes: opening it for reading would wait for ever.
Breakage a_pipe() {
  return {[](const fs::path& f) {
    fs::remove(f);
    ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
  }};
}

// A link to a device that never ends.
Breakage linked_to_dev_zero() {
  return {[](const fs::path& f) {
    fs::remove(f);
    fs::create_symlink("/dev/zero", f);
  }};
}

Breakage unreadable() {
  return {[](const fs::path& f) { fs::permissions(f, fs::perms::none); }, true};
}

Breakage read_only() {
  return {[](const fs::path& f) {
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }};
}

// The fixture's level table with its options changed.
Breakage levels(std::function<void(FixtureOptions&)> change) {
  return {[change](const fs::path& f) {
    FixtureOptions o;
    change(o);
    write_all(f, testing::fixture_level_table(o));
  }};
}

// ---- Pictures: our writer's files have no extensions, so the image descriptor follows the
// colour table.

std::size_t image_descriptor(const std::string& gif) {
  const auto packed = static_cast<std::uint8_t>(gif[10]);
  return 13 + ((packed & 0x80) != 0 ? 3u * (2u << (packed & 7)) : 0u);
}

// Codes of the given widths, least significant bit first, as the image data's bytes.
std::string packed_codes(std::initializer_list<std::pair<int, int>> codes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const auto& [code, width] : codes) {
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    for (; bits >= 8; bits -= 8, buffer >>= 8) out.push_back(static_cast<char>(buffer & 0xFF));
  }
  if (bits > 0) out.push_back(static_cast<char>(buffer & 0xFF));
  return out;
}

// The picture's image data replaced: minimum code size 2 (clear code 4, end code 5, first
// free code 6), the codes in one sub-block, then the closing zero-length sub-block.
Breakage image_data(std::initializer_list<std::pair<int, int>> codes) {
  const std::string data = packed_codes(codes);
  return edited([data](std::string& gif) {
    gif.resize(image_descriptor(gif) + 10);
    gif += '\x02';
    gif += static_cast<char>(data.size());
    gif += data;
    gif += '\0';
  });
}

// ---- What the player sees.

enum class Screen { text, graphics };

struct Expected {
  int status;
  Screen screen;
  // A line the screen shows from column 1 of a row (on the graphics screen wrapped at 40
  // columns); empty: the text screen is blank.
  std::string line;
  // What the host's console was told, one line each; DIR stands for the data directory.
  std::string console;
  // The tick the run ends at, where a row gives it (-1: not checked).
  std::int64_t end_tick = -1;
};

// A run-time error's report, on the screen that is showing and on the console, where the
// detail names the file, the directory and the reason.
Expected report(Screen s, const std::string& message, const std::string& detail = "") {
  const std::string line = fatal_report_text(message);
  return {1, s, line, line + "\n" + (detail.empty() ? "" : detail + "\n")};
}

// A refusal in a line of its own (the picture loader's messages, a level count the menu
// cannot offer), and its detail for the console.
Expected refusal(Screen s, const std::string& message, const std::string& detail = "") {
  return {1, s, message, message + "\n" + (detail.empty() ? "" : detail + "\n")};
}

// The same, ending at that tick.
Expected at_tick(Expected e, std::int64_t tick) {
  e.end_tick = tick;
  return e;
}

// The game goes on to its end: the closing screen image on the text screen.
Expected plays_on(std::string first_line = testing::screen_image_line) {
  return {0, Screen::text, std::move(first_line), ""};
}

struct Row {
  const char* name;
  const char* file;
  Breakage breakage;
  Expected expected;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

constexpr Screen text = Screen::text;
constexpr Screen graphics = Screen::graphics;

std::string long_title(std::size_t n) { return std::string(n, 'T'); }

// Where the tour stands when the level table's faults stop it: the table is read as the
// settling wait ends (its melts take no time on the virtual machine), the level menu is drawn
// at the Enter of tick 100, and the match's first frame is played at the Enter of tick 101.
constexpr std::int64_t read = 28, level_menu = 100, first_frame = 101;

const Row rows[] = {
    // Each kind of data file missing: never created, "File not found" where it is needed.
    {"AMissingLoadingPictureIsFileNotFoundOnTheStartUpText", "loading.zpk", missing(),
     report(text, "File not found", "cannot open loading.zpk in DIR: No such file or directory")},
    {"AMissingLogoIsFileNotFoundOverTheLoadingPicture", "Morvanti.zpk", missing(),
     report(graphics, "File not found",
            "cannot open Morvanti.zpk in DIR: No such file or directory")},
    {"AMissingTitlePictureIsFileNotFound", "quorvex.zpk", missing(),
     report(graphics, "File not found",
            "cannot open quorvex.zpk in DIR: No such file or directory")},
    {"AMissingHelpPictureIsFileNotFound", "help.zpk", missing(),
     report(graphics, "File not found", "cannot open help.zpk in DIR: No such file or directory")},
    {"AMissingCreditsPictureIsFileNotFound", "credits.zpk", missing(),
     report(graphics, "File not found",
            "cannot open credits.zpk in DIR: No such file or directory")},
    {"AMissingClosingPictureIsFileNotFound", "ordering.zpk", missing(),
     report(graphics, "File not found",
            "cannot open ordering.zpk in DIR: No such file or directory")},
    {"AMissingLevelTableIsFileNotFound", "quorvex.lev", missing(),
     at_tick(report(graphics, "File not found",
                    "cannot open quorvex.lev in DIR: No such file or directory"),
             read)},
    {"AMissingLevelPictureIsFileNotFoundWhenTheMatchStarts", "field.zpk", missing(),
     report(graphics, "File not found", "cannot open field.zpk in DIR: No such file or directory")},
    {"AMissingScreenImageIsFileNotFoundOnTheBlankTextScreen", "Quorvex.bsv", missing(),
     report(text, "File not found", "cannot open Quorvex.bsv in DIR: No such file or directory")},

    // Pictures the loader refuses before it touches the screen.
    {"AnEmptyPictureIsNotAGif87aFile", "loading.zpk", replaced_by(""),
     refusal(text, "Not a GIF87a file.", "loading.zpk in DIR: the file is empty")},
    {"AFiveBytePictureIsNotAGif87aFile", "field.zpk", replaced_by("GIF87"),
     refusal(graphics, "Not a GIF87a file.",
             "field.zpk in DIR: the file is only 5 bytes long, too short for a GIF header")},
    {"AGif89aPictureIsNotAGif87aFile", "Morvanti.zpk",
     edited([](std::string& g) { g.replace(0, 6, "GIF89a"); }),
     refusal(graphics, "Not a GIF87a file.",
             "Morvanti.zpk in DIR: it is a GIF89a file, and the game reads GIF87a only: save the "
             "picture as GIF87a")},
    {"AnAspectByteOfOneIsABadScreenDescriptor", "quorvex.zpk",
     edited([](std::string& g) { g[12] = 1; }),
     refusal(graphics, "Bad screen descriptor.",
             "quorvex.zpk in DIR: its aspect byte is 1, and the game takes only 0")},
    {"ATrailerBeforeTheImageIsAnUnknownExtensionType", "help.zpk",
     edited([](std::string& g) { g.insert(image_descriptor(g), ";"); }),
     refusal(graphics, "Unknown extension type.",
             "help.zpk in DIR: it ends (the trailer \";\") before any image")},
    {"APictureEndingAfterItsColourTableIsAnUnknownExtensionType", "loading.zpk",
     edited([](std::string& g) { g.resize(image_descriptor(g)); }),
     refusal(
         text, "Unknown extension type.",
         "loading.zpk in DIR: the file ends after 781 bytes, before its image: it is cut short")},
    {"AnExtensionRunningToTheEndOfTheFileIsAnUnknownExtensionType", "ordering.zpk",
     edited([](std::string& g) {
       g.resize(image_descriptor(g));
       g += std::string("!\x01\x10") + "abcde";
     }),
     refusal(
         graphics, "Unknown extension type.",
         "ordering.zpk in DIR: the file ends after 789 bytes, before its image: it is cut short")},
    {"ALocalColourTableCannotBeHandled", "credits.zpk",
     edited([](std::string& g) { g[image_descriptor(g) + 9] |= '\x80'; }),
     refusal(graphics, "Can't handle local colormaps.",
             "credits.zpk in DIR: its image has a colour table of its own, and the game takes only "
             "the global one")},

    // Image data: a missing end code or a cut reaches the closing empty sub-block, on the
    // screen the picture had begun to draw; undecodable codes end the picture quietly.
    {"ImageDataWithoutAnEndCodeIsAnIllegalFunctionCall", "field.zpk",
     image_data({{4, 3}, {1, 3}, {1, 3}}),
     report(graphics, "Illegal function call",
            "field.zpk in DIR: its image data end before their end code, at byte 795")},
    {"APictureCutShortInItsImageDataIsAnIllegalFunctionCall", "loading.zpk",
     edited([](std::string& g) { g.resize(image_descriptor(g) + 11 + 100); }),
     report(graphics, "Illegal function call",
            "loading.zpk in DIR: the file ends after 892 bytes, inside its image data: it is cut "
            "short")},
    {"AMinimumCodeSizeOfTwelveDrawsOnlyTheBackgroundAndTheGamePlaysOn", "loading.zpk",
     edited([](std::string& g) { g[image_descriptor(g) + 10] = 12; }), plays_on()},
    {"CodesThatMakeAChainLoopEndThePictureAndTheGamePlaysOn", "field.zpk",
     image_data({{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}}), plays_on()},
    {"ACodeAboveTheNextFreeOneEndsThePictureAndTheGamePlaysOn", "Morvanti.zpk",
     image_data({{4, 3}, {1, 3}, {7, 3}, {5, 3}}), plays_on()},

    // Files that cannot be opened as pictures.
    {"APictureNameInAMissingDirectoryIsPathNotFound", "quorvex.lev",
     levels([](FixtureOptions& o) { o.levels[0].picture_name = "nowhere/field.zpk"; }),
     report(graphics, "Path not found",
            "cannot open nowhere/field.zpk in DIR: there is no directory DIR/nowhere")},
    {"ADirectoryWherePictureShouldBeIsAPathFileAccessError", "quorvex.zpk", a_directory(),
     report(graphics, "Path/File access error",
            "cannot read quorvex.zpk in DIR: it is a directory")},
    {"APipeWherePictureShouldBeIsAPathFileAccessErrorNotAWait", "Morvanti.zpk", a_pipe(),
     report(graphics, "Path/File access error",
            "cannot read Morvanti.zpk in DIR: it is not a file but a device or a pipe")},
    {"ALevelTableLinkedToAnEndlessDeviceIsAPathFileAccessError", "quorvex.lev",
     linked_to_dev_zero(),
     at_tick(report(graphics, "Path/File access error",
                    "cannot read quorvex.lev in DIR: it is not a file but a device or a pipe"),
             read)},
    {"APipeWhereTheScreenImageShouldBeIsAPathFileAccessError", "Quorvex.bsv", a_pipe(),
     report(text, "Path/File access error",
            "cannot read Quorvex.bsv in DIR: it is not a file but a device or a pipe")},
    {"AnUnreadablePictureIsPermissionDeniedOnTheStartUpText", "loading.zpk", unreadable(),
     report(text, "Permission denied", "cannot open loading.zpk in DIR: Permission denied")},
    {"AnUnreadableLevelTableIsPermissionDenied", "quorvex.lev", unreadable(),
     at_tick(
         report(graphics, "Permission denied", "cannot open quorvex.lev in DIR: Permission denied"),
         read)},
    {"APictureThatCannotBeWrittenIsReadAsUsual", "field.zpk", read_only(), plays_on()},
    {"AnEmptyPictureNameAsksForOneAndAnEmptyAnswerEndsTheGame",
     "quorvex.lev",
     levels([](FixtureOptions& o) { o.levels[0].picture_name = ""; }),
     {1, graphics, "GIF file?", ""}},

    // The level table's failures while it is read, over the loading picture.
    {"TooFewItemsAreInputPastEndOfFile", "quorvex.lev", replaced_by("1\r\nfield.zpk,20,50\r\n"),
     at_tick(report(graphics, "Input past end of file",
                    "quorvex.lev in DIR: the data end at item 5 (level 1, start_x2)"),
             read)},
    {"ALevelCountOfMinusOneIsASubscriptOutOfRange", "quorvex.lev",
     levels([](FixtureOptions& o) { o.level_count = "-1"; }),
     at_tick(
         report(graphics, "Subscript out of range", "quorvex.lev in DIR: at item 1 (level_count)"),
         read)},
    {"ALevelCountOf40000IsAnOverflow", "quorvex.lev",
     levels([](FixtureOptions& o) { o.level_count = "40000"; }),
     at_tick(report(graphics, "Overflow", "quorvex.lev in DIR: at item 1 (level_count)"), read)},
    {"ALevelCountOfZeroIsRefusedBeforeTheLogo", "quorvex.lev", levels([](FixtureOptions& o) {
       o.level_count = "0";
       o.levels.clear();
     }),
     at_tick(
         refusal(graphics, "quorvex.lev: 0 levels; the count must be a whole number, 1 or more"),
         read)},
    {"ANumberBeyondTheSingleRangeIsAnOverflow", "quorvex.lev",
     replaced_by("1\r\nfield.zpk,1E39,50,20,150\r\n7,7,40,44,Duel\r\n"),
     at_tick(report(graphics, "Overflow", "quorvex.lev in DIR: at item 3 (level 1, start_x1)"),
             read)},
    {"AFractionMarkedAsAWholeNumberIsATypeMismatch", "quorvex.lev",
     replaced_by("1\r\nfield.zpk,20,50,20,150\r\n1.5%,7,40,44,Duel\r\n"),
     at_tick(report(graphics, "Type mismatch", "quorvex.lev in DIR: at item 7 (level 1, heading1)"),
             read)},
    // "1" LF "field.zpk" is one number item, so every later item moves up by one and the
    // last is missing.
    {"ALevelTableWithLfLineEndsIsInputPastEndOfFile", "quorvex.lev",
     replaced_by("1\nfield.zpk,20,50,20,150\n7,7,40,44,\"Duel\"\n"),
     at_tick(report(graphics, "Input past end of file",
                    "quorvex.lev in DIR: the data end at item 10 (level 1, colour2); " +
                        std::string(kLfAloneAdvice)),
             read)},

    // Tables the reading accepts and the level menu cannot lay out.
    {"FourteenLevelsAreAnIllegalFunctionCallInTheLevelMenu", "quorvex.lev",
     levels([](FixtureOptions& o) { o.levels.assign(14, FixtureLevel{}); }),
     at_tick(report(graphics, "Illegal function call",
                    "quorvex.lev in DIR: 14 levels do not fit the level menu on the screen (13 at "
                    "most)"),
             level_menu)},
    {"ATitleOf39CharactersIsAnIllegalFunctionCallInTheLevelMenu", "quorvex.lev",
     levels([](FixtureOptions& o) { o.levels[0].title = long_title(39); }),
     at_tick(report(graphics, "Illegal function call",
                    "quorvex.lev in DIR: the title of level 1 has 39 characters, too many for the "
                    "level menu (38 at most)"),
             level_menu)},

    // Numbers the match turns into integers.
    {"AStartColumnOf40000IsAnOverflowInTheFirstFrame", "quorvex.lev",
     levels([](FixtureOptions& o) { o.levels[0].start_x1 = 40000; }),
     at_tick(report(graphics, "Overflow"), first_frame)},
    {"ATrailColourOf70000IsAnOverflowWhenTheTrailIsDrawn", "quorvex.lev",
     levels([](FixtureOptions& o) { o.levels[0].colour1 = 70000; }),
     at_tick(report(graphics, "Overflow"), first_frame)},

    // The screen image copies only what lands in the text screen.
    {"AScreenImageShorterThan4000BytesCoversTheFirstCells", "Quorvex.bsv",
     edited([](std::string& s) {
       s.resize(7 + 100);
       s[5] = 100, s[6] = 0;
     }),
     plays_on()},
    {"AScreenImageNamingOtherMemoryCopiesNothing", "Quorvex.bsv",
     edited([](std::string& s) { s[2] = '\xA0'; }), plays_on("")},
    {"AScreenImageShorterThanItsHeaderCopiesNothing", "Quorvex.bsv", replaced_by("\xFD\x00"),
     plays_on("")},
    {"AScreenImageReachingPastTheTextScreenKeepsWithinIt", "Quorvex.bsv",
     edited([](std::string& s) {
       // Offset 3,998 and length 4,000: one cell lands on the screen, the rest is dropped.
       s[3] = static_cast<char>(3998 & 0xFF), s[4] = static_cast<char>(3998 >> 8);
     }),
     plays_on(std::string(79, ' ') + "T")},
};

// ---- The run.

// The keys of the tour; the tick of each is where the fixture's game is ready for it.
void tour(GameRun& g) {
  g.to_main_menu();               // past the logo and the title
  g.keys(60, {"Down", "Enter"});  // the instructions: help
  g.key(70, "Space");             // credits
  g.key(80, "Space");             // back to the title
  g.key(90, "Space");             // past it
  g.key(100, "Enter");            // Play: the level menu
  g.key(101, "Enter");            // the first level
  g.key(102, "Enter");            // read by the first frames; answers a prompt for a name
  g.key(400, "Space");            // after the match (a draw in three rounds), the title
  g.keys(401, {"Up", "Enter"});   // Quit
  g.key(700, "Space");            // after the closing picture's five seconds
}

struct Outcome {
  int status = -1;
  std::int64_t tick = -1;            // the tick the run ended at
  std::vector<std::uint8_t> screen;  // the raw dump of the screen at the end
  std::string console;
};

Outcome run_here(GameRun& g) {
  Outcome o;
  o.status = g.run(5000);
  o.tick = g.final_tick();
  o.screen = raw_dump(g.vm().machine().video());
  o.console = g.vm().host().reports();
  return o;
}

bool write_fully(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The run, made in a child process so that a run that crashes or hangs is told apart from
// one that ends, and so that a file can be unreadable although the tests run as root: the
// child then gives up root for the user nobody. The outcome, or why the run was skipped.
struct ChildRun {
  Outcome outcome;
  std::string skipped;
};

constexpr int kCannotBecomeNobody = 2;
constexpr int kNobodyCannotReachTheData = 4;
// Far beyond the few milliseconds a tour takes, sanitizers included.
constexpr unsigned kHangSeconds = 60;

ChildRun run_in_child(GameRun& g, bool as_nobody) {
  ChildRun r;
  uid_t uid = 0;
  gid_t gid = 0;
  if (as_nobody) {
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) {
      r.skipped = "root reads every file, and there is no user nobody to run as";
      return r;
    }
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return r;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(kCannotBecomeNobody);
    }
    // A temporary directory under a home only root may enter would fail every file alike.
    if (as_nobody && ::access(g.dir().c_str(), R_OK | X_OK) != 0)
      ::_exit(kNobodyCannotReachTheData);
    ::alarm(kHangSeconds);
    const Outcome o = run_here(g);
    const std::uint32_t sizes[4] = {
        static_cast<std::uint32_t>(o.status), static_cast<std::uint32_t>(o.tick),
        static_cast<std::uint32_t>(o.screen.size()), static_cast<std::uint32_t>(o.console.size())};
    const bool ok = write_fully(fds[1], sizes, sizeof sizes) &&
                    write_fully(fds[1], o.screen.data(), o.screen.size()) &&
                    write_fully(fds[1], o.console.data(), o.console.size());
    ::_exit(ok ? 0 : 3);
  }
  ::close(fds[1]);
  std::string bytes;
  char buffer[8192];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  if (WIFSIGNALED(raw)) {
    ADD_FAILURE() << (WTERMSIG(raw) == SIGALRM
                          ? "the run hung"
                          : "the run crashed: " + std::string(strsignal(WTERMSIG(raw))));
    return r;
  }
  if (as_nobody && WEXITSTATUS(raw) == kCannotBecomeNobody) {
    r.skipped = "root reads every file, and it cannot become the user nobody here";
    return r;
  }
  if (as_nobody && WEXITSTATUS(raw) == kNobodyCannotReachTheData) {
    r.skipped = "root reads every file, and the user nobody cannot reach " + g.dir().string();
    return r;
  }
  std::uint32_t sizes[4] = {};
  if (WEXITSTATUS(raw) != 0 || bytes.size() < sizeof sizes) {
    ADD_FAILURE() << "the run's child ended with status " << WEXITSTATUS(raw);
    return r;
  }
  std::memcpy(sizes, bytes.data(), sizeof sizes);
  r.outcome.status = static_cast<int>(sizes[0]);
  r.outcome.tick = sizes[1];
  const char* p = bytes.data() + sizeof sizes;
  r.outcome.screen.assign(p, p + sizes[2]);
  r.outcome.console.assign(p + sizes[2], sizes[3]);
  return r;
}

// ---- The checks.

// Every entry under dir: its kind, permissions and bytes (as far as they can be read).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto status = e.symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type())) + " " +
                       std::to_string(static_cast<int>(status.permissions())) + " ";
    if (e.is_regular_file()) what += std::to_string(e.file_size()) + " " + read_all(e.path());
    entries[fs::relative(e.path(), dir).string()] = what;
  }
  return entries;
}

// The text screen's rows, trailing spaces removed.
std::vector<std::string> text_rows(const std::vector<std::uint8_t>& dump) {
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      const auto ch = dump[static_cast<std::size_t>((r * 80 + c) * 2)];
      row += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// The graphics screen's 25 rows of 40 cells read back through the font, each cell in the
// colour of its own strokes ('?' for a cell of the picture that no glyph matches), with the
// colour of each cell.
struct CellText {
  std::vector<std::string> rows;
  std::vector<std::vector<int>> ink;
};
CellText cell_text(const Shot& s) {
  CellText t;
  for (int r = 1; r <= 25; ++r) {
    std::string row;
    std::vector<int> ink;
    for (int c = 1; c <= 40; ++c) {
      int colour = 0;
      for (int i = 0; i < 64 && colour == 0; ++i)
        colour = s.pixel((c - 1) * 8 + i % 8, (r - 1) * 8 + i / 8);
      row += colour == 0 ? ' ' : s.glyph_at(r, c, colour);
      ink.push_back(colour);
    }
    t.rows.push_back(row);
    t.ink.push_back(ink);
  }
  return t;
}

// Whether the line stands on the graphics screen in one colour: its 40-character pieces at
// the start of rows, each below the one before. (A line printed on the bottom rows is split
// by the scroll that follows it: its first piece moves up, its last stays on row 25.)
bool graphics_line_shows(const CellText& t, const std::string& line) {
  for (int first = 0; first < 25; ++first) {
    int row = first;
    int colour = -1;
    bool ok = true;
    for (std::size_t at = 0; at < line.size() && ok; at += 40) {
      const std::string piece = line.substr(at, 40);
      while (row < 25 && t.rows[static_cast<std::size_t>(row)].compare(0, piece.size(), piece) != 0)
        ++row;
      if (row == 25 || (at == 0 && row != first)) {
        ok = false;
        break;
      }
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const int ink = t.ink[static_cast<std::size_t>(row)][i];
        if (ink == 0) continue;
        if (colour == -1) colour = ink;
        ok = ok && ink == colour;
      }
      ++row;
    }
    if (ok) return true;
  }
  return false;
}

std::string screen_as_text(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += "|" + r + "|\n";
  return out;
}

class BadInput : public ::testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsWithItsMessageAndStatusOrPlaysOnAndChangesNoFile) {
  const Row& row = GetParam();
  GameRun g;
  row.breakage.apply(g.dir() / row.file);
  tour(g);
  const auto before = snapshot(g.dir());

  const ChildRun run = run_in_child(g, row.breakage.as_other_user && ::geteuid() == 0);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  if (::testing::Test::HasFailure()) return;
  const Outcome& o = run.outcome;

  const Expected& e = row.expected;
  EXPECT_EQ(o.status, e.status);
  // The directory as the console names it: absolute, with no closing slash.
  std::string dir = std::filesystem::absolute(g.dir()).lexically_normal().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string console = e.console;
  for (std::size_t at = 0; (at = console.find("DIR", at)) != std::string::npos; at += dir.size()) {
    console.replace(at, 3, dir);
  }
  EXPECT_EQ(o.console, console);
  if (e.end_tick >= 0) {
    EXPECT_EQ(o.tick, e.end_tick);
  }
  if (e.screen == Screen::text) {
    ASSERT_EQ(o.screen.size(), VideoMemory::text_size) << "the text screen is not showing";
    const auto rows = text_rows(o.screen);
    if (e.line.empty()) {
      EXPECT_EQ(screen_as_text(rows), screen_as_text(std::vector<std::string>(25)));
    } else {
      EXPECT_NE(std::find(rows.begin(), rows.end(), e.line), rows.end())
          << "the text screen does not show\n  " << e.line << "\n"
          << screen_as_text(rows);
    }
  } else {
    ASSERT_EQ(o.screen.size(), 64000u + 768u) << "the graphics screen is not showing";
    Shot shot;
    shot.bytes = o.screen;
    const CellText t = cell_text(shot);
    EXPECT_TRUE(graphics_line_shows(t, e.line))
        << "the graphics screen does not show\n  " << e.line << "\n"
        << screen_as_text(t.rows);
  }
  EXPECT_EQ(snapshot(g.dir()), before) << "the data directory changed";
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, BadInput, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// The window may be closed at any moment of the tour: the run ends at that tick with status
// 0, whatever the game was doing (a melt, a wait, a match, the closing picture), and writes
// nothing.
TEST(WindowClosing, AtAnyTickOfTheTourEndsTheRunThereWithStatusZero) {
  testing::ScratchDir dir;
  testing::write_fixture_data(dir.path());
  const auto before = snapshot(dir.path());
  GameRun keys;
  tour(keys);
  // Runs the tour, closed at tick `close` (none when negative): its status and last tick.
  const auto run = [&](std::int64_t close) {
    std::vector<log::ScriptEvent> events = keys.events();
    if (close >= 0) {
      events.emplace_back();
      events.back().tick = close;
      events.back().kind = log::ScriptEvent::Kind::close;
    }
    virt::VirtualOptions options;
    options.max_ticks = 5000;
    virt::VirtualMachine vm(options, events);
    vm->set_directory(dir.path());
    const int status = run_program(vm.machine(), run_game);
    EXPECT_EQ(vm.host().reports(), "");
    return std::pair(status, vm.host().tick());
  };
  const auto [status, end] = run(-1);
  ASSERT_EQ(status, 0);
  // Every tick would take seconds under the sanitizers; steps of 1 to 3 ticks still meet
  // every stage of the tour many times over.
  for (std::int64_t t = 0; t < end; t += 1 + t % 3) {
    SCOPED_TRACE(t);
    EXPECT_EQ(run(t), std::pair(0, t));
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace quorvex
