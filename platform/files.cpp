#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/fatal_error.h"

namespace quorvex {

InputFile& InputFile::operator=(InputFile&& o) noexcept {
  if (this != &o) {
    close();
    file_ = o.file_;
    where_ = std::move(o.where_);
    o.file_ = nullptr;
  }
  return *this;
}

std::size_t InputFile::read(std::span<std::uint8_t> out) {
  if (out.empty() || file_ == nullptr) return 0;
  const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
  if (n < out.size() && std::ferror(file_)) {
    fatal_error("Path/File access error", "cannot read " + where_ + ": " + std::strerror(errno));
  }
  return n;
}

void InputFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

std::string shown_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(dir, ec);
  if (ec) shown = dir;
  std::string text = shown.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

InputFile open_for_reading(const std::filesystem::path& base, std::string_view name) {
  // An absolute name is found nowhere but where it says.
  const bool absolute = std::filesystem::path(std::string(name)).is_absolute();
  const std::string where = std::string(name) + (absolute ? "" : " in " + shown_directory(base));
  // A name with a NUL in it cannot name a file; the open would quietly use a prefix.
  if (name.find('\0') != std::string_view::npos) {
    fatal_error("File not found", "cannot open a file whose name holds a NUL character");
  }
  const std::filesystem::path path = base / std::filesystem::path(std::string(name));
  // Without waiting: opening a named pipe would otherwise wait for a writer that may never
  // come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    std::string detail = "cannot open " + where + ": " + std::strerror(err);
    if (err == ENOENT) {
      std::error_code ec;
      const auto parent = path.parent_path();
      if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        // The first directory of the name that is not there, which "a/../b" needs too.
        std::filesystem::path missing = base;
        for (const auto& part : std::filesystem::path(std::string(name)).parent_path()) {
          missing /= part;
          if (!std::filesystem::is_directory(missing, ec)) break;
        }
        fatal_error("Path not found",
                    "cannot open " + where + ": there is no directory " + shown_directory(missing));
      }
      fatal_error("File not found", std::move(detail));
    }
    if (err == ENOTDIR) fatal_error("Path not found", std::move(detail));
    if (err == EACCES || err == EPERM) fatal_error("Permission denied", std::move(detail));
    fatal_error("Path/File access error", std::move(detail));
  }
  // Only a file has an end: a directory has no bytes, and a pipe or a device (a level table
  // that is a link to /dev/zero) could be read for ever.
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* f = nullptr;
  const bool stat_ok = ::fstat(fd, &st) == 0;
  if (stat_ok && S_ISREG(st.st_mode) && flags != -1 &&
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    f = ::fdopen(fd, "rb");
  }
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    fatal_error("Path/File access error",
                "cannot read " + where + ": " +
                    (stat_ok && S_ISDIR(st.st_mode) ? std::string("it is a directory")
                     : stat_ok && !S_ISREG(st.st_mode)
                         ? std::string("it is not a file but a device or a pipe")
                         : std::string(std::strerror(err))));
  }
  return InputFile(f, where);
}

}  // namespace quorvex
