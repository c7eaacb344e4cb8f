#pragma once
// The codes the server gives: drawn from a random source, never one in use, and never one
// given since a day ago. The day's codes are kept (8 bytes and a time each) up to a bound;
// when that many have been given in a day, no more are until the oldest expire.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>

#include "net/meet_messages.h"

namespace quorvex::meet {

// A code as a number below 31^8, its characters the digits in base 31.
using CodeNumber = std::uint64_t;
CodeNumber code_number(const net::MeetCode& code);
net::MeetCode code_of(CodeNumber number);

constexpr std::uint64_t kDayMs = 24ull * 60 * 60 * 1000;

class CodeBook {
 public:
  // `random` gives 64 random bits a call: the system's source in the program, a script in
  // tests.
  CodeBook(std::size_t codes_a_day, std::function<std::uint64_t()> random);
  // A fresh code, neither given since a day ago nor `in_use` (a game may last past a day),
  // or nothing when the day's codes are all given or the source keeps giving codes taken.
  std::optional<CodeNumber> draw(std::uint64_t now_ms,
                                 const std::function<bool(CodeNumber)>& in_use);
  // Forgets the codes given more than a day ago.
  void expire(std::uint64_t now_ms);
  std::size_t given_today() const { return given_.size(); }

 private:
  std::size_t codes_a_day_;
  std::function<std::uint64_t()> random_;
  struct Given {
    std::uint64_t at_ms;
    CodeNumber code;
  };
  std::deque<Given> order_;
  std::unordered_set<CodeNumber> given_;
};

}  // namespace quorvex::meet
