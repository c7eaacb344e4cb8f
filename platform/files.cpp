#include "platform/files.h"

#include <sys/stat.h>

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
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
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
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    fatal_error("Path/File access error");
  }
  return InputFile(f);
}

}  // namespace quorvex
