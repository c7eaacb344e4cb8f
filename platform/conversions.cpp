#include "platform/conversions.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace quorvex {

std::uint64_t double_bits(double x) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<std::uint64_t>(x);
#else
  static_assert(sizeof(double) == sizeof(std::uint64_t));
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
#endif
}

namespace detail {

// The game never calls setlocale, so the C library reads and writes numbers with a point.
double read_double_by_strtod(std::string_view digits, bool hexadecimal) {
  std::string text = hexadecimal ? "0x" : "";
  text += digits;
  return std::strtod(text.c_str(), nullptr);
}

std::optional<double> parse_double_by_strtod(std::string_view text) {
  // What from_chars takes and strtod takes besides: a leading space or plus, a 0x prefix.
  const std::string_view unsigned_part = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
  if (unsigned_part.empty()) return std::nullopt;
  const char first = unsigned_part[0];
  const bool starts_well = (first >= '0' && first <= '9') || first == '.' || first == 'i' ||
                           first == 'I' || first == 'n' || first == 'N';
  if (!starts_well) return std::nullopt;
  if (unsigned_part.size() > 1 && first == '0' &&
      (unsigned_part[1] == 'x' || unsigned_part[1] == 'X')) {
    return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno == ERANGE) return std::nullopt;
  return value;
}

namespace {

// Significant digits, without trailing zeros, and the power of ten of the first.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The decimal of `precision` significant digits nearest to v (v finite and positive).
Decimal nearest_decimal(float v, int precision) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, static_cast<double>(v));
  Decimal d;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits.push_back(*p);
  }
  d.exponent = std::atoi(p + 1);
  return d;
}

// d as digits and a power of ten, for the C library to read.
std::string text_of(const Decimal& d) {
  return d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
}

float value_of(const Decimal& d) { return std::strtof(text_of(d).c_str(), nullptr); }

// The neighbour of d one unit away in its last digit, with the same number of digits where it
// can keep them; no digits when there is none.
Decimal step(Decimal d, int direction) {
  std::string& s = d.digits;
  int i = static_cast<int>(s.size()) - 1;
  if (direction > 0) {
    while (i >= 0 && s[static_cast<std::size_t>(i)] == '9') s[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      s.insert(s.begin(), '1');
      s.pop_back();
      ++d.exponent;
    } else {
      ++s[static_cast<std::size_t>(i)];
    }
  } else {
    while (i >= 0 && s[static_cast<std::size_t>(i)] == '0') s[static_cast<std::size_t>(i--)] = '9';
    if (i < 0) return {};
    --s[static_cast<std::size_t>(i)];
    if (s[0] == '0') {
      // 1000 - 1 is 999: one digit fewer, so a 9 more keeps the length.
      s.erase(s.begin());
      s.push_back('9');
      --d.exponent;
      if (s.empty() || s[0] == '0') return {};
    }
  }
  return d;
}

double distance(const Decimal& d, float v) {
  return std::fabs(std::strtod(text_of(d).c_str(), nullptr) - static_cast<double>(v));
}

// The fewest significant digits that read back as v, and of those the nearest to v. The
// nearest decimal of a length is not always the one that reads back: just above a power of
// two the values below are closer together than those above, so a neighbour may read back
// where the nearest does not.
Decimal shortest_decimal(float v) {
  for (int precision = 1;; ++precision) {
    const Decimal nearest = nearest_decimal(v, precision);
    if (value_of(nearest) == v) return nearest;
    Decimal best;
    for (int direction : {-1, 1}) {
      const Decimal candidate = step(nearest, direction);
      if (candidate.digits.empty() || value_of(candidate) != v) continue;
      if (best.digits.empty() || distance(candidate, v) < distance(best, v)) best = candidate;
    }
    if (!best.digits.empty()) return best;
  }
}

}  // namespace

std::string shortest_text_by_printf(float v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  std::string sign = std::signbit(v) ? "-" : "";
  if (std::isinf(v)) return sign + "inf";
  if (v == 0) return sign + "0";
  Decimal d = shortest_decimal(std::fabs(v));
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;

  std::string scientific = d.digits.substr(0, 1);
  if (n > 1) scientific += "." + d.digits.substr(1);
  const int magnitude = e < 0 ? -e : e;
  scientific += e < 0 ? "e-" : "e+";
  if (magnitude < 10) scientific += '0';
  scientific += std::to_string(magnitude);

  std::string fixed;
  if (e < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d.digits;
  } else if (n - 1 <= e) {
    // A whole number in fixed notation is written out exactly, every digit of it, as
    // printf's %.0f writes it: as many characters as the shortest digits padded with zeros.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(static_cast<double>(v)));
    fixed = buffer;
  } else {
    fixed = d.digits.substr(0, static_cast<std::size_t>(e) + 1) + "." +
            d.digits.substr(static_cast<std::size_t>(e) + 1);
  }
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace detail

double read_double(std::string_view digits, bool hexadecimal) {
#if defined(__cpp_lib_to_chars)
  double d = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), d,
                  hexadecimal ? std::chars_format::hex : std::chars_format::general);
  return d;
#else
  return detail::read_double_by_strtod(digits, hexadecimal);
#endif
}

std::optional<double> parse_double(std::string_view text) {
#if defined(__cpp_lib_to_chars)
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
#else
  return detail::parse_double_by_strtod(text);
#endif
}

std::string shortest_text(float v) {
#if defined(__cpp_lib_to_chars)
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
#else
  return detail::shortest_text_by_printf(v);
#endif
}

}  // namespace quorvex
