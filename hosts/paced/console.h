#pragma once
// The host's lines on stderr (a fatal report, --verbose), written without ever holding up the
// game: stderr may be a pipe nobody reads, and one thread runs both the game and the window,
// so a write that blocks would freeze both. What cannot be written now waits, and is tried
// again at the host's next pause and at the end; past a limit it is dropped.

#include <string>
#include <string_view>

namespace quorvex {

class Console {
 public:
  explicit Console(int fd = 2) : fd_(fd) {}
  // One line: text, then a newline.
  void line(std::string_view text);
  // Writes what it can of what waits; never blocks.
  void flush();
  bool pending() const { return !waiting_.empty(); }

 private:
  // More than a screenful of reports that nobody reads is not worth the memory.
  static constexpr std::size_t kMaxWaiting = 64 * 1024;
  int fd_;
  std::string waiting_;
};

}  // namespace quorvex
