#pragma once
// The machine: the devices the game runs on, gathered on one object. The game's thread calls
// them one at a time; the host shows the video memory and fills the keyboard queue. Every
// device call that may wait (the clock, idle, wait_for_key, after_melt_step) ends the program
// by throwing ProgramEnd once the host says it is over.

#include <filesystem>

#include "platform/clock.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/text_cells.h"
#include "platform/video_memory.h"

namespace quorvex {

class Machine {
 public:
  // Starts on a blank text screen, light grey on black, cursor at the top left, and hands the
  // host the memory it shows and the queue it fills.
  explicit Machine(Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Screen& screen() { return screen_; }
  TextCells& text() { return text_; }
  const TextCells& text() const { return text_; }
  Keyboard& keyboard() { return keyboard_; }
  Clock& clock() { return clock_; }
  RandomGenerator& random() { return random_; }
  Files& files() { return files_; }
  const Files& files() const { return files_; }
  FatalReport& report() { return report_; }

  // For the host and the tools: the memory it shows, the directory the game's files are in,
  // whether the program has been ended from outside.
  VideoMemory& video() { return video_; }
  const VideoMemory& video() const { return video_; }
  void set_directory(std::filesystem::path dir) { files_.set_directory(std::move(dir)); }
  bool program_over() const { return host_.end_status().has_value(); }

 private:
  Host& host_;
  VideoMemory video_;
  Files files_;
  TextCells text_{video_, host_};
  Screen screen_{video_, text_, files_};
  Keyboard keyboard_{host_};
  Clock clock_{host_};
  RandomGenerator random_;
  FatalReport report_{host_, text_, keyboard_, clock_};
};

}  // namespace quorvex
