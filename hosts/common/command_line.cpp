#include "hosts/common/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvex {

namespace {

// Why an earlier flush failed: the stream keeps only that it did.
int flush_failure = 0;

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

OptionWords split_option_values(std::span<const std::string> args,
                                std::span<const std::string_view> valued,
                                std::span<const std::string_view> flags) {
  OptionWords out;
  bool value_next = false;  // the word after an option that takes a value is its value
  for (const std::string& arg : args) {
    const std::size_t eq = arg.find('=');
    if (value_next || !arg.starts_with("--") || eq == std::string::npos) {
      value_next = !value_next && listed(valued, arg);
      out.words.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, eq);
    if (listed(valued, name)) {
      out.words.push_back(name);
      out.words.push_back(arg.substr(eq + 1));
    } else if (listed(flags, name)) {
      out.error = name + " takes no value";
      return out;
    } else {
      out.words.push_back(arg);
    }
  }
  return out;
}

void hold_closed_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held != -1 && held != fd) ::close(held);
  }
}

void flush_standard_output() {
  if (std::fflush(stdout) != 0 && flush_failure == 0) flush_failure = errno;
}

bool finish_standard_output(std::string_view program) {
  bool lost = std::ferror(stdout) != 0;
  int reason = lost ? flush_failure : 0;
  if (std::fflush(stdout) != 0) {
    lost = true;
    reason = errno;
  }
  // A stream that was closed from the start and never written to lost nothing.
  if (std::fclose(stdout) != 0 && errno != EBADF) {
    lost = true;
    reason = errno;
  }
  if (!lost) return true;
  // A write that failed before, where the stream kept no reason, lost part of the output.
  std::fprintf(stderr, "%.*s: cannot write the standard output: %s\n", int(program.size()),
               program.data(), reason != 0 ? std::strerror(reason) : "part of it was lost");
  return false;
}

}  // namespace quorvex
