// The game in a web page: the data files are in the page's file system under /quorvex, the
// clock starts at the browser's time of day, and the program runs until it leaves; the last
// screen then stays on the page.

#include "flow/game.h"
#include "host/web/input_script.h"
#include "host/web/page_time.h"
#include "host/web/web_host.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"

namespace {

// The melt's pace in the window's default: block moves a second.
constexpr double kMeltStepsPerSecond = 500;

}  // namespace

int main() {
  quorvex::web::WebHost host(quorvex::web::start_hundredths(), kMeltStepsPerSecond);
  quorvex::web::InputScript inputs;
  host.add_observer(inputs);
  quorvex::Machine machine(host);
  machine.set_directory("/quorvex");
  const int status = quorvex::run_program(machine, quorvex::run_game);
  host.finish(status, inputs.text());
  return status;
}
