#pragma once
// The recorder: writes the log of a game as it is played, one line an event, so that the game
// can be run again on any host (see docs/game-log.md). The log is written under an unfinished
// name (NAME.qlog.part) and takes its final name when the program ends; a program that was
// killed leaves the unfinished log, which readers take up to its last whole line.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "input/tick_input.h"
#include "log/script.h"
#include "platform/machine.h"

namespace quorvex::log {

constexpr std::string_view kLogSuffix = ".qlog";

// Empty when a log can be written into dir, else why not ("cannot record into /x: No such
// file or directory"). Checked by writing a probe file, as permissions alone do not tell
// (a read-only mount, an ACL).
std::string check_record_directory(const std::filesystem::path& dir);
// Why no new file can be made in dir now, or empty: the system's reason, where a directory
// that exists but takes no files (/proc) is said to be one rather than "No such file or
// directory". The probe behind check_record_directory, for any file written later.
std::string why_no_new_file_in(const std::filesystem::path& dir);

// The log's name for a game started at local time `started`: "2026-12-25_14-03-59", with
// "-2", "-3", ... when that name is taken, finished or not.
std::string log_base_name(std::time_t started);

class GameRecorder final : public InputObserver {
 public:
  // Creates the unfinished log in dir and writes its header; nullptr with `error` set when
  // it cannot. `interactive`: the host has a person at its screen (the window), whose fatal
  // error report waits for a key.
  static std::unique_ptr<GameRecorder> start(const std::filesystem::path& dir,
                                             std::int32_t start_hundredths, double melt_rate,
                                             bool interactive, std::string& error,
                                             std::time_t started = std::time(nullptr));
  ~GameRecorder() override;
  GameRecorder(const GameRecorder&) = delete;
  GameRecorder& operator=(const GameRecorder&) = delete;

  void entered(std::int64_t tick, const TickInput& input) override;
  // A data file the game opened: its digest goes into the log, once a name.
  void file_opened(std::string_view name, const std::filesystem::path& path);
  // Every data file `machine` opens from now on, as file_opened.
  void watch_files(Machine& machine);
  // The program has ended at `tick` with `exit_status` (1: a fatal error, whose message is
  // given): the end line, unless a close already wrote it, then the final name. Returns the
  // final path, or empty with `error` set. `held_until`: the window kept the screen the
  // program ended on until the start of that tick, which a replay shows as long.
  std::filesystem::path finish(std::int64_t tick, int exit_status, std::string_view message,
                               std::string& error,
                               std::optional<std::int64_t> held_until = std::nullopt);

  const std::filesystem::path& unfinished_path() const { return part_; }
  // The first write that failed, or empty: a recording that lost a line says so at the end.
  const std::string& write_error() const { return write_error_; }

 private:
  GameRecorder(std::FILE* file, std::filesystem::path dir, std::string base,
               std::filesystem::path part);
  void write_line(const std::string& line);

  std::FILE* file_;
  std::filesystem::path dir_;
  std::string base_;
  std::filesystem::path part_;
  std::set<std::string> files_seen_;
  off_t whole_bytes_ = 0;  // the log's length up to its last whole line
  bool ended_ = false;
  bool finished_ = false;
  std::string write_error_;
};

// Empty when every data file the log names is in dir as it was when the game was recorded;
// else what differs, naming the file.
std::string check_logged_files(const LogHeader& log, const std::filesystem::path& dir);
// Empty when the log was made by this program's version; else a warning that says so.
std::string version_warning(const LogHeader& log);

}  // namespace quorvex::log
