#pragma once
// What both programs, the game and quorvex-tool, do with their command lines and their
// standard streams, in the ways GNU-style programs do.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

struct OptionWords {
  // The arguments in order, each "--name=value" of an option that takes a value as the two
  // words "--name" and "value".
  std::vector<std::string> words;
  // Why the arguments cannot be taken ("--fullscreen takes no value"), or empty.
  std::string error;
};

// valued: the options that take a value; flags: those that take none. A word of another
// kind is left as it is, for the program to refuse as it refuses any unknown argument.
OptionWords split_option_values(std::span<const std::string> args,
                                std::span<const std::string_view> valued,
                                std::span<const std::string_view> flags);

// Standard input, output and error that were closed when the program started are held
// open on /dev/null the other way round (output for reading), so that no file the program
// opens takes their numbers and every write to them fails as a write to a closed stream
// does. Call first thing in main.
void hold_closed_standard_streams();

// Flushes standard output, so that what it holds comes before what is written to stderr next,
// and keeps the system's reason when that fails, for finish_standard_output.
void flush_standard_output();

// Flushes and closes standard output. False, after "PROGRAM: cannot write the standard
// output: REASON" on stderr, when anything written to it was lost: a full disk, a pipe whose
// reader has gone, a closed stream. Nothing written is no failure.
bool finish_standard_output(std::string_view program);

}  // namespace quorvex
