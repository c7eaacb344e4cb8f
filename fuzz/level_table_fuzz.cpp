// The item reader and the table parser on arbitrary bytes: a fresh virtual machine per input
// on the graphics screen, the input as the level table, read inside run_program with a melt
// before each row as the game reads it. Every fatal error is a normal outcome; only a
// sanitizer report, a hang or a table that breaks its own promises is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flow/level_table.h"
#include "hosts/virtual/virtual_host.h"
#include "pictures/melt.h"
#include "platform/fatal_error.h"
#include "platform/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvex::virt::VirtualMachine vm;
  vm->screen().set_graphics_mode();
  quorvex::run_program(vm.machine(), [&](quorvex::Machine& m) {
    quorvex::ByteSource source({data, size});
    quorvex::ItemReader items(source);
    const quorvex::LevelTable table = quorvex::parse_level_table(
        items, [&m](float, float level_count) { quorvex::melt(m, 350 / level_count, 0); });
    // Rows 0 to to_int16(N), all there.
    if (table.rows.size() != static_cast<std::size_t>(quorvex::to_int16(table.level_count)) + 1) {
      std::abort();
    }
  });
  return 0;
}
