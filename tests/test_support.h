#pragma once
// Small helpers shared by the tests: expecting a run-time error, a scratch directory.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/fatal_error.h"

namespace quorvex::testing {

// Runs f and returns the message of the run-time error it ended with, or "(none)".
template <typename F>
std::string runtime_error_of(F&& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.message;
  }
  return "(none)";
}

// A file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("quorvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    const auto p = path_ / name;
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

// What a run of quorvex-tool or quorvex gave: its exit status, standard output and error.
struct ToolResult {
  int status = -1;
  std::string out, err;
};

// Runs the program at binary with args (a shell word list) in directory cwd, the current
// directory when cwd is empty.
inline ToolResult run_binary(const std::string& binary, const std::string& args,
                             const std::filesystem::path& cwd = {}) {
  static std::atomic<int> counter{0};
  const auto err_path =
      std::filesystem::temp_directory_path() /
      ("quorvex-tool-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  const std::string command = (cwd.empty() ? "" : "cd '" + cwd.string() + "' && ") + "'" + binary +
                              "' " + args + " 2>'" + err_path.string() + "'";
  ToolResult r;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  {
    std::ifstream err(err_path, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
  }
  std::filesystem::remove(err_path);
  return r;
}

// The built quorvex-tool.
inline ToolResult run_tool(const std::string& args, const std::filesystem::path& cwd = {}) {
  return run_binary(QUORVEX_TOOL_PATH, args, cwd);
}

}  // namespace quorvex::testing
