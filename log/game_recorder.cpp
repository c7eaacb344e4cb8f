#include "log/game_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "digest/sha256.h"

namespace quorvex::log {

namespace {

std::string format_melt_rate(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", rate);
  return text;
}

bool name_taken(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

std::string why_no_new_file_in(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return std::strerror(ENOENT);
  if (!std::filesystem::is_directory(dir, ec)) return std::strerror(ENOTDIR);
  std::string probe = (dir / ".quorvex-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  // The directory is there: a file system that makes no files (/proc) says ENOENT all the same.
  if (fd < 0) return errno == ENOENT ? "the directory takes no new files" : std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

std::string check_record_directory(const std::filesystem::path& dir) {
  const std::string why = why_no_new_file_in(dir);
  return why.empty() ? why : "cannot record into " + dir.string() + ": " + why;
}

std::string log_base_name(std::time_t started) {
  std::tm local{};
  localtime_r(&started, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

std::unique_ptr<GameRecorder> GameRecorder::start(const std::filesystem::path& dir,
                                                  std::int32_t start_hundredths, double melt_rate,
                                                  bool interactive, std::string& error,
                                                  std::time_t started) {
  const std::string stem = log_base_name(started);
  for (int n = 1; n < 10000; ++n) {
    const std::string base = n == 1 ? stem : stem + "-" + std::to_string(n);
    const auto final_path = dir / (base + std::string(kLogSuffix));
    const auto part = dir / (base + std::string(kLogSuffix) + std::string(kUnfinishedLogSuffix));
    if (name_taken(final_path)) continue;
    // Created only when it is not there yet: two games started in the same second both
    // record.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = "cannot record into " + dir.string() + ": " + std::strerror(errno);
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
      error = "cannot record into " + dir.string() + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(part.c_str());
      return nullptr;
    }
    std::unique_ptr<GameRecorder> r(new GameRecorder(f, dir, base, part));
    r->write_line(std::string(kLogFormatName) + " " + std::to_string(kLogFormat));
    r->write_line(std::string("program ") + QUORVEX_VERSION);
    r->write_line("start " + format_time_of_day(start_hundredths));
    r->write_line("melt-rate " + format_melt_rate(melt_rate));
    if (interactive) r->write_line("interactive yes");
    if (!r->write_error_.empty()) {
      error = r->write_error_;
      return nullptr;
    }
    return r;
  }
  error = "cannot record into " + dir.string() + ": every name for " + stem + " is taken";
  return nullptr;
}

GameRecorder::GameRecorder(std::FILE* file, std::filesystem::path dir, std::string base,
                           std::filesystem::path part)
    : file_(file), dir_(std::move(dir)), base_(std::move(base)), part_(std::move(part)) {}

GameRecorder::~GameRecorder() {
  // Not finished: the program did not end in order. What was written stays, unfinished.
  if (file_ != nullptr) std::fclose(file_);
}

void GameRecorder::write_line(const std::string& line) {
  // After a failed write (a full disk) nothing more: what follows would have a hole.
  if (file_ == nullptr || !write_error_.empty()) return;
  // Out at once: a log is a few lines a second at most, and a program that is killed then
  // loses nothing it had entered.
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) < 0 ||
      std::fflush(file_) != 0) {
    write_error_ = "cannot write " + part_.string() + ": " + std::strerror(errno);
    // The part of the line that went out is cut off again, so that the log ends at its last
    // whole line, a log cut short that every reader takes up to there; should the cut fail
    // too, readers drop a last line without its end by themselves.
    const int cut = ::ftruncate(::fileno(file_), whole_bytes_);
    static_cast<void>(cut);
    return;
  }
  whole_bytes_ += static_cast<off_t>(line.size() + 1);
}

void GameRecorder::entered(std::int64_t tick, const TickInput& input) {
  if (ended_) return;
  const std::string t = std::to_string(tick);
  if (input.kind == TickInput::Kind::close) {
    write_line(t + " end closed");
    ended_ = true;
    return;
  }
  const auto name = name_for_key_string(input.key);
  // Every entry a host queues has a name; anything else is no key of the game's.
  if (name) write_line(t + " key " + *name);
}

void GameRecorder::file_opened(std::string_view name, const std::filesystem::path& path) {
  if (ended_ || !files_seen_.insert(std::string(name)).second) return;
  // A picture a level table names in another folder is no data name a reader takes: the
  // table's own digest stands for it.
  if (not_a_data_name(name)) return;
  std::string error;
  const auto digest = sha256_of_file(path, error);
  // The game has just opened it; one that cannot be read again is recorded as what it is to
  // a replay, a file that differs.
  write_line("data " + digest.value_or(std::string(64, '0')) + " " + escape_log_text(name));
}

void GameRecorder::watch_files(Machine& machine) {
  machine.files().on_opened([this](std::string_view name, const std::filesystem::path& path) {
    file_opened(name, path);
  });
}

std::filesystem::path GameRecorder::finish(std::int64_t tick, int exit_status,
                                           std::string_view message, std::string& error,
                                           std::optional<std::int64_t> held_until) {
  if (finished_) return {};
  finished_ = true;
  if (!ended_) {
    const std::string t = std::to_string(tick);
    if (exit_status == 1) {
      write_line(t + " end fatal " + escape_log_text(message));
    } else {
      write_line(t + " end quit");
    }
    ended_ = true;
    if (held_until) write_line(std::to_string(std::max(*held_until, tick)) + " held");
  }
  if (std::fclose(file_) != 0 && write_error_.empty()) {
    write_error_ = "cannot write " + part_.string() + ": " + std::strerror(errno);
  }
  file_ = nullptr;
  const std::string lost = write_error_;
  // A hard link then the unfinished name's removal: unlike a rename, the link never replaces
  // a log that took the name meanwhile.
  for (int n = 1; n < 10000; ++n) {
    const std::string base = n == 1 ? base_ : base_ + "-" + std::to_string(n);
    const auto final_path = dir_ / (base + std::string(kLogSuffix));
    // A log that lost its last lines (the disk full) keeps what it has under its final
    // name all the same, cut short where the writes stopped; the caller is told.
    const auto named = [&] {
      if (lost.empty()) return final_path;
      error =
          lost + ": the game up to there is kept as " + final_path.string() + ", without its end";
      return std::filesystem::path();
    };
    if (::link(part_.c_str(), final_path.c_str()) == 0) {
      ::unlink(part_.c_str());
      return named();
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: a rename where the name is free.
    if (name_taken(final_path)) continue;
    if (std::rename(part_.c_str(), final_path.c_str()) == 0) return named();
    break;
  }
  error = (lost.empty() ? "" : lost + "; ") + "cannot name the log " + base_ +
          std::string(kLogSuffix) + ": " + std::strerror(errno);
  return {};
}

std::string check_logged_files(const LogHeader& log, const std::filesystem::path& dir) {
  // Every name first: a log that names a file outside the folder has none of them read.
  for (const LoggedFile& f : log.files) {
    if (const auto why = not_a_data_name(f.name)) {
      return "the log names data '" + escape_log_text(f.name) + "', " + *why +
             ": a log names only files in the data folder";
    }
  }
  for (const LoggedFile& f : log.files) {
    const std::string name = escape_log_text(f.name);
    std::string error;
    const auto digest = sha256_of_file(dir / std::filesystem::path(f.name), error);
    if (!digest) {
      return "data file " + name + " of the log cannot be read: " + error + " (looked in " +
             dir.string() + "; --dir names the data folder)";
    }
    // Not the file's digest: a message must tell nothing of a file's contents to whoever
    // wrote the log.
    if (*digest != f.sha256) {
      return "data file " + name + " differs from the one the log was made with (in " +
             dir.string() + ")";
    }
  }
  return {};
}

std::string version_warning(const LogHeader& log) {
  if (log.program_version == QUORVEX_VERSION) return {};
  return "the log was made by Quorvex " + escape_log_text(log.program_version) + ", this is " +
         QUORVEX_VERSION + ": the replay may differ";
}

}  // namespace quorvex::log
