#pragma once
// The subcommands of quorvex-tool. Each takes the arguments after its own name and returns
// the exit status.

#include <string>
#include <vector>

namespace quorvex::tool {

using Args = std::vector<std::string>;

int run_command(const Args& args);
int render_command(const Args& args);
int levels_command(const Args& args);
int make_data_command(const Args& args);

}  // namespace quorvex::tool
