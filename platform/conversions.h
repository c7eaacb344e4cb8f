#pragma once
// Number conversions the game needs from the standard library, where every library the game is
// built with gives the same answer. Where the library has the C++17 and C++20 facilities
// (`<charconv>` for floating point, `std::bit_cast`) they are used; an older library (the one
// the browser build compiles against lacks both) gets the C library's equivalents, written so
// that the result is the same byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// The 64 bits of a double in IEEE 754 format.
std::uint64_t double_bits(double x);

// The double nearest to a number written as decimal digits with an optional point and an
// optional exponent ("1.5", "25e-3"), or as hexadecimal digits alone ("1f"); no sign, no
// prefix. The callers keep the values between 1e-50 and 1e39 (hexadecimal: 128 bits), where
// no conversion overflows or underflows.
double read_double(std::string_view digits, bool hexadecimal);

// The whole of `text` as a decimal number, as std::from_chars reads one ("1.5", "-2e3",
// "500", "inf"): no sign but a minus, no spaces, no hexadecimal; nullopt for anything else or
// a value out of range.
std::optional<double> parse_double(std::string_view text);

// The shortest text that reads back as the same single: fixed or scientific notation, the
// shorter of the two and fixed on a tie ("40", "0.1", "1e+10"), as std::to_chars gives it.
std::string shortest_text(float v);

namespace detail {
// The C library's versions, built on every library so that tests can hold them against the
// standard library's where both exist.
double read_double_by_strtod(std::string_view digits, bool hexadecimal);
std::string shortest_text_by_printf(float v);
std::optional<double> parse_double_by_strtod(std::string_view text);
}  // namespace detail

}  // namespace quorvex
