#include "devices/files/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace quorvex {

namespace {

std::string failure(const std::filesystem::path& path, int error) {
  return "cannot write " + path.string() + ": " + std::strerror(error);
}

// All of bytes to fd, through short writes and interruptions; 0 or the errno.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes and closes fd; 0 or the errno of the first step that failed. close() reports what
// a network or full file system held back until then.
int write_and_close(int fd, std::span<const std::uint8_t> bytes) {
  int error = write_all(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  const std::string ext = path.extension().string();
  if (ext.size() != extension.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ext[i])) != extension[i]) return false;
  }
  return true;
}

std::string write_output_file(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  if (path.empty()) return "cannot write an empty file name";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return failure(path, EISDIR);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return failure(path, errno);
    const int error = write_and_close(fd, bytes);
    return error == 0 ? std::string() : failure(path, error);
  }
  // Through a link to the file it names, so that the link stays a link.
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    const fs::path resolved = fs::canonical(path, ec);
    if (!ec) target = resolved;
  }
  if (!target.has_filename()) return failure(path, EISDIR);

  // A name of our own beside the target: the rename must stay on one file system. Created
  // exclusively with the usual mode, so the result has the permissions any new file gets.
  static std::atomic<unsigned> counter{0};
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failure(path, errno);
  int error = write_and_close(fd, bytes);
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failure(path, error);
  }
  return {};
}

std::string write_output_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_output_file(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quorvex
