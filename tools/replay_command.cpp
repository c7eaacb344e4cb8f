// quorvex-tool replay: a game log run again on the virtual machine, written as an animated
// GIF (or a PNG a frame) of the whole game, a match or a round.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/files/output_file.h"
#include "devices/files/screen_dump.h"
#include "flow/game.h"
#include "flow/level_table.h"
#include "gif/gif_animation.h"
#include "hosts/virtual/virtual_host.h"
#include "log/game_recorder.h"
#include "platform/byte_source.h"
#include "platform/fatal_error.h"
#include "tools/commands.h"
#include "tools/data_paths.h"
#include "tools/game_on_vm.h"

namespace quorvex::tool {

namespace {

int fail(int status, const std::string& why) {
  std::fprintf(stderr, "quorvex-tool replay: %s\n", why.c_str());
  return status;
}

// The names under which the game opens its levels' pictures, as the loader completes them.
std::set<std::string> level_picture_names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  try {
    ByteSource file(open_for_reading(dir, "quorvex.lev"));
    ItemReader items(file);
    const LevelTable table = parse_level_table(items, {});
    for (std::size_t i = 1; i <= table.used_rows() && i < table.rows.size(); ++i) {
      std::string name = table.rows[i].picture_name;
      if (name.find('.') == std::string::npos) name += ".gif";
      names.insert(name);
    }
  } catch (const RuntimeError&) {
    // The game refuses such a table at start-up: a log of it holds no round.
  }
  return names;
}

// Which part of the game is written, and where the run stands in it. A round starts when the
// game opens a level's picture, and ends when it opens the next file of any kind (the next
// round's picture, a menu's); a match is the rounds with no other file opened between them.
// The picture is decoded in no time, so the first screen of a part is the one at the start
// of the tick after the open, and the last one shows up to the start of the tick after the
// open that ends it.
class Selection {
 public:
  Selection(std::set<std::string> levels, int match, int round)
      : levels_(std::move(levels)), want_match_(match), want_round_(round) {}

  void opened(std::int64_t tick, const std::string& name) {
    const bool level = levels_.count(name) != 0;
    if (level) {
      if (!in_match_) ++matches_;
      in_match_ = true;
      ++round_in_match_;
      ++rounds_;
    } else if (in_match_) {
      in_match_ = false;
      round_in_match_ = 0;
    }
    // The part written ends at the first open after it began, or for a match at the first
    // that is no round of it.
    if (started_ && !ended_ && (want_round_ > 0 || !level)) end_tick_ = tick + 1, ended_ = true;
    if (!started_ && level && wanted()) {
      started_ = true;
      start_tick_ = tick + 1;
    }
  }
  bool whole_game() const { return want_match_ == 0 && want_round_ == 0; }
  bool takes(std::int64_t tick) const {
    if (whole_game()) return true;
    return started_ && tick >= start_tick_ && (!ended_ || tick < end_tick_);
  }
  bool started() const { return whole_game() || started_; }
  std::optional<std::int64_t> end_tick() const {
    return ended_ ? std::optional<std::int64_t>(end_tick_) : std::nullopt;
  }
  int matches() const { return matches_; }
  int rounds() const { return rounds_; }

 private:
  bool wanted() const {
    if (want_match_ > 0 && matches_ != want_match_) return false;
    if (want_round_ > 0) return (want_match_ > 0 ? round_in_match_ : rounds_) == want_round_;
    return round_in_match_ == 1;
  }

  std::set<std::string> levels_;
  int want_match_, want_round_;
  int matches_ = 0, rounds_ = 0, round_in_match_ = 0;
  bool in_match_ = false, started_ = false, ended_ = false;
  std::int64_t start_tick_ = 0, end_tick_ = 0;
};

// Looks at the screen at the start of every tick, as the window would show it then; presses
// nothing. The graphics screen only: the text screens before and after the game are no
// frames.
class FrameTaker final : public KeySource {
 public:
  // inputs: the files no shot may be written over (the log, the data files).
  FrameTaker(const Selection& selection, int scale, std::optional<std::filesystem::path> shots,
             const std::vector<std::filesystem::path>& inputs)
      : selection_(selection),
        animation_(scale),
        scale_(scale),
        shots_(std::move(shots)),
        inputs_(inputs) {}

  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>&) override {
    if (!error_.empty() || !selection_.takes(tick) || screen.mode() != DisplayMode::graphics) {
      return;
    }
    for (std::size_t i = 0; i < palette_.size(); ++i) palette_[i] = screen.palette(i);
    const std::size_t before = animation_.frame_count();
    animation_.add(tick, screen.graphics(), palette_);
    last_tick_ = tick;
    if (shots_ && animation_.frame_count() != before) {
      char name[32];
      std::snprintf(name, sizeof name, "tick-%07lld.png", static_cast<long long>(tick));
      if (const auto input = input_at(*shots_ / name, inputs_)) {
        error_ = "a shot would replace " + input->string() + ", which the replay reads";
        return;
      }
      RgbImage image = rgb_image(screen);
      if (scale_ > 1) image = scaled(image);
      error_ = write_png(*shots_ / name, image);
    }
  }
  // The screen the run ended on. A game ends within its last tick, after that tick's start
  // was shown, so this is a frame of its own, a tick after the last one when it differs.
  void at_end(std::int64_t tick, const VideoMemory& screen) {
    std::vector<KeyString> none;
    at_tick_start(std::max(tick, last_tick_ + 1), screen, none);
  }

  GifAnimation& animation() { return animation_; }
  std::int64_t last_tick() const { return last_tick_; }
  const std::string& error() const { return error_; }

 private:
  RgbImage scaled(const RgbImage& in) const {
    RgbImage out;
    out.width = in.width * scale_;
    out.height = in.height * scale_;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        const std::size_t from = (static_cast<std::size_t>(y / scale_) * in.width + x / scale_) * 3;
        const std::size_t to = (static_cast<std::size_t>(y) * out.width + x) * 3;
        for (int c = 0; c < 3; ++c) out.rgb[to + c] = in.rgb[from + c];
      }
    }
    return out;
  }

  const Selection& selection_;
  GifAnimation animation_;
  int scale_;
  std::optional<std::filesystem::path> shots_;
  const std::vector<std::filesystem::path>& inputs_;
  Palette256 palette_{};
  std::int64_t last_tick_ = -1;
  std::string error_;
};

bool parse_count(const std::string& v, int low, int high, int& out) {
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size() && out >= low && out <= high;
}

}  // namespace

int replay_command(const Args& args) {
  std::vector<std::string> files;
  std::optional<std::filesystem::path> dir_given;
  std::optional<std::filesystem::path> shots;
  std::int64_t max_ticks = virt::VirtualOptions().max_ticks;
  bool max_ticks_given = false;
  int match = 0, round = 0, scale = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if ((a == "--match" || a == "--round") && has_value) {
      if (!parse_count(args[++i], 1, 1'000'000, a == "--match" ? match : round)) {
        return usage_error("replay", a + " takes a number from 1");
      }
    } else if (a == "--scale" && has_value) {
      if (!parse_count(args[++i], 1, GifAnimation::kMaxScale, scale)) {
        return usage_error("replay", "--scale takes a whole number from 1 to 8");
      }
    } else if (a == "--shots" && has_value) {
      shots = args[++i];
    } else if (a == "--dir" && has_value) {
      dir_given = args[++i];
    } else if (a == "--max-ticks" && has_value) {
      max_ticks_given = true;
      if (std::string why; !parse_tick_limit(args[++i], max_ticks, why)) {
        return usage_error("replay", why);
      }
    } else if (a == "--match" || a == "--round" || a == "--scale" || a == "--shots" ||
               a == "--dir" || a == "--max-ticks") {
      return usage_error("replay", a + " needs a value");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("replay", "unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != (shots ? 1u : 2u)) {
    return usage_error("replay", shots ? "give the log, and --shots DIR instead of OUT.gif"
                                       : "give the log and OUT.gif");
  }
  if (!shots && !has_extension(files[1], ".gif")) {
    return usage_error("replay", "OUT " + files[1] + " must end in .gif (or give --shots DIR)");
  }
  const std::filesystem::path log_file = files[0];
  auto log = log::read_script(log_file, std::filesystem::current_path());
  if (!log.error.empty()) return fail(2, log.error);
  if (!log.log) return fail(2, log_file.string() + " is a script, not a game log");
  for (const std::string& w : log.warnings)
    std::fprintf(stderr, "quorvex-tool replay: %s\n", w.c_str());
  const DataDirectory data = tool_data_directory(dir_given);
  const std::filesystem::path& dir = data.path;
  if (!data.found) std::fprintf(stderr, "quorvex-tool replay: %s\n", data.why.c_str());
  if (const std::string e = log::check_logged_files(*log.log, dir); !e.empty()) return fail(2, e);
  if (const std::string w = log::version_warning(*log.log); !w.empty()) {
    std::fprintf(stderr, "quorvex-tool replay: %s\n", w.c_str());
  }
  // What the replay reads, which nothing it writes may replace: checked again for every
  // file the game opens.
  std::vector<std::filesystem::path> inputs = {log_file};
  for (const log::LoggedFile& f : log.log->files) inputs.push_back(dir / f.name);
  if (!shots) {
    if (const auto input = input_at(files[1], inputs)) {
      return usage_error("replay",
                         "OUT " + files[1] + " is " + input->string() + ", which the replay reads");
    }
  }
  if (shots) {
    std::error_code ec;
    std::filesystem::create_directories(*shots, ec);
    if (!std::filesystem::is_directory(*shots, ec)) {
      return fail(1, "cannot write into " + shots->string() + ": " +
                         (ec ? ec.message() : std::string("Not a directory")));
    }
  }

  Selection selection(level_picture_names(dir), match, round);
  FrameTaker frames(selection, scale, shots, inputs);
  virt::VirtualOptions options;
  options.start_hundredths = log.log->start_hundredths;
  options.melt_steps_per_second = log.log->melt_rate;
  // A log cut short stops at its last event: nothing after it could press a key.
  // A log cut short ends at its last event, unless told how far to go.
  options.max_ticks =
      log.cut_short_at && !max_ticks_given ? std::min(max_ticks, *log.cut_short_at + 1) : max_ticks;
  options.interactive = log.log->interactive;
  virt::VirtualMachine vm(options, std::move(log.events));
  vm->set_directory(dir);
  vm->files().on_opened([&](std::string_view name, const std::filesystem::path& path) {
    selection.opened(vm.host().tick(), std::string(name));
    inputs.push_back(path);
  });
  vm.host().add_source(frames);
  const int status = run_program(vm.machine(), run_game);
  frames.at_end(vm.host().tick(), vm->video());
  if (!frames.error().empty()) return fail(1, frames.error());
  // Stopped by the limit the user set, not by the log: what was played is written all the
  // same, and the status says the game was not played to its end.
  const bool limit_reached = status == virt::kOutOfTicks && vm.host().tick() >= max_ticks;
  const auto say_limit = [&] {
    if (limit_reached) {
      std::fprintf(stderr,
                   "quorvex-tool replay: the tick limit of %lld ticks was reached before the "
                   "log's end\n",
                   static_cast<long long>(max_ticks));
    }
    return limit_reached ? virt::kOutOfTicks : 0;
  };

  if (!selection.started()) {
    if (round > 0 && match > 0) {
      return fail(1, "the logged game has no round " + std::to_string(round) + " in match " +
                         std::to_string(match));
    }
    if (round > 0) {
      return fail(1, "the logged game has no round " + std::to_string(round) + " (it has " +
                         std::to_string(selection.rounds()) + ")");
    }
    return fail(1, "the logged game has no match " + std::to_string(match) + " (it has " +
                       std::to_string(selection.matches()) + ")");
  }
  if (frames.animation().frame_count() == 0) {
    return fail(1, "the logged game shows no graphics screen to write");
  }
  if (shots) return say_limit();
  // The last screen shows up to the end of the part, or to the last tick the graphics
  // screen showed (the closing text screen is no frame).
  const std::int64_t end = selection.end_tick().value_or(frames.last_tick() + 1);
  const std::vector<std::uint8_t> gif = frames.animation().finish(end);
  if (const auto input = input_at(files[1], inputs)) {
    return fail(1, "OUT " + files[1] + " is " + input->string() + ", which the replay read");
  }
  if (const std::string e = write_output_file(files[1], gif); !e.empty()) return fail(1, e);
  return say_limit();
}

}  // namespace quorvex::tool
