#include "meet/codes.h"

#include "meet/elapsed.h"

namespace quorvex::meet {

namespace {

constexpr std::uint64_t kBase = 31;
static_assert(net::kCodeAlphabet.size() == kBase);

constexpr std::uint64_t all_codes() {
  std::uint64_t n = 1;
  for (std::size_t i = 0; i < net::kCodeLength; ++i) n *= kBase;
  return n;
}
constexpr std::uint64_t kAllCodes = all_codes();
// 31^8 is just below 2^40: 40 random bits, drawn again when they are 31^8 or more, give every
// code alike.
constexpr int kCodeBits = 40;
static_assert(kAllCodes <= (std::uint64_t{1} << kCodeBits));
// Draws before giving up: with a day's codes a millionth of all there are, a draw that
// repeats one is a one in a million chance, and this many in a row is a broken source.
constexpr int kDraws = 64;

}  // namespace

CodeNumber code_number(const net::MeetCode& code) {
  CodeNumber n = 0;
  for (const char c : code.chars) n = n * kBase + net::kCodeAlphabet.find(c);
  return n;
}

net::MeetCode code_of(CodeNumber number) {
  net::MeetCode code;
  for (std::size_t i = net::kCodeLength; i-- > 0;) {
    code.chars[i] = net::kCodeAlphabet[number % kBase];
    number /= kBase;
  }
  return code;
}

CodeBook::CodeBook(std::size_t codes_a_day, std::function<std::uint64_t()> random)
    : codes_a_day_(codes_a_day), random_(std::move(random)) {}

std::optional<CodeNumber> CodeBook::draw(std::uint64_t now_ms,
                                         const std::function<bool(CodeNumber)>& in_use) {
  expire(now_ms);
  if (given_.size() >= codes_a_day_) return std::nullopt;
  for (int i = 0; i < kDraws; ++i) {
    const CodeNumber n = random_() & ((std::uint64_t{1} << kCodeBits) - 1);
    if (n >= kAllCodes || given_.contains(n) || in_use(n)) continue;
    given_.insert(n);
    order_.push_back({now_ms, n});
    return n;
  }
  return std::nullopt;
}

void CodeBook::expire(std::uint64_t now_ms) {
  while (!order_.empty() && elapsed(now_ms, order_.front().at_ms) >= kDayMs) {
    given_.erase(order_.front().code);
    order_.pop_front();
  }
}

}  // namespace quorvex::meet
