/*
 * Reads the level table through the game's own parser and hands back its used rows, or none on a
 * RuntimeError.
 */
#include "hosts/common/level_rows.h"

#include "flow/level_table.h"
#include "platform/byte_source.h"
#include "platform/fatal_error.h"

namespace quorvex {

std::vector<LevelRecord> level_rows(const std::filesystem::path& dir) {
  try {
    ByteSource file(open_for_reading(dir, "quorvex.lev"));
    ItemReader items(file);
    LevelTable table = parse_level_table(items, {});
    std::vector<LevelRecord> rows;
    // Table rows count from 1, so row 1 becomes element 0.
    for (std::size_t i = 1; i <= table.used_rows(); ++i) rows.push_back(table.rows[i]);
    return rows;
  } catch (const RuntimeError&) {
    return {};
  }
}

}  // namespace quorvex
