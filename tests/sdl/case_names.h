#pragma once
// Names for the cases of parameterised tests, made from their descriptions, so that a failure
// says "Keys/KeyTable.GivesTheBiosKeyString/Shift_apostrophe" rather than a byte dump.

#include <cctype>
#include <string>
#include <string_view>

namespace quorvex::sdl {

inline std::string case_name(std::string_view what) {
  std::string name;
  auto separate = [&] {
    if (!name.empty() && name.back() != '_') name += '_';
  };
  for (const char c : what) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      name += c;
      continue;
    }
    const char* word = nullptr;
    switch (c) {
      case '\'':
        word = "apostrophe";
        break;
      case '/':
        word = "slash";
        break;
      case '=':
        word = "equals";
        break;
      case '`':
        word = "grave";
        break;
      case '.':
        word = "period";
        break;
      default:
        break;
    }
    separate();
    if (word != nullptr) name += word;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "unnamed" : name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P over cases with a `what`.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return case_name(info.param.what);
  }
};

}  // namespace quorvex::sdl
