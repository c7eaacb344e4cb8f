#include "hosts/paced/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvex {

void Console::line(std::string_view text) {
  if (waiting_.size() + text.size() + 1 <= kMaxWaiting) {
    waiting_.append(text);
    waiting_ += '\n';
  }
  flush();
}

void Console::flush() {
  // A pipe that polls writable has a free buffer of a page: a write of at most that much does
  // not block. Terminals and files take what they are given.
  constexpr std::size_t kChunk = 4096;
  while (!waiting_.empty()) {
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
    const ssize_t n = ::write(fd_, waiting_.data(), std::min(waiting_.size(), kChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Closed, or gone (EPIPE): nobody will read these lines.
      if (n < 0 && errno != EAGAIN) waiting_.clear();
      return;
    }
    waiting_.erase(0, static_cast<std::size_t>(n));
  }
}

}  // namespace quorvex
