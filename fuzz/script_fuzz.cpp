// The script and game log reader of quorvex-tool run on arbitrary text. A refused script is a
// normal outcome; a sanitizer report, a hang, or a parse that breaks its own promises (an error
// with events or a header left over, an error that names no line, more events than the bound) is a
// finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "log/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorvex::log::ScriptParse parse = quorvex::log::parse_script(text, "base");
  if (!parse.error.empty()) {
    if (!parse.events.empty() || parse.log || parse.end || !parse.warnings.empty() ||
        parse.error.rfind("line ", 0) != 0) {
      std::abort();
    }
  } else if (parse.events.size() > quorvex::log::kMaxScriptEvents) {
    std::abort();
  }
  return 0;
}
