#pragma once
// The subcommands of quorvex-tool. Each takes the arguments after its own name and returns
// the exit status; --help is answered before they are called.

#include <string>
#include <string_view>
#include <vector>

namespace quorvex::tool {

using Args = std::vector<std::string>;

int run_command(const Args& args);
int render_command(const Args& args);
int levels_command(const Args& args);
int preview_command(const Args& args);
int make_data_command(const Args& args);
int replay_command(const Args& args);

// "quorvex-tool COMMAND: WHY" and the command's usage on stderr; returns 2, the status of a
// usage error.
int usage_error(std::string_view command, const std::string& why);

}  // namespace quorvex::tool
