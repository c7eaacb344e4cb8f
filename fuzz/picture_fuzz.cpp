// The loader and the decoder on arbitrary bytes: a fresh virtual machine per input, the input
// as the picture file, the whole of show_picture inside run_program as the game runs it. Any
// refusal, fatal error or early end is a normal outcome; only a sanitizer report or a hang
// is a finding.

#include <cstddef>
#include <cstdint>

#include "hosts/virtual/virtual_host.h"
#include "pictures/lzw_decoder.h"
#include "pictures/picture_loader.h"
#include "platform/fatal_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvex::virt::VirtualMachine vm;
  quorvex::ByteSource source({data, size});
  quorvex::run_program(vm.machine(),
                       [&source](quorvex::Machine& m) { quorvex::show_picture(m, source); });
  return 0;
}
