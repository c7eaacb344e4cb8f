#pragma once
// Output files written so that nothing is lost: the bytes go to a temporary file beside the
// target, which is renamed into place only once all of them are written. A failed write
// leaves no partial file, and a file that was there before survives it unchanged.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quorvex {

// Whether path's extension is `extension` (".gif", in lower case) in any case: ".GIF" too.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

// Writes bytes to path. An empty string on success, else "cannot write PATH: REASON" with
// the system's reason ("No such file or directory", "Is a directory", "No space left on
// device"). A symbolic link is written through, to the file it names; a device or a pipe
// (/dev/stdout) is written directly, as it cannot be replaced.
std::string write_output_file(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes);
std::string write_output_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvex
