#pragma once
// Data files, opened by name relative to the machine's directory and read only. Readers take
// their bytes through a ByteSource (platform/byte_source.h), which reads the file in chunks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quorvex {

class InputFile {
 public:
  InputFile() = default;
  // where: the file as messages name it, "NAME in DIRECTORY".
  explicit InputFile(std::FILE* f, std::string where = {}) : file_(f), where_(std::move(where)) {}
  InputFile(InputFile&& o) noexcept : file_(o.file_), where_(std::move(o.where_)) {
    o.file_ = nullptr;
  }
  InputFile& operator=(InputFile&& o) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  // Reads up to out.size() bytes and returns how many came; fewer only at the end of the file.
  // A read error ends the program with "Path/File access error".
  std::size_t read(std::span<std::uint8_t> out);
  void close();
  const std::string& where() const { return where_; }

 private:
  std::FILE* file_ = nullptr;
  std::string where_;
};

// A directory as messages name it: absolute, without "." parts or a closing slash.
std::string shown_directory(const std::filesystem::path& dir);

// Opens base / name for reading. Failures end the program with the message a player would
// see on the PC: "File not found", "Path not found" (a directory of the name is missing),
// "Permission denied", or "Path/File access error" (a directory, a pipe, a device: anything
// that is not a file with an end), and with a detail for the console that names the file,
// the directory it was looked for in and the system's reason. Never creates a file, and
// never waits.
InputFile open_for_reading(const std::filesystem::path& base, std::string_view name);

// The game's files: opened by bare name in the current directory, the machine's own, which
// the host sets before the game starts (the data directory) and nothing changes afterwards.
class Files {
 public:
  InputFile open_for_reading(std::string_view name) const {
    InputFile file = quorvex::open_for_reading(directory_, name);
    if (opened_) opened_(name, directory_ / std::filesystem::path(std::string(name)));
    return file;
  }
  void set_directory(std::filesystem::path dir) { directory_ = std::move(dir); }
  const std::filesystem::path& directory() const { return directory_; }
  // Told of every file opened, by the name the game gave and the path it opened (a recorder
  // keeps the files' digests).
  void on_opened(std::function<void(std::string_view, const std::filesystem::path&)> f) {
    opened_ = std::move(f);
  }

 private:
  std::filesystem::path directory_ = ".";
  std::function<void(std::string_view, const std::filesystem::path&)> opened_;
};

}  // namespace quorvex
