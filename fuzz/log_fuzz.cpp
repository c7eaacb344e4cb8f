// The game log reader on logs from anyone: arbitrary text after a log's header, as a shared log
// would hold. A refused log is a normal outcome; a sanitizer report, a hang, or a read that
// breaks the promises a log from someone else depends on is a finding: a log that would do
// more than press keys, close and end (a shot), a data name outside the data folder, or a
// message or warning that would put a control byte of the log on a terminal.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log/game_recorder.h"
#include "log/script.h"

namespace {

bool printable(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorvex::log::ScriptEvent;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Most of the search goes into the body: a header of its own unless the input has one.
  std::string text;
  if (!input.starts_with(quorvex::log::kLogFormatName)) {
    text = "quorvex-log 1\nprogram 0.1.0\nstart 12:00:00.00\nmelt-rate 0\n";
  }
  text.append(input);
  const quorvex::log::ScriptParse parse = quorvex::log::parse_script(text, "base");
  if (!printable(parse.error)) std::abort();
  for (const std::string& w : parse.warnings) {
    if (!printable(w)) std::abort();
  }
  if (!parse.log) return 0;
  for (const ScriptEvent& e : parse.events) {
    if (e.kind == ScriptEvent::Kind::shot) std::abort();
  }
  for (const auto& f : parse.log->files) {
    if (quorvex::log::not_a_data_name(f.name)) std::abort();
  }
  if (!printable(quorvex::log::version_warning(*parse.log))) std::abort();
  if (!parse.end && parse.cut_short_at.value_or(-1) < 0) std::abort();
  return 0;
}
