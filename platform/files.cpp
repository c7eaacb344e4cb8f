#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fatal_error.h"

namespace quorvex {

InputFile& InputFile::operator=(InputFile&& o) noexcept {
  if (this != &o) {
    close();
    file_ = o.file_;
    o.file_ = nullptr;
  }
  return *this;
}

std::size_t InputFile::read(std::span<std::uint8_t> out) {
  if (out.empty() || file_ == nullptr) return 0;
  const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
  if (n < out.size() && std::ferror(file_)) fatal_error("Path/File access error");
  return n;
}

void InputFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

InputFile open_for_reading(const std::filesystem::path& base, std::string_view name) {
  // A name with a NUL in it cannot name a file; the open would quietly use a prefix.
  if (name.find('\0') != std::string_view::npos) fatal_error("File not found");
  const std::filesystem::path path = base / std::filesystem::path(std::string(name));
  // Without waiting: opening a named pipe would otherwise wait for a writer that may never
  // come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      std::error_code ec;
      const auto parent = path.parent_path();
      if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        fatal_error("Path not found");
      fatal_error("File not found");
    }
    if (err == ENOTDIR) fatal_error("Path not found");
    if (err == EACCES || err == EPERM) fatal_error("Permission denied");
    fatal_error("Path/File access error");
  }
  // Only a file has an end: a directory has no bytes, and a pipe or a device (a level table
  // that is a link to /dev/zero) could be read for ever.
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* f = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags != -1 &&
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    f = ::fdopen(fd, "rb");
  }
  if (f == nullptr) {
    ::close(fd);
    fatal_error("Path/File access error");
  }
  return InputFile(f);
}

}  // namespace quorvex
